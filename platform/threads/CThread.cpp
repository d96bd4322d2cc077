/*
 * Runs a CThread's procedure on a detached POSIX thread. Start() hands the new thread a record on
 * its own stack and blocks until the thread has stored its kernel thread id. SetPriority() then
 * uses that id to set the thread's nice value.
 */
#include "CThread.h"

#include <condition_variable>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Hands the new thread its object and lets Start() wait until the thread's
// id is known, so SetPriority() right after Start() has a thread to act on.
struct StartRecord
{
    CThread *thread = nullptr;
    std::atomic<std::uint32_t> *id = nullptr;
    std::mutex mutex;
    std::condition_variable known;
    bool ready = false;
};

// Windows levels to nice values: higher level, lower nice.
int niceFor(int priority)
{
    switch (priority) {
    case CThread::PriorityIdle: return 19;
    case CThread::PriorityLowest: return 10;
    case CThread::PriorityBelowNormal: return 5;
    case CThread::PriorityNormal: return 0;
    case CThread::PriorityAboveNormal: return -5;
    case CThread::PriorityHighest: return -10;
    case CThread::PriorityTimeCritical: return -20;
    default: return priority < 0 ? 5 : -5;
    }
}

}

CThread::CThread() = default;

bool CThread::Start()
{
    StartRecord record;
    record.thread = this;
    record.id = &m_dwThreadId;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The thread is detached, so its resources are released when it ends, without anyone joining
    // it.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const int rc = pthread_create(&m_hThread, &attr, &CThread::trampoline, &record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        m_hThread = pthread_t{};
        return false;
    }
    std::unique_lock<std::mutex> lock(record.mutex);
    // The record lives on this stack, so Start() must not return before the thread has read it.
    // The predicate also covers a thread that signalled before the wait began.
    record.known.wait(lock, [&record] { return record.ready; });
    return true;
}

int CThread::SetPriority(int priority)
{
    const std::uint32_t id = m_dwThreadId.load();
    if (id == 0)
        return 0;
    // On Linux, setpriority with PRIO_PROCESS and a thread id changes the nice value of that one
    // thread.
    return ::setpriority(PRIO_PROCESS, id, niceFor(priority)) == 0 ? 1 : 0;
}

int CThread::ThreadRoutine(void *parameter)
{
    if (!parameter)
        return 0;
    return static_cast<CThread *>(parameter)->ThreadProc();
}

void *CThread::trampoline(void *parameter)
{
    auto *record = static_cast<StartRecord *>(parameter);
    CThread *thread = record->thread;
    record->id->store(std::uint32_t(::syscall(SYS_gettid)));
    {
        std::lock_guard<std::mutex> guard(record->mutex);
        record->ready = true;
        record->known.notify_one();
    }
    ThreadRoutine(thread);
    return nullptr;
}
