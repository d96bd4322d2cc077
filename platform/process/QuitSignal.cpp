/*
 * Turns SIGTERM into a flag and a Qt signal through a self-pipe: the handler sets an atomic and
 * writes a byte, and a socket notifier on the read end emits requested() on the GUI thread.
 */
#include "QuitSignal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_received{false};
int g_writeFd = -1;

static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free state");

// Only async-signal-safe work happens here; errno is restored because the handler may interrupt
// code about to read it.
void onTerm(int)
{
    const int saved = errno;
    g_received = true;
    const char byte = 1;
    // The pipe is non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignal *QuitSignal::install()
{
    static QuitSignal *installed = nullptr;
    if (installed)
        return installed;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    g_writeFd = fds[1];
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        g_writeFd = -1;
        return nullptr;
    }
    installed = new QuitSignal(fds[0]);
    return installed;
}

bool QuitSignal::received()
{
    return g_received;
}

QuitSignal::QuitSignal(int readFd)
    : m_readFd(readFd)
{
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignal::onReadable);
}

void QuitSignal::onReadable()
{
    char bytes[16];
    // Drains every queued byte, so several signals before the loop runs give one requested(); the
    // read end is non-blocking, so the loop stops once it is empty.
    while (::read(m_readFd, bytes, sizeof bytes) > 0) {
    }
    emit requested();
}
