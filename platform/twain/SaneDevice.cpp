#include "SaneDevice.h"

#include "SaneCall.h"

std::shared_ptr<SaneDevice> SaneDevice::open(const QByteArray &name, TW_HANDLE window,
                                             std::chrono::milliseconds timeout, Opened *opened, SANE_Status *status)
{
    struct Answer
    {
        SANE_Status status = SANE_STATUS_IO_ERROR;
        SANE_Handle handle = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    const SaneCall::Outcome outcome = SaneCall::run(
        window, timeout, name, [answer, name] { answer->status = sane_open(name.constData(), &answer->handle); },
        // Opened after all, with nobody waiting for it.
        [answer] {
            if (answer->status == SANE_STATUS_GOOD)
                sane_close(answer->handle);
        });
    if (outcome != SaneCall::Outcome::Done) {
        *opened = Opened::NoAnswer;
        return nullptr;
    }
    *status = answer->status;
    if (answer->status != SANE_STATUS_GOOD) {
        *opened = Opened::Refused;
        return nullptr;
    }
    *opened = Opened::Yes;
    return std::make_shared<SaneDevice>(name, answer->handle, window);
}

SaneDevice::SaneDevice(const QByteArray &name, SANE_Handle handle, TW_HANDLE window)
    : m_name(name), m_handle(handle), m_window(window)
{
}

bool SaneDevice::call(std::function<void(SANE_Handle)> call)
{
    if (lost())
        return false;
    const SANE_Handle handle = m_handle;
    const SaneCall::Outcome outcome = SaneCall::run(
        m_window, m_timeout, m_name, [handle, call = std::move(call)] { call(handle); },
        // Back from a device given up on: nobody else holds the handle.
        [handle] { sane_close(handle); });
    if (outcome == SaneCall::Outcome::LeftBehind)
        m_owned = false;
    // Not even begun: the device's connection is held by a call left behind.
    m_lost = outcome != SaneCall::Outcome::Done;
    return !m_lost;
}

void SaneDevice::close(TW_HANDLE window)
{
    if (m_closed || !m_owned)
        return;
    m_closed = true;
    m_window = window;
    const SANE_Handle handle = m_handle;
    // A close left behind ends by itself.
    SaneCall::run(m_window, m_timeout, m_name, [handle] { sane_close(handle); });
}
