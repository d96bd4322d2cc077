#pragma once

#include "WindowMessage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QSocketNotifier;
class WindowConnection;

// A window that other threads and programs find by its exact title, the
// counterpart of a top-level window receiving WM_COPYDATA. Every message,
// sent or posted, reaches the one dispatch function on the thread the
// receiver lives in (the GUI thread), with WindowMessage::eventType() and a
// WindowMessage*, the way nativeEvent receives a MSG:
//
//   m_receiver->setDispatch([this](const QByteArray &type, void *msg, long *result) {
//       return nativeEvent(type, msg, result);
//   });
//   m_receiver->listen(QStringLiteral("Sheetserver"));
//
// Messages arrive whenever the thread's event loop runs (modal dialogs and
// processEvents included), and while the thread waits in WindowMessenger::send.
class WindowReceiver : public QObject
{
    Q_OBJECT
public:
    using Dispatch = std::function<bool(const QByteArray &eventType, void *message, long *result)>;

    explicit WindowReceiver(QObject *parent = nullptr);
    ~WindowReceiver() override;

    void setDispatch(Dispatch dispatch);

    // Makes the receiver findable under `title`, taking over a title left by
    // a process that died. False when a live receiver holds the title or the
    // runtime directory is unusable (see errorString()). Listening again
    // under the same title keeps everything as it is.
    bool listen(const QString &title);
    void close();
    bool isListening() const { return m_listenFd >= 0; }
    QString title() const { return m_title; }
    QString errorString() const { return m_error; }

    // Non-blocking: the record reaches the dispatch function later, from the
    // event loop of the receiver's thread, as a Posted message. Thread-safe.
    void post(int number, void *record);
    // The same for a receiver known only as a QObject (a window handle
    // handed through a C interface). False when `window` is null.
    static bool post(QObject *window, int number, void *record);

    // WindowMessenger::waitServing on the receiver's thread, reachable by
    // name (QMetaObject::invokeMethod with Qt::DirectConnection) from a copy
    // of this library in a loaded shared library, whose own copy knows none
    // of the program's receivers.
    Q_INVOKABLE bool waitServing(int fd, int timeoutMs);

    // Dispatches again, in the order they came, the messages the dispatch
    // function held (WindowMessage::held), until one is held once more.
    // Their senders are released as each is handled.
    void dispatchHeld();
    bool hasHeld() const { return !m_held.isEmpty(); }

private:
    friend class WindowMessenger;

    struct WaitSource
    {
        QPointer<WindowReceiver> receiver;
        int fd;
    };
    // The sockets a thread waiting in send must serve: those of its own receivers.
    static QList<WaitSource> waitSources();
    void serve(int fd);

    // A message left for later; `connection` null for a posted one.
    struct Held
    {
        WindowMessage message;
        QPointer<WindowConnection> connection;
    };

    Q_INVOKABLE void dispatchPosted(int number, void *record);
    void acceptPending();
    void readConnection(WindowConnection *connection);
    // Dispatches `message`; true when the dispatch function held it.
    bool dispatch(WindowMessage *message);
    // The sender of `connection` is released and its socket closed.
    void release(WindowConnection *connection);

    Dispatch m_dispatch;
    QString m_title;
    QString m_socketPath;
    QString m_error;
    int m_listenFd = -1;
    int m_lockFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<QPointer<WindowConnection>> m_connections;
    QList<Held> m_held;
};
