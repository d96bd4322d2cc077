/*
 * Implements the sending side: it connects to a receiver's Unix socket, writes one request frame
 * and blocks until the four-byte acknowledgement comes back. Every wait goes through
 * pollWithReceivers, which polls the sender's own socket together with the listening and
 * connection sockets of the calling thread's registered receivers. serveOne then hands one ready
 * socket to its receiver, so sends aimed at this thread are answered while it waits. serveSent and
 * waitServing reuse the same polling without sending a frame of their own.
 */
#include "WindowMessenger.h"

#include "RuntimeDir.h"
#include "WindowFrame.h"
#include "WindowReceiver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A connected socket to the receiver of `title`, or -1.
int connectTo(const QString &title)
{
    const QByteArray path = QFile::encodeName(RuntimeDir::entryPath(title, QStringLiteral(".sock")));
    sockaddr_un address{};
    // The path must leave room for the terminating zero that the zeroed address supplies; a longer
    // path fails rather than being cut short.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    // When nothing listens on the path, connect fails, and find and send report that no receiver
    // holds the title.
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int WindowMessenger::pollWithReceivers(const pollfd &own, const QDeadlineTimer &deadline,
                                       QList<WindowReceiver::WaitSource> *sources, QVector<pollfd> *fds)
{
    *sources = WindowReceiver::waitSources();
    // The source list is rebuilt on every wait, because serving can add or drop connections and
    // receivers.
    fds->resize(1 + sources->size());
    (*fds)[0] = {own.fd, own.events, 0};
    for (int i = 0; i < sources->size(); ++i)
        (*fds)[i + 1] = {sources->at(i).fd, POLLIN, 0};
    // A signal ends poll early: it resumes with what is left of the wait,
    // so the wait still ends at its deadline.
    int ready;
    do {
        // With a Forever deadline, remainingTime is -1, so poll waits without limit.
        ready = ::poll(fds->data(), nfds_t(fds->size()), int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// Waits for the acknowledgement on `fd` after writing `frame`, serving the
// calling thread's own receivers meanwhile.
bool WindowMessenger::exchange(int fd, const QByteArray &frame)
{
    int written = 0;
    QByteArray reply;
    QList<WindowReceiver::WaitSource> sources;
    QVector<pollfd> fds;
    for (;;) {
        // POLLOUT is requested only while part of the frame is unsent; POLLIN is always watched,
        // so a receiver that closes ends the wait at once.
        const pollfd own{fd, short(POLLIN | (written < frame.size() ? POLLOUT : 0)), 0};
        if (pollWithReceivers(own, QDeadlineTimer(QDeadlineTimer::Forever), &sources, &fds) < 0)
            return false;
        const short revents = fds[0].revents;
        if (revents & POLLOUT) {
            const ssize_t n = ::send(fd, frame.constData() + written, size_t(frame.size() - written),
                                     MSG_NOSIGNAL);
            // EAGAIN on the nonblocking socket only means its buffer is full; the rest of the
            // frame goes out on a later round.
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return false;
            if (n > 0)
                written += int(n);
        }
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[64];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return false;
            if (n > 0) {
                reply.append(chunk, int(n));
                // A reply that arrives before the whole frame was written, or whose first four
                // bytes are not the ack magic, counts as failure.
                if (reply.size() >= WindowFrame::AckSize)
                    return written == frame.size() && WindowFrame::isAck(reply);
            }
        }
        // Our own frame goes out before a handler that may block runs: the
        // receiver may be waiting for it to answer us. Then one of our own
        // sockets is served and we look again, as serving may run a handler
        // that changes the set of receivers.
        serveOne(sources, fds.constData() + 1);
    }
}

bool WindowMessenger::waitServing(int fd, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QList<WindowReceiver::WaitSource> sources;
    QVector<pollfd> fds;
    for (;;) {
        const int ready = pollWithReceivers({fd, POLLIN, 0}, deadline, &sources, &fds);
        if (ready < 0)
            return false;
        if (fds[0].revents)
            return true;
        serveOne(sources, fds.constData() + 1);
        // The deadline is checked after serving, so a handler that ran past it ends the wait; a -1
        // limit never expires.
        if (deadline.hasExpired())
            return false;
    }
}

bool WindowMessenger::serveOne(const QList<WindowReceiver::WaitSource> &sources, const pollfd *ready)
{
    for (int i = 0; i < sources.size(); ++i) {
        // Only the first ready source is served per round, because its dispatch function may
        // create or close receivers and leave the rest of the list stale. A deleted receiver shows
        // up as a null QPointer and is skipped.
        if (ready[i].revents && sources[i].receiver) {
            sources[i].receiver->serve(sources[i].fd);
            return true;
        }
    }
    return false;
}

void WindowMessenger::serveSent()
{
    QVector<pollfd> fds;
    for (;;) {
        const QList<WindowReceiver::WaitSource> sources = WindowReceiver::waitSources();
        fds.resize(sources.size());
        for (int i = 0; i < sources.size(); ++i)
            fds[i] = {sources[i].fd, POLLIN, 0};
        // The zero timeout means only what is already pending is served; the loop ends as soon as
        // a poll finds nothing ready.
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !serveOne(sources, fds.constData()))
            return;
    }
}

bool WindowMessenger::find(const QString &title)
{
    const int fd = connectTo(title);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool WindowMessenger::send(const QString &title, int number, quintptr wParam, const QByteArray &data)
{
    // The payload size is checked before connecting, because the receiver rejects any header whose
    // length exceeds MaxPayload.
    if (quint64(data.size()) > WindowFrame::MaxPayload)
        return false;
    const int fd = connectTo(title);
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const bool ok = exchange(fd, WindowFrame::request(number, wParam, data));
    ::close(fd);
    return ok;
}
