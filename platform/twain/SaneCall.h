#pragma once

#include "TwainDefs.h"

#include <QByteArray>

#include <chrono>
#include <functional>

// A call into SANE for the application's thread, which never calls SANE
// itself: the call runs on a thread of its own, through its SaneGate, while
// the application's thread waits at most the time-out and serves the
// messages sent to its windows meanwhile, so the program answers the others
// while a scanner is slow to reply. A call that has not passed its gate by
// then never runs. One that is inside SANE is left behind: it runs on, and
// `late` cleans up after it once it returns (closing a handle it opened,
// ...); the library then stays loaded (LibraryPin), since that thread still
// runs its code. What a call hands back it writes to memory it shares with
// the caller (a std::shared_ptr it holds), never to the caller's stack.
class SaneCall
{
public:
    enum class Outcome { Done, NotStarted, LeftBehind };

    // `device` as for SaneGate (empty: the whole of SANE). `window`: the
    // window handle the application gave the manager (a WindowReceiver),
    // whose thread's sent messages are served; null serves nothing.
    static Outcome run(TW_HANDLE window, std::chrono::milliseconds timeout, const QByteArray &device,
                       std::function<void()> call, std::function<void()> late = {});

    // As run, but SANE must be free at once: for ending it, which waits for
    // no call left inside a device.
    static Outcome runIfFree(TW_HANDLE window, std::chrono::milliseconds timeout, std::function<void()> call);

    // Waits at most `timeoutMs` for `fd` to become readable, serving the
    // messages sent to `window`'s thread meanwhile.
    static bool wait(TW_HANDLE window, int fd, int timeoutMs);

private:
    struct State;

    static Outcome start(TW_HANDLE window, std::chrono::milliseconds timeout, const QByteArray &device,
                         bool onlyIfFree, std::function<void()> call, std::function<void()> late);
};
