#pragma once

#include <QByteArray>

#include <chrono>
#include <csignal>
#include <mutex>
#include <shared_mutex>

// Who may call into SANE now. A device's calls come one at a time, and so do
// the calls of devices reached over one connection (the net backend's, one
// per host); SANE's own calls (sane_init, sane_get_devices, sane_exit) touch
// every backend and take the whole of SANE. A call left inside a device keeps
// its device, and SANE from ending, until it returns.
//
// A network scanner's backend writes to its connection without guarding
// against a peer that went away: while a thread holds a gate, SIGPIPE is
// blocked for it, and one raised meanwhile is taken back, so the write
// fails instead of ending the process.
class SaneGate
{
public:
    using Clock = std::chrono::steady_clock;

    // The whole of SANE when `device` is empty, else that device (by the
    // name sane_open takes).
    explicit SaneGate(const QByteArray &device = QByteArray());
    ~SaneGate();
    SaneGate(const SaneGate &) = delete;
    SaneGate &operator=(const SaneGate &) = delete;

    // False when the gate was not free by `deadline`.
    bool enter(Clock::time_point deadline);
    bool enterNow();
    // Waits as long as it takes: for a thread whose waiting is watched.
    void enterWhenFree();

private:
    static std::shared_timed_mutex &sane();
    // What the device shares its connection with.
    static QByteArray connectionOf(const QByteArray &device);

    void blockPipeSignal();
    void restorePipeSignal();

    const bool m_whole;
    sigset_t m_previousMask;
    bool m_pipePending = false; // already before the gate
    std::timed_mutex *m_device = nullptr;
    bool m_saneHeld = false;
    bool m_deviceHeld = false;
};
