/*
 * Defines the scan job's shared atomics, both starting at zero: idle, no pages.
 */
#include "ScanState.h"

namespace GlobalData {

std::atomic<int> g_iScanPageCount{0};
std::atomic<int> g_iScanState{0};

} // namespace GlobalData
