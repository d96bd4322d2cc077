/*
 * Implements the receiving side. listen claims a title by taking an exclusive flock on a lock file
 * and binding a Unix socket beside it, then registers the receiver in a process-wide list guarded
 * by a mutex. waitSources reads that list to tell a thread waiting in WindowMessenger which
 * sockets belong to its own receivers. Accepted connections are read until a full frame has
 * arrived and then dispatched as a CopyData message. The sender is acknowledged when the dispatch
 * function returns, unless the function held the message. Held messages, whether sent or posted,
 * queue in m_held until dispatchHeld handles them in order.
 */
#include "WindowReceiver.h"

#include "RuntimeDir.h"
#include "WindowConnection.h"
#include "WindowMessenger.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Holds the listening receivers of every thread; listen adds entries and close removes them, both
// under g_registryLock.
QMutex g_registryLock;
QList<WindowReceiver *> g_registry;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

WindowReceiver::WindowReceiver(QObject *parent)
    : QObject(parent)
{
}

WindowReceiver::~WindowReceiver()
{
    close();
}

void WindowReceiver::setDispatch(Dispatch dispatch)
{
    m_dispatch = std::move(dispatch);
}

bool WindowReceiver::listen(const QString &title)
{
    // Listening again under the same title keeps the socket, the lock and the open connections.
    if (isListening() && title == m_title)
        return true;
    close();
    m_error.clear();
    const QString lockPath = RuntimeDir::entryPath(title, QStringLiteral(".lock"), &m_error);
    const QString socketPath = RuntimeDir::entryPath(title, QStringLiteral(".sock"), &m_error);
    if (lockPath.isEmpty() || socketPath.isEmpty())
        return false;
    const QByteArray nativeSocket = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The comparison uses `>=` to leave room for the terminating zero that the zeroed address
    // supplies.
    if (size_t(nativeSocket.size()) >= sizeof address.sun_path) {
        m_error = socketPath + QStringLiteral(": path too long");
        return false;
    }

    // The lock is held as long as the title is ours; the kernel drops it when
    // the process dies, so a title left by a killed process is free again.
    // Lock files are never removed: removing one would let two owners lock
    // different files of the same name.
    m_lockFd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        m_error = lockPath + ": " + systemError();
        return false;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open of the lock file holds it, in this process or another
        // one.
        m_error = errno == EWOULDBLOCK ? QStringLiteral("the title \"%1\" is in use").arg(title)
                                       : lockPath + ": " + systemError();
        ::close(m_lockFd);
        m_lockFd = -1;
        return false;
    }

    ::unlink(nativeSocket.constData());
    // bind fails when the path already exists, so the old socket file is unlinked just above;
    // because the lock is now held, that file can only be a dead owner's.
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, nativeSocket.constData(), size_t(nativeSocket.size()));
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, SOMAXCONN) != 0) {
        m_error = socketPath + ": " + systemError();
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        ::close(m_lockFd);
        m_lockFd = -1;
        return false;
    }

    m_title = title;
    m_socketPath = socketPath;
    // The notifier lets the event loop accept connections, while threads waiting in
    // WindowMessenger poll m_listenFd directly.
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowReceiver::acceptPending);
    // The receiver is registered only after everything is set up, so waitSources never sees one
    // without a listening socket.
    QMutexLocker locker(&g_registryLock);
    g_registry.append(this);
    return true;
}

