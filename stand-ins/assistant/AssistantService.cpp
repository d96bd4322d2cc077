/*
 * Runs a single-threaded poll loop over one Unix seqpacket listener per pipe name and the clients
 * they accept, appending each received message plus a newline to a record file. listen must
 * succeed before run. stop only sets an atomic flag, which run checks between polls, at least
 * every 200 ms. The destructor closes every descriptor and unlinks each socket file it bound.
 */
#include "AssistantService.h"

#include "NamedPipe.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Atomic because stop() may be called from a signal handler while run() reads it.
std::atomic<bool> g_stop{false};

// Far larger than any record a client writes.
constexpr size_t kMaxRecord = 1 << 20;

// Retries after partial writes and EINTR; any other error abandons the rest of the record.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

}

AssistantService::AssistantService(const QStringList &pipeNames, const QString &recordFile)
    : m_pipeNames(pipeNames), m_recordFile(recordFile)
{
}

AssistantService::~AssistantService()
{
    for (const int fd : m_clients)
        ::close(fd);
    for (const int fd : m_listeners)
        ::close(fd);
    for (const QByteArray &path : m_socketPaths)
        ::unlink(path.constData());
    if (m_recordFd >= 0)
        ::close(m_recordFd);
}

bool AssistantService::listen()
{
    // O_APPEND puts each write at the current end of the file.
    m_recordFd = ::open(QFile::encodeName(m_recordFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_recordFd < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(m_recordFile, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    for (const QString &name : qAsConst(m_pipeNames)) {
        const QByteArray path = QFile::encodeName(NamedPipe::socketPath(name));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must also hold the terminating zero, hence >= rather than >.
        if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
            m_error = QStringLiteral("no usable socket path for %1").arg(name);
            return false;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // A socket file left by a killed service would block the bind.
        ::unlink(path.constData());
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(fd, 16) != 0) {
            m_error = QStringLiteral("cannot serve %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        m_listeners.push_back(fd);
        m_socketPaths.push_back(path);
    }
    return true;
}

void AssistantService::run()
{
    while (!g_stop) {
        std::vector<pollfd> fds;
        for (const int fd : m_listeners)
            fds.push_back({fd, POLLIN, 0});
        for (const int fd : m_clients)
            fds.push_back({fd, POLLIN, 0});
        // A poll error, such as a signal interrupting it, just goes back to check the stop flag.
        if (::poll(fds.data(), fds.size(), 200) < 0)
            continue;
        // fds holds the listeners first, then the clients from offset m_listeners.size(). Newly
        // accepted clients are appended to m_clients, so the indexes polled this round still
        // match.
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            if (fds[i].revents & POLLIN)
                accept(m_listeners[i]);
        }
        // Walk back, so closing a client does not shift those still to read.
        for (size_t i = fds.size(); i-- > m_listeners.size();) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                receive(i - m_listeners.size());
        }
    }
}

void AssistantService::stop()
{
    g_stop = true;
}

void AssistantService::accept(int listener)
{
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0)
        m_clients.push_back(client);
}

void AssistantService::receive(size_t index)
{
    const int fd = m_clients[index];
    std::vector<char> &record = m_buffer;
    // One byte beyond kMaxRecord is reserved for the newline appended after the message.
    record.resize(kMaxRecord + 1);
    // On a seqpacket socket each recv returns a single message.
    const ssize_t n = ::recv(fd, record.data(), kMaxRecord, 0);
    if (n < 0 && errno == EINTR)
        return;
    // Zero means the peer closed, and any error other than EINTR also drops the client. The erase
    // shifts later clients down, which is why run walks them backwards.
    if (n <= 0) {
        ::close(fd);
        m_clients.erase(m_clients.begin() + long(index));
        return;
    }
    record[size_t(n)] = '\n';
    writeAll(m_recordFd, record.data(), size_t(n) + 1);
}
