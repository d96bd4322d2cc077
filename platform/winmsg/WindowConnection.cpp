/*
 * Buffers one request frame from an accepted socket and answers it with one acknowledgement. The
 * receiver calls readAvailable whenever the notifier fires, which drains the socket, parses the
 * header once enough bytes are in, and says whether the whole frame has arrived. Once it has, the
 * receiver reads header() and payload(). setBusy turns the notifier off while the request is
 * dispatched, and shut closes the socket and schedules deletion.
 */
#include "WindowConnection.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

WindowConnection::WindowConnection(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { emit readable(this); });
}

WindowConnection::~WindowConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WindowConnection::setBusy(bool busy)
{
    m_busy = busy;
    if (m_fd >= 0)
        m_notifier->setEnabled(!busy);
}

WindowConnection::ReadResult WindowConnection::readAvailable()
{
    if (m_fd < 0)
        return Broken;
    // The loop reads until recv reports the socket would block, so one call gathers everything
    // that has arrived; the socket is accepted nonblocking, so it never waits here.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_buffer.append(chunk, int(n));
            // The header is parsed only once, as soon as its 20 bytes are in; a wrong magic or a
            // length above MaxPayload makes the connection Broken.
            if (!m_haveHeader && m_buffer.size() >= WindowFrame::HeaderSize) {
                if (!WindowFrame::readHeader(m_buffer, &m_header))
                    return Broken;
                m_haveHeader = true;
                m_buffer.reserve(WindowFrame::HeaderSize + int(m_header.length));
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of stream or error: the sender is gone.
        return Broken;
    }
    // For example, a frame with a 100-byte payload is Complete once 120 bytes are buffered.
    if (m_haveHeader && m_buffer.size() >= WindowFrame::HeaderSize + int(m_header.length))
        return Complete;
    return Incomplete;
}

QByteArray WindowConnection::payload() const
{
    return m_buffer.mid(WindowFrame::HeaderSize, int(m_header.length));
}

void WindowConnection::sendAck()
{
    if (m_fd < 0)
        return;
    const QByteArray ack = WindowFrame::ack();
    ssize_t n;
    do {
        // MSG_NOSIGNAL keeps a sender that already hung up from raising SIGPIPE; the send is
        // retried only when a signal interrupted it.
        n = ::send(m_fd, ack.constData(), size_t(ack.size()), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
}

void WindowConnection::shut()
{
    if (m_fd >= 0) {
        m_notifier->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }
    deleteLater();
}
