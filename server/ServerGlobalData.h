#pragma once

#include "NamedPipe.h"
#include "ScanErrorInfo.h"
#include "StuInfoBatch.h"
#include "SyncEvent.h"
#include "mutex_lock.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

#include <atomic>

// Sheetserver's own part of the program-wide state. The exam context and the
// session pair live in GlobalData of the shared code. Every access to one of
// the three work lists holds its lock through an auto_lock.
namespace GlobalData {

// Red-pen reading in hand marking (scan parameter isReadRed).
extern std::atomic<bool> g_bReadRed;

// The answer-upload run: students to upload and students handled so far.
extern std::atomic<int> g_iUploadStuInfoNum;
extern std::atomic<int> g_iUploadStuInfoNumComp;
// 1 while an answer-upload run is under way.
extern std::atomic<int> g_iUploadFlag;
// Raised by every run start under m_hUploadstuInfoMutex, so the batching
// thread can tell that the run it judged has been replaced by a new one.
extern std::atomic<int> g_iUploadRunId;
// True while the posting slot has an answer batch on its way: set under
// m_hUploadstuInfoMutex when it takes the batch off the list, cleared once
// the batch's rows and the handled count are written. The batching thread
// ends a run early only while no batch is pending or being posted.
extern std::atomic<bool> g_bPostingStuInfo;
// Set by the batching thread when it ends a run whose counted students were
// not all handled; the posting slot reports such a run as partly failed at
// its end tags and clears the flag.
extern std::atomic<bool> g_bStuInfoLeftOut;

// Page-image paths waiting for recognition, oldest first.
extern QStringList g_recognitionQueue;
extern mutex_lock g_recognitionQueueLock;

// Stored sheets waiting for their images to be uploaded, oldest first.
extern QList<ScanErrorInfo> g_uploadImageQueue;
extern mutex_lock g_uploadImageQueueLock;

// True while the image-upload thread holds a record it took from the queue,
// from the take to the end of that record's pass. Set under the queue's
// lock, so a reader that holds the lock and finds the queue empty and the
// flag clear knows no record is on its way. Records waiting out a retry
// delay do not count.
extern std::atomic<bool> g_bUploadImageBusy;

// A record whose upload failed, waiting until `due` to go back to the end of
// g_uploadImageQueue.
struct DelayedUpload
{
    ScanErrorInfo record;
    QDeadlineTimer due;
};
// Under g_uploadImageQueueLock, like the queue.
extern QList<DelayedUpload> g_uploadImageRetryList;

// Empties the image-upload queue and forgets the records waiting out a retry
// delay: a loader that refills the queue from the database reads their rows
// again. The caller holds g_uploadImageQueueLock.
void clearUploadImageQueue();

// Answer batches and end tags waiting to be posted, oldest first.
extern QList<StuInfoBatch> g_stuInfoBatchList;
extern mutex_lock m_hUploadstuInfoMutex;

// The assistant pipe; 0 when the service was absent at start.
extern std::atomic<NamedPipe::Handle> g_hServicePipe;

// Wake-ups of the recognition, image-upload and answer-batching loops.
extern SyncEvent::Handle g_hRecognitionEvent;
extern SyncEvent::Handle g_hUploadImageEvent;
extern SyncEvent::Handle g_hBatchingEvent;

} // namespace GlobalData
