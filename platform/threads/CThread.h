#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// A worker thread that runs ThreadProc() once, from Start() until the
// procedure returns. The object must outlive its thread: nothing stops,
// joins or releases the thread, it ends with its procedure or the process.
class CThread
{
public:
    // Levels of SetPriority(), best effort on this platform (a nice value of
    // the thread; raising needs the privilege to do so).
    enum Priority {
        PriorityIdle = -15,
        PriorityLowest = -2,
        PriorityBelowNormal = -1,
        PriorityNormal = 0,
        PriorityAboveNormal = 1,
        PriorityHighest = 2,
        PriorityTimeCritical = 15,
    };

    CThread();
    CThread(const CThread &) = delete;
    CThread &operator=(const CThread &) = delete;

    // Starts the thread at once; false when it could not be created. Once per object.
    bool Start();

    // Non-zero on success; zero before Start() or when the system refused.
    int SetPriority(int priority);

    // The start routine: 0 at once for a null parameter, else the
    // procedure's result on the CThread it points to.
    static int ThreadRoutine(void *parameter);

protected:
    ~CThread() = default;

    virtual int ThreadProc() = 0;

private:
    static void *trampoline(void *parameter);

    std::atomic<std::uint32_t> m_dwThreadId{0};
    pthread_t m_hThread{};
};
