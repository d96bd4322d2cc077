/*
 * A private QObject moved to a worker QThread carries the peer's side: the WindowReceiver is
 * created, used and deleted there, and scripted and unasked sends run there. One mutex guards the
 * frames, the script and the hold counters; one condition variable wakes both the test thread's
 * waits and a held dispatch.
 */
#include "PeerWindow.h"

#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

PeerWindow::PeerWindow(const QString &title)
{
    m_thread.setObjectName(QStringLiteral("PeerWindow ") + title);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The receiver lives on the peer's thread, where its dispatch runs.
    QMetaObject::invokeMethod(
        m_context,
        [this, title] {
            // The blocking call returns only after this ran, so isListening() and errorString()
            // hold their values once the constructor ends.
            m_receiver = new WindowReceiver;
            m_receiver->setDispatch([this](const QByteArray &type, void *message, long *) {
                return dispatch(WindowMessage::from(type, message));
            });
            m_listening = m_receiver->listen(title);
            m_error = m_receiver->errorString();
        },
        Qt::BlockingQueuedConnection);
}

PeerWindow::~PeerWindow()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the flag first wakes a dispatch held for release; otherwise it would occupy the
        // peer's thread and the blocking delete below would never run.
        m_closing = true;
    }
    m_changed.notify_all();
    QMetaObject::invokeMethod(
        m_context, [this] { delete m_receiver; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Deleted only after the thread has finished, so no queued call can still reach it.
    delete m_context;
}

void PeerWindow::onFrame(int number, const Reply &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script[number].append(reply);
}

bool PeerWindow::send(const Reply &reply, int timeoutMs)
{
    // 0 pending, 1 delivered, 2 not delivered; shared, so a late send does
    // not write into a finished call.
    auto outcome = std::make_shared<std::atomic<int>>(0);
    // Queued without blocking, so the loop below keeps the caller's events running, e.g. for a
    // receiver on the calling thread that gets this message.
    QMetaObject::invokeMethod(m_context, [reply, outcome] {
        *outcome = WindowMessenger::send(reply.to, reply.number, reply.wParam, reply.data) ? 1 : 2;
    });
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (*outcome != 0 || deadline.hasExpired())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // A timeout leaves the outcome at 0 and returns false even if the send completes later.
    return *outcome == 1;
}

void PeerWindow::holdAcknowledgements(bool hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
}

void PeerWindow::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Releases are counted, so one given before a frame is held lets the next held frame
        // through.
        ++m_released;
    }
    m_changed.notify_all();
}

bool PeerWindow::waitUntilHolding(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_holding > 0; });
}

QList<PeerWindow::Frame> PeerWindow::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

bool PeerWindow::waitForFrames(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, count] { return m_frames.size() >= count; });
}

bool PeerWindow::repliesDelivered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_repliesDelivered;
}

// Runs on the peer's thread, inside the sender's send.
bool PeerWindow::dispatch(const WindowMessage *msg)
{
    if (!msg || msg->kind != WindowMessage::CopyData)
        return false;

    QList<Reply> replies;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.append({msg->number, msg->wParam, msg->data});
        // Replies are copied under the lock and sent after it is dropped, so the test thread can
        // read frames and change the script while they go out.
        replies = m_script.value(msg->number);
    }
    m_changed.notify_all();

    for (const Reply &reply : replies) {
        if (!WindowMessenger::send(reply.to, reply.number, reply.wParam, reply.data)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Once false it stays false.
            m_repliesDelivered = false;
        }
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_hold) {
        ++m_holding;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released > 0 || m_closing; });
        // On closing, a held frame returns without consuming a release.
        if (m_released > 0)
            --m_released;
        --m_holding;
    }
    return true;
}
