#pragma once

#include <atomic>

// The scan job's program-wide values beside the recognition queue
// (ServerGlobalData.h), shared with the recognition thread, which moves
// the state from 2 to 3 and back to 0.
namespace GlobalData {

// Pages stored in the current job; changed under g_recognitionQueueLock.
extern std::atomic<int> g_iScanPageCount;

// 0 idle, 1 scanning, 2 scanner finished, 3 recognition draining.
extern std::atomic<int> g_iScanState;

} // namespace GlobalData
