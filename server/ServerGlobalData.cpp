/*
 * Defines Sheetserver's shared upload, queue and event state; every flag and counter starts clear.
 */
#include "ServerGlobalData.h"

namespace GlobalData {

std::atomic<bool> g_bReadRed{false};
std::atomic<int> g_iUploadStuInfoNum{0};
std::atomic<int> g_iUploadStuInfoNumComp{0};
std::atomic<int> g_iUploadFlag{0};
std::atomic<int> g_iUploadRunId{0};
std::atomic<bool> g_bPostingStuInfo{false};
std::atomic<bool> g_bStuInfoLeftOut{false};

QStringList g_recognitionQueue;
mutex_lock g_recognitionQueueLock;

QList<ScanErrorInfo> g_uploadImageQueue;
mutex_lock g_uploadImageQueueLock;

std::atomic<bool> g_bUploadImageBusy{false};
QList<DelayedUpload> g_uploadImageRetryList;

void clearUploadImageQueue()
{
    // Clears the retry list too, so no delayed record returns to the emptied queue later.
    g_uploadImageQueue.clear();
    g_uploadImageRetryList.clear();
}

QList<StuInfoBatch> g_stuInfoBatchList;
mutex_lock m_hUploadstuInfoMutex;

std::atomic<NamedPipe::Handle> g_hServicePipe{0};

// Null until created; Sheetserver::init creates all three only when velmo.cfg exists.
SyncEvent::Handle g_hRecognitionEvent = nullptr;
SyncEvent::Handle g_hUploadImageEvent = nullptr;
SyncEvent::Handle g_hBatchingEvent = nullptr;

} // namespace GlobalData
