#pragma once

#include "TwainDefs.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <chrono>
#include <memory>
#include <thread>

class SaneGate;

// SANE for one load of the source manager: started on a thread of its own
// when the library is loaded (sane_init, and the listing of the devices),
// ended when its last application leaves (sane_exit), never by the library's
// unload or the process's exit handlers. A load that finds SANE still
// running, because calls were left inside a device when the last one ended,
// starts it afresh once none is left, so a device whose connection broke
// opens anew.
//
// Asking every backend for its devices can take seconds, so it is done once
// per process: the list is kept on the application object, which outlives
// the library's unloads, and later loads list it again without asking.
// sane_open needs no listing, so the devices of a kept list open as before.
class SaneDevices
{
public:
    struct Device
    {
        QByteArray name; // what sane_open takes
        QString vendor;
        QString model;
    };

    SaneDevices() = default;
    // Waits for the start; SANE is ended by end() or not at all.
    ~SaneDevices();
    SaneDevices(const SaneDevices &) = delete;
    SaneDevices &operator=(const SaneDevices &) = delete;

    using Clock = std::chrono::steady_clock;

    void start();
    // Every device SANE reached when this process first asked, local and on
    // the network: the kept list at once, else waiting until `deadline` at
    // most for SANE to answer; false when it has not yet (a later call may
    // have them).
    bool devices(TW_HANDLE window, Clock::time_point deadline, QVector<Device> *devices);
    // Before a device is opened: waits until `deadline` at most for SANE to
    // have started (or started afresh). A restart still waiting for calls
    // left inside a device is given up at once: SANE goes on as it is.
    void awaitStart(TW_HANDLE window, Clock::time_point deadline);
    // Ends SANE, waiting at most `timeout` for its start and its end; false
    // when it runs on: a call is still inside a device, or SANE did not answer.
    bool end(TW_HANDLE window, std::chrono::milliseconds timeout);
    // SANE runs, or is starting, for this load.
    bool active() const;

private:
    struct Start;

    static void run(const std::shared_ptr<Start> &start);
    // False when the restart was given up on.
    static bool restartWhenFree(const std::shared_ptr<Start> &start, SaneGate *gate);
    // With the start's mutex held.
    static void finish(Start &start);
    // False when `start` has not ended (or, `begun`, its restart has not
    // begun) by `deadline`.
    static bool waitForStart(Start &start, TW_HANDLE window, Clock::time_point deadline, bool begun = false);
    // A restart not begun yet is off: SANE goes on as it is.
    static void giveUpRestart(Start &start);
    // The list this process keeps; `known` false when it has none yet.
    static QVector<Device> kept(bool *known);
    static void keep(const QVector<Device> &devices);

    std::shared_ptr<Start> m_start;
    std::thread m_thread;
};
