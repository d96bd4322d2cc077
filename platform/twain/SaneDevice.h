#pragma once

#include "TwainDefs.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <sane/sane.h>

// An open SANE device, shared by its source with the calls made in it. Its
// calls for the application's thread are bounded (SaneCall): one the device
// leaves unanswered for the time-out is left behind, keeps the device and
// closes it when it returns, and the device is lost to this opening. A job's
// reader left inside the device takes it over the same way (handOver).
class SaneDevice : public std::enable_shared_from_this<SaneDevice>
{
public:
    enum class Opened { Yes, Refused, NoAnswer };

    // Opens `name`, waiting `timeout` at most; `status` gets SANE's answer
    // when it refused. Its calls then take the default time-out until
    // setTimeout.
    static std::shared_ptr<SaneDevice> open(const QByteArray &name, TW_HANDLE window,
                                            std::chrono::milliseconds timeout, Opened *opened, SANE_Status *status);

    SaneDevice(const QByteArray &name, SANE_Handle handle, TW_HANDLE window);

    const QByteArray &name() const { return m_name; }
    SANE_Handle handle() const { return m_handle; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Runs `call` with the handle; false when the device was lost before or
    // did not answer in time, after which it takes no more calls.
    bool call(std::function<void(SANE_Handle)> call);
    bool lost() const { return m_lost || !m_owned; }
    // Whoever is left inside the device now owns it and closes it.
    void handOver() { m_owned = false; }
    // sane_close, bounded like every call; a device handed over is closed by
    // its new owner.
    void close(TW_HANDLE window);

private:
    const QByteArray m_name;
    const SANE_Handle m_handle;
    TW_HANDLE m_window;
    std::chrono::milliseconds m_timeout{90000};
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_owned{true};
    bool m_closed = false;
};
