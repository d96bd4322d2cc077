#include "SaneGate.h"

#include <QHash>

#include <pthread.h>


namespace {

std::mutex g_devicesLock;
// Never freed: a call left behind may hold one for as long as the process runs.
QHash<QByteArray, std::timed_mutex *> *g_devices = new QHash<QByteArray, std::timed_mutex *>;

std::timed_mutex *deviceLock(const QByteArray &key)
{
    std::lock_guard<std::mutex> lock(g_devicesLock);
    std::timed_mutex *&entry = (*g_devices)[key];
    if (!entry)
        entry = new std::timed_mutex;
    return entry;
}

} // namespace

SaneGate::SaneGate(const QByteArray &device)
    : m_whole(device.isEmpty())
    , m_device(m_whole ? nullptr : deviceLock(connectionOf(device)))
{
    blockPipeSignal();
}

SaneGate::~SaneGate()
{
    restorePipeSignal();
    if (m_deviceHeld)
        m_device->unlock();
    if (m_saneHeld) {
        if (m_whole)
            sane().unlock();
        else
            sane().unlock_shared();
    }
}

void SaneGate::blockPipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &m_previousMask);
    sigset_t pending;
    m_pipePending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
}

void SaneGate::restorePipeSignal()
{
    sigset_t pending;
    if (!m_pipePending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

std::shared_timed_mutex &SaneGate::sane()
{
    static std::shared_timed_mutex *whole = new std::shared_timed_mutex;
    return *whole;
}

QByteArray SaneGate::connectionOf(const QByteArray &device)
{
    // "net:host:backend:device": every device of a host goes over the one
    // connection the net backend keeps to it. A host in brackets may hold
    // colons of its own.
    // Plain characters, not a static object: such an object would be
    // destroyed at the library's unload while a gate may still be made.
    static constexpr char kNet[] = "net:";
    if (!device.startsWith(kNet))
        return device;
    int from = int(sizeof kNet) - 1;
    if (device.mid(from).startsWith('[')) {
        const int close = device.indexOf(']', from);
        from = close < 0 ? device.size() : close;
    }
    const int end = device.indexOf(':', from);
    return end < 0 ? device : device.left(end);
}

bool SaneGate::enter(Clock::time_point deadline)
{
    m_saneHeld = m_whole ? sane().try_lock_until(deadline) : sane().try_lock_shared_until(deadline);
    if (!m_saneHeld || m_whole)
        return m_saneHeld;
    m_deviceHeld = m_device->try_lock_until(deadline);
    return m_deviceHeld;
}

bool SaneGate::enterNow()
{
    return enter(Clock::now());
}

void SaneGate::enterWhenFree()
{
    if (m_whole) {
        sane().lock();
    } else {
        sane().lock_shared();
        m_device->lock();
        m_deviceHeld = true;
    }
    m_saneHeld = true;
}
