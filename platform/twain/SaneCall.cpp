/*
 * Runs one SANE call on a thread of its own, bounded by a deadline, while the calling thread waits
 * on an eventfd and, through wait, serves its window's messages. The two threads share a State
 * through a shared_ptr, so a detached worker keeps it alive after start returns. Phase and givenUp
 * change only under its mutex, and that decides the outcome: a worker that passes its gate before
 * the caller gives up runs the call, and one that returns after the caller gave up runs late
 * instead of reporting Done.
 */
#include "SaneCall.h"

#include "LibraryPin.h"
#include "SaneGate.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

using Clock = SaneGate::Clock;

// What the calling thread and the call's thread share.
struct SaneCall::State
{
    // NotStarted marks a gate not entered or a caller already gone; Done lets the caller read what
    // the call wrote.
    enum class Phase { Waiting, Running, Done, NotStarted };

    State() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~State()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // With `mutex` held.
    void finish(Phase end)
    {
        phase = end;
        const quint64 one = 1;
        if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0)
            return;
    }

    std::mutex mutex;
    Phase phase = Phase::Waiting;
    bool givenUp = false;
    const int wakeFd;
};

SaneCall::Outcome SaneCall::run(TW_HANDLE window, std::chrono::milliseconds timeout, const QByteArray &device,
                                std::function<void()> call, std::function<void()> late)
{
    return start(window, timeout, device, false, std::move(call), std::move(late));
}

SaneCall::Outcome SaneCall::runIfFree(TW_HANDLE window, std::chrono::milliseconds timeout, std::function<void()> call)
{
    return start(window, timeout, QByteArray(), true, std::move(call), {});
}

SaneCall::Outcome SaneCall::start(TW_HANDLE window, std::chrono::milliseconds timeout, const QByteArray &device,
                                  bool onlyIfFree, std::function<void()> call, std::function<void()> late)
{
    auto state = std::make_shared<State>();
    const Clock::time_point deadline = Clock::now() + timeout;
    std::thread worker([state, device, onlyIfFree, deadline, call = std::move(call), late = std::move(late)] {
        SaneGate gate(device);
        const bool entered = onlyIfFree ? gate.enterNow() : gate.enter(deadline);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Checked under the same mutex the caller sets givenUp with: either the worker reaches
            // Running first and the caller reports LeftBehind, or it sees givenUp and the call
            // never runs.
            if (!entered || state->givenUp) {
                state->finish(State::Phase::NotStarted);
                return;
            }
            state->phase = State::Phase::Running;
        }
        call();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->givenUp) {
                state->finish(State::Phase::Done);
                return;
            }
        }
        if (late)
            late();
    });

    Outcome outcome = Outcome::Done;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->phase == State::Phase::Done || state->phase == State::Phase::NotStarted) {
                outcome = state->phase == State::Phase::Done ? Outcome::Done : Outcome::NotStarted;
                break;
            }
            if (Clock::now() >= deadline) {
                state->givenUp = true;
                // Still Waiting at the deadline counts as NotStarted: once past its gate, the
                // worker finds givenUp and returns without calling.
                outcome = state->phase == State::Phase::Running ? Outcome::LeftBehind : Outcome::NotStarted;
                break;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The added millisecond keeps truncation from spinning: 0.4 ms left gives a count of 0, so
        // the wait lasts 1 ms; the bound keeps a negative count at 0.
        wait(window, state->wakeFd, int(qBound<qint64>(0, left + 1, INT_MAX)));
    }
    if (outcome == Outcome::LeftBehind) {
        // Its code must stay in memory for as long as it may return.
        LibraryPin::request();
        worker.detach();
    } else {
        // Past its gate or its call, the thread has only its end to run.
        worker.join();
    }
    return outcome;
}

bool SaneCall::wait(TW_HANDLE window, int fd, int timeoutMs)
{
    bool ready = false;
    // By name: the application's window is served by the application's own
    // copy of the window-message code, which knows its receivers.
    if (window
        && QMetaObject::invokeMethod(static_cast<QObject *>(window), "waitServing", Qt::DirectConnection,
                                     Q_RETURN_ARG(bool, ready), Q_ARG(int, fd), Q_ARG(int, timeoutMs)))
        return ready;
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, timeoutMs) > 0;
}