void WindowReceiver::close()
{
    {
        QMutexLocker locker(&g_registryLock);
        g_registry.removeAll(this);
    }
    // A request being dispatched still gets its acknowledgement when the
    // dispatch returns.
    for (const QPointer<WindowConnection> &connection : qAsConst(m_connections)) {
        // Busy connections are still being dispatched further up the stack, and readConnection
        // releases or shuts them when the dispatch returns; only their list entries go here.
        if (connection && !connection->isBusy())
            connection->shut();
    }
    m_connections.clear();
    // Held messages are never handled now: their senders' sends fail.
    for (const Held &held : qAsConst(m_held)) {
        // Held connections are busy, so the loop above skipped them. Shutting them now makes each
        // sender read end of stream and its send return false.
        if (held.connection)
            held.connection->shut();
    }
    m_held.clear();
    // When the receiver is not listening, none of the socket, notifier or lock below were opened.
    if (m_listenFd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    // Remove the socket while still holding the lock, so a new owner's socket
    // is never removed.
    ::unlink(QFile::encodeName(m_socketPath).constData());
    ::close(m_listenFd);
    m_listenFd = -1;
    ::close(m_lockFd);
    m_lockFd = -1;
    m_title.clear();
    m_socketPath.clear();
}

void WindowReceiver::post(int number, void *record)
{
    post(this, number, record);
}

bool WindowReceiver::post(QObject *window, int number, void *record)
{
    if (!window)
        return false;
    // By name, so that a copy of this code in a loaded library reaches it too.
    return QMetaObject::invokeMethod(window, "dispatchPosted", Qt::QueuedConnection, Q_ARG(int, number),
                                     Q_ARG(void *, record));
}

bool WindowReceiver::waitServing(int fd, int timeoutMs)
{
    return WindowMessenger::waitServing(fd, timeoutMs);
}

void WindowReceiver::dispatchPosted(int number, void *record)
{
    WindowMessage message;
    message.kind = WindowMessage::Posted;
    message.number = number;
    message.record = record;
    QPointer<WindowReceiver> self(this);
    // A posted record that the dispatch function held joins the queue without a connection. self
    // guards against the dispatch function having deleted the receiver.
    if (dispatch(&message) && self)
        m_held.append({message, nullptr});
}

void WindowReceiver::dispatchHeld()
{
    QPointer<WindowReceiver> self(this);
    // Example: with A, B and C held, if B is held again, A's sender is released, B is put back at
    // the front, and C stays behind it.
    while (self && !m_held.isEmpty()) {
        Held next = m_held.takeFirst();
        // heldBefore tells the dispatch function that this is a replay, and that later messages
        // are still waiting.
        next.message.heldBefore = true;
        if (dispatch(&next.message)) {
            // Still not its turn: it stays first, and the rest behind it.
            if (self)
                m_held.prepend(next);
            return;
        }
        if (next.connection)
            release(next.connection);
    }
}

bool WindowReceiver::dispatch(WindowMessage *message)
{
    // held is cleared first so that only a hold set during this call counts; the result the
    // dispatch function writes is not used.
    message->held = false;
    long result = 0;
    if (m_dispatch)
        m_dispatch(WindowMessage::eventType(), message, &result);
    return message->held;
}

void WindowReceiver::release(WindowConnection *connection)
{
    connection->sendAck();
    m_connections.removeAll(connection);
    connection->shut();
}

QList<WindowReceiver::WaitSource> WindowReceiver::waitSources()
{
    QList<WaitSource> sources;
    // Only receivers living on the calling thread qualify, since serving runs their dispatch
    // functions on this thread.
    QThread *const thread = QThread::currentThread();
    QMutexLocker locker(&g_registryLock);
    for (WindowReceiver *receiver : qAsConst(g_registry)) {
        if (receiver->thread() != thread)
            continue;
        sources.append({receiver, receiver->m_listenFd});
        for (const QPointer<WindowConnection> &connection : qAsConst(receiver->m_connections)) {
            // Busy connections are left out, so a request already being dispatched or held is
            // never read or dispatched a second time.
            if (connection && !connection->isBusy() && connection->fd() >= 0)
                sources.append({receiver, connection->fd()});
        }
    }
    return sources;
}

void WindowReceiver::serve(int fd)
{
    // The fd comes from waitSources, so it is either the listening socket or one of this
    // receiver's connections.
    if (fd == m_listenFd) {
        acceptPending();
        return;
    }
    for (const QPointer<WindowConnection> &connection : qAsConst(m_connections)) {
        if (connection && connection->fd() == fd) {
            readConnection(connection);
            return;
        }
    }
}

void WindowReceiver::acceptPending()
{
    QPointer<WindowReceiver> self(this);
    // Connections are accepted until accept4 finds none pending. self and m_listenFd are rechecked
    // each round, because readConnection may run a dispatch function that deletes or closes this
    // receiver.
    while (self && m_listenFd >= 0) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // ECONNABORTED means a peer gave up before being accepted; the loop moves on to the
            // next one.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // The connection is parented to the receiver, so it is deleted with the receiver at the
        // latest.
        auto *connection = new WindowConnection(fd, this);
        connect(connection, &WindowConnection::readable, this, &WindowReceiver::readConnection);
        m_connections.append(connection);
        // The request may have arrived in full already.
        readConnection(connection);
    }
}

void WindowReceiver::readConnection(WindowConnection *connection)
{
    // A busy connection's request is already being dispatched or held and must not be read again.
    if (connection->isBusy())
        return;
    const WindowConnection::ReadResult state = connection->readAvailable();
    if (state == WindowConnection::Incomplete)
        return;
    // Broken covers a sender that hung up (including a find probe), a read error and a bad header.
    if (state == WindowConnection::Broken) {
        m_connections.removeAll(connection);
        connection->shut();
        return;
    }

    WindowMessage message;
    message.kind = WindowMessage::CopyData;
    message.number = connection->header().number;
    message.wParam = quintptr(connection->header().wParam);
    message.data = connection->payload();
    // The receiver owns its connections: while this one lives, so does the
    // receiver.
    QPointer<WindowConnection> guard(connection);
    // The connection is marked busy before dispatch, so that a nested wait inside the dispatch
    // function, such as a send back to the same program, does not read this socket again.
    connection->setBusy(true);
    const bool held = dispatch(&message);
    // The dispatch function may have deleted the receiver, and the connection with it; in that
    // case nothing more is done.
    if (!guard)
        return;
    // An unheld message is acknowledged now. A held message waits in m_held while the receiver
    // still listens.
    if (!held) {
        release(guard);
    } else if (isListening()) {
        // Busy still: its socket is not watched until it is handled.
        m_held.append({message, guard});
    } else {
        // The message was held, but close ran during the dispatch and nothing is left to handle it
        // later, so the sender is dropped and its send fails.
        m_connections.removeAll(guard);
        guard->shut();
    }
}
