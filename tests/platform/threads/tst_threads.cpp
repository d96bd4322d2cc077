/*
 * Tests SyncEvent and CThread. The SyncEvent tests show an event that keeps no signal given while
 * nobody waits, releases one waiter per Set, is consumed by the wait it ends, and fails at once on
 * a null handle. Because a thread cannot tell when another has entered its wait, they rely on
 * RepeatedSetter and untilWaiting. The CThread tests start a Worker or a local Waiter subclass,
 * whose ThreadProc reports back through atomics and a SyncEvent, and check where it ran, what it
 * returned and how SetPriority acts before and after Start.
 */
#include "CThread.h"
#include "SyncEvent.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class Worker : public CThread
{
public:
    std::atomic<int> runs{0};
    std::atomic<long> tid{0};
    SyncEvent::Handle done = nullptr;

protected:
    int ThreadProc() override
    {
        // The kernel thread id, compared with the test thread's own to show that ThreadProc ran
        // elsewhere.
        tid = long(::syscall(SYS_gettid));
        ++runs;
        SyncEvent::Set(&done);
        // The value ThreadRoutine is expected to hand back.
        return 7;
    }
};

// A signal given while nobody waits is lost, and a thread cannot tell when
// another one has begun to wait. So a test that needs its waiter released
// signals again and again, from `delayMs` on, until stop() is called.
class RepeatedSetter
{
public:
    RepeatedSetter(SyncEvent::Handle *event, int delayMs)
        : m_thread([this, event, delayMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
              while (!m_stop) {
                  SyncEvent::Set(event);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    // Stopping here joins the thread; a std::thread destroyed while still joinable would end the
    // process.
    ~RepeatedSetter() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Until `count` threads have announced in `entering` that they are about to
// wait, then a little longer for them to be inside the wait.
void untilWaiting(const std::atomic<int> &entering, int count)
{
    while (entering.load() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The counter rises just before Wait is called, so this pause gives the waiters time to get
    // inside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}

class TestThreads : public QObject
{
    Q_OBJECT

private slots:
    void setBeforeWaitIsLost()
    {
        SyncEvent::Handle event = nullptr;
        QCOMPARE(SyncEvent::Create(&event), int(SyncEvent::Ok));
        QCOMPARE(SyncEvent::Set(&event), int(SyncEvent::Ok));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(SyncEvent::Wait(&event, 100), int(SyncEvent::WaitTimeout));
        // 5 ms of slack for timer granularity.
        QVERIFY(clock.elapsed() >= 95);
    }

    void setDuringWaitEndsItAtOnce()
    {
        SyncEvent::Handle event = nullptr;
        QCOMPARE(SyncEvent::Create(&event), int(SyncEvent::Ok));
        RepeatedSetter setter(&event, 200);
        QElapsedTimer clock;
        clock.start();
        // The setter begins after 200 ms; the 10 s limit is only an outer bound, and the wait must
        // end well within 2 s.
        QCOMPARE(SyncEvent::Wait(&event, 10000), int(SyncEvent::Ok));
        QVERIFY(clock.elapsed() < 2000);
        // Stopped before the next check, so no further Set can arrive during it.
        setter.stop();
        // The signal was consumed by the wait it ended.
        QCOMPARE(SyncEvent::Wait(&event, 20), int(SyncEvent::WaitTimeout));
    }

    void setReleasesOneWaiter()
    {
        SyncEvent::Handle event = nullptr;
        QCOMPARE(SyncEvent::Create(&event), int(SyncEvent::Ok));
        std::atomic<int> entering{0};
        std::atomic<int> signalled{0};
        auto waiter = [&] {
            ++entering;
            if (SyncEvent::Wait(&event, 30000) == SyncEvent::Ok)
                ++signalled;
        };
        std::thread a(waiter), b(waiter);
        // Declared after the threads, the guard runs before their destructors, even when a failed
        // QCOMPARE returns early; two Sets release both waiters so the joins do not block for 30
        // s.
        const auto releaseBoth = qScopeGuard([&] {
            SyncEvent::Set(&event);
            SyncEvent::Set(&event);
            a.join();
            b.join();
        });
        untilWaiting(entering, 2);
        SyncEvent::Set(&event);
        QTRY_COMPARE(signalled.load(), 1);
        // After one waiter is released, 300 ms more confirm the second stays blocked.
        QTest::qWait(300);
        QCOMPARE(signalled.load(), 1);
    }

    // A waiter entering its wait must not take back a signal already given
    // to a thread that waits but has not woken yet.
    void laterWaitDoesNotStealRelease()
    {
        SyncEvent::Handle event = nullptr;
        QCOMPARE(SyncEvent::Create(&event), int(SyncEvent::Ok));
        std::atomic<int> entering{0};
        std::atomic<int> result{-1};
        std::thread first([&] {
            ++entering;
            result = SyncEvent::Wait(&event, 30000);
        });
        untilWaiting(entering, 1);
        SyncEvent::Set(&event);
        // This short wait, entered after the Set, must not take the signal; its own result is not
        // checked, only the first thread's.
        SyncEvent::Wait(&event, 1);
        first.join();
        QCOMPARE(result.load(), int(SyncEvent::Ok));
    }

    void waitWithoutLimit()
    {
        SyncEvent::Handle event = nullptr;
        QCOMPARE(SyncEvent::Create(&event), int(SyncEvent::Ok));
        RepeatedSetter setter(&event, 100);
        // A limit of -1 waits with no time-out.
        QCOMPARE(SyncEvent::Wait(&event, -1), int(SyncEvent::Ok));
    }

    void nullEventFailsAtOnce()
    {
        SyncEvent::Handle event = nullptr;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(SyncEvent::Wait(&event, 5000), int(SyncEvent::ErrorInvalidHandle));
        // Must fail before any real part of the 5 s limit is spent.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(SyncEvent::Set(&event), int(SyncEvent::ErrorInvalidHandle));
    }

    void threadStartsAndRunsItsProcedure()
    {
        Worker worker;
        QCOMPARE(SyncEvent::Create(&worker.done), int(SyncEvent::Ok));
        // Before Start, SetPriority returns 0.
        QCOMPARE(worker.SetPriority(CThread::PriorityHighest), 0);
        QVERIFY(worker.Start());
        QTRY_COMPARE(worker.runs.load(), 1);
        QVERIFY(worker.tid.load() != long(::syscall(SYS_gettid)));
        // Called directly, ThreadRoutine runs ThreadProc on the test thread and passes on its 7,
        // so runs goes to 2.
        QCOMPARE(CThread::ThreadRoutine(&worker), 7);
        QCOMPARE(worker.runs.load(), 2);
    }

    void priorityActsOnTheStartedThread()
    {
        class Waiter : public CThread
        {
        public:
            SyncEvent::Handle go = nullptr;
            // 100 lies outside the nice range of -20 to 19, so it marks a value not read yet.
            std::atomic<int> nice{100};

        protected:
            int ThreadProc() override
            {
                // Held here until the test has set the priority of the running thread.
                SyncEvent::Wait(&go, -1);
                // getpriority can return -1 as a valid value, so errno is cleared first to tell
                // that apart from an error.
                errno = 0;
                nice = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
                return 0;
            }
        } worker;
        QCOMPARE(SyncEvent::Create(&worker.go), int(SyncEvent::Ok));
        QVERIFY(worker.Start());
        // On a started thread SetPriority returns non-zero.
        QVERIFY(worker.SetPriority(CThread::PriorityLowest) != 0);
        QTest::qWait(50);
        SyncEvent::Set(&worker.go);
        QTRY_VERIFY(worker.nice.load() != 100);
        // The lowest priority must show as a positive nice value.
        QVERIFY(worker.nice.load() > 0);
    }

    void nullRoutineParameter()
    {
        // A null parameter gives 0.
        QCOMPARE(CThread::ThreadRoutine(nullptr), 0);
    }
};

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
