/*
 * Emulates the writing side of Windows named pipes over Unix SEQPACKET sockets in the runtime
 * directory. tryConnect() makes one non-blocking connect and sorts the result. waitNamedPipe()
 * polls it, createFile() keeps the connected socket as a handle, and writeFile() sends each buffer
 * as one packet. Every call records its outcome in a thread-local code, mapped from errno to the
 * Win32-style values, which lastError() returns.
 */
#include "NamedPipe.h"

#include "RuntimeDir.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace NamedPipe {

namespace {

thread_local int t_lastError = ErrorSuccess;

bool fail(int code)
{
    t_lastError = code;
    return false;
}

enum class Attempt { Connected, Absent, Busy, Failed };

// One non-blocking connection attempt; the socket stays open in *fd only
// when connected.
Attempt tryConnect(const QString &pipeName, int *fd)
{
    const QByteArray path = QFile::encodeName(socketPath(pipeName));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the zeroed address supplies; a longer
    // path cannot name a socket.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return Attempt::Absent;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // Non-blocking, so a listener with a full backlog answers EAGAIN at once instead of holding
    // the caller.
    const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return Attempt::Failed;
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        *fd = s;
        return Attempt::Connected;
    }
    const int err = errno;
    ::close(s);
    if (err == EAGAIN)
        return Attempt::Busy;
    // No socket file, a file nobody listens on, a non-folder in the path or a socket of another
    // type all mean no server.
    if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR || err == EPROTOTYPE)
        return Attempt::Absent;
    return Attempt::Failed;
}

}

QString socketPath(const QString &pipeName)
{
    // "\\.\pipe\Name" gives "Name"; a name without a backslash is used whole; a trailing backslash
    // gives an empty component.
    const QString component = pipeName.mid(pipeName.lastIndexOf(QLatin1Char('\\')) + 1);
    if (component.isEmpty())
        return QString();
    return RuntimeDir::entryPath(component, QStringLiteral(".pipe"));
}

bool waitNamedPipe(const QString &pipeName, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int fd = -1;
        switch (tryConnect(pipeName, &fd)) {
        case Attempt::Connected:
            ::close(fd);
            t_lastError = ErrorSuccess;
            return true;
        case Attempt::Absent:
            return fail(ErrorFileNotFound);
        case Attempt::Failed:
            return fail(ErrorInvalidParameter);
        case Attempt::Busy:
            break;
        }
        // The deadline is checked only after a busy attempt, so a timeout of 0 still makes one
        // attempt.
        if (timeoutMs != WaitForever && std::chrono::steady_clock::now() >= deadline)
            return fail(ErrorSemTimeout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Handle createFile(const QString &pipeName)
{
    int fd = -1;
    switch (tryConnect(pipeName, &fd)) {
    case Attempt::Connected:
        break;
    case Attempt::Absent:
        fail(ErrorFileNotFound);
        return InvalidHandle;
    case Attempt::Busy:
        fail(ErrorPipeBusy);
        return InvalidHandle;
    case Attempt::Failed:
        fail(ErrorInvalidParameter);
        return InvalidHandle;
    }
    // Writes block while the reader is behind, as a pipe's do. Descriptors
    // 0 to 2 never serve as handles: 0 means "no pipe" to the callers.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // When standard input was closed, socket() can return 0, which callers would read as no pipe.
    if (fd < 3) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) {
            fail(ErrorInvalidParameter);
            return InvalidHandle;
        }
        fd = moved;
    }
    t_lastError = ErrorSuccess;
    return Handle(fd);
}

bool writeFile(Handle pipe, const void *data, std::uint32_t size, std::uint32_t *written)
{
    if (written)
        *written = 0;
    if (pipe <= 0)
        return fail(ErrorInvalidHandle);
    if (!data && size > 0)
        return fail(ErrorInvalidParameter);
    // An empty packet would read as the end of the connection.
    if (size == 0) {
        t_lastError = ErrorSuccess;
        return true;
    }
    ssize_t sent;
    // A signal that arrives before anything is sent makes send fail with EINTR, and the send is
    // retried.
    do {
        // One packet per record: concurrent writers never interleave.
        sent = ::send(int(pipe), data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // MSG_NOSIGNAL turns a reader that has gone into EPIPE here instead of SIGPIPE.
    if (sent < 0) {
        switch (errno) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
            return fail(ErrorNoData);
        case EBADF:
        case ENOTSOCK:
            return fail(ErrorInvalidHandle);
        default:
            return fail(ErrorInvalidParameter);
        }
    }
    // On a packet socket a send that succeeds carries the whole record.
    if (written)
        *written = std::uint32_t(sent);
    t_lastError = ErrorSuccess;
    return true;
}

bool closeHandle(Handle pipe)
{
    // 0 and InvalidHandle fail without close() being called.
    if (pipe <= 0 || ::close(int(pipe)) != 0)
        return fail(ErrorInvalidHandle);
    t_lastError = ErrorSuccess;
    return true;
}

int lastError()
{
    return t_lastError;
}

}
