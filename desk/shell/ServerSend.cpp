/*
 * Each send starts a detached thread that makes the blocking WindowMessenger call, stores the
 * outcome in a shared Pending under its mutex, and, if the GUI thread has registered its loop,
 * quits it with a queued call. Meanwhile the GUI thread spins a local QEventLoop with an
 * application-wide InputGate installed. The mutex orders the two sides, so whichever comes second
 * sees the other's state.
 */
#include "ServerSend.h"

#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

namespace {

QPointer<QWidget> g_closeButton;

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Drops input for anything but the close button and the dialogs opened
// while a send waits.
class InputGate : public QObject
{
public:
    // The modal widget already open when the send began stays blocked; only one opened after it
    // counts as a dialog opened meanwhile.
    InputGate() : m_modalBefore(QApplication::activeModalWidget()) {}

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        return isInput(event->type()) && !allowed(receiver);
    }

private:
    bool allowed(QObject *receiver) const
    {
        auto *widget = qobject_cast<QWidget *>(receiver);
        // A window hands its input on to its widgets, which are judged here.
        if (!widget)
            return true;
        if (g_closeButton && (widget == g_closeButton || g_closeButton->isAncestorOf(widget)))
            return true;
        QWidget *modal = QApplication::activeModalWidget();
        return modal && modal != m_modalBefore && (widget == modal || modal->isAncestorOf(widget));
    }

    QPointer<QWidget> m_modalBefore;
};

// What the sending thread shares with the waiting loop.
struct Pending
{
    std::mutex mutex;
    bool done = false;
    bool delivered = false;
    QEventLoop *loop = nullptr; // while the GUI thread waits in it
};

} // namespace

void ServerSend::setCloseButton(QWidget *button)
{
    g_closeButton = button;
}

bool ServerSend::send(int number, const QByteArray &payload, quintptr wParam)
{
    // Shared ownership keeps Pending alive for the detached thread even after send has returned.
    auto pending = std::make_shared<Pending>();
    std::thread([pending, number, payload, wParam] {
        const bool delivered = WindowMessenger::send(WindowProtocol::serverTitle(), number, wParam, payload);
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->done = true;
        pending->delivered = delivered;
        if (pending->loop)
            QMetaObject::invokeMethod(pending->loop, "quit", Qt::QueuedConnection);
    }).detach();

    QEventLoop loop;
    InputGate gate;
    qApp->installEventFilter(&gate);
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        // A thread that finished before the loop was registered posted no quit, so exec would
        // never return; skipping the loop covers that case.
        if (!pending->done) {
            pending->loop = &loop;
            lock.unlock();
            loop.exec();
            lock.lock();
            // Cleared under the lock before the loop leaves scope, so the thread can no longer
            // post a quit to it.
            pending->loop = nullptr;
        }
    }
    qApp->removeEventFilter(&gate);
    std::lock_guard<std::mutex> lock(pending->mutex);
    return pending->done && pending->delivered;
}
