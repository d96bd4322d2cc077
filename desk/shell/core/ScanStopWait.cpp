/*
 * Runs a bounded nested event loop while a detached thread sends the stop message to the server.
 * The wait ends through finish by one of four routes: the bound timer, the periodic check for the
 * server's window, a failed send reported back on the GUI thread, or noteMessage seeing 13 after
 * 4. finish keeps only the first outcome.
 */
#include "ScanStopWait.h"

#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

using namespace WindowProtocol;

// Shared with the sending thread, whose answer comes back on the GUI thread
// through the application object, which outlives the wait.
struct ScanStopWait::Sender
{
    // Cleared by the destructor, so a send result that arrives after the wait object is gone does
    // nothing.
    QPointer<ScanStopWait> wait;
};

ScanStopWait::ScanStopWait(bool scannerStopped, int boundMs, QObject *parent)
    : QObject(parent)
    , m_boundMs(boundMs)
    , m_sender(std::make_shared<Sender>())
    , m_sawComplete(scannerStopped)
{
    m_sender->wait = this;
    m_bound.setSingleShot(true);
    m_bound.setTimerType(Qt::PreciseTimer);
    connect(&m_bound, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
    connect(&m_serverCheck, &QTimer::timeout, this, [this] {
        if (!WindowMessenger::find(serverTitle()))
            finish(Outcome::ServerGone);
    });
}

ScanStopWait::~ScanStopWait()
{
    m_sender->wait.clear();
}

ScanStopWait::Outcome ScanStopWait::run()
{
    // The thread captures the shared pointer, which keeps Sender alive for the detached thread
    // even after the wait object is destroyed.
    std::thread([sender = m_sender] {
        const bool delivered = WindowMessenger::send(serverTitle(), ToServer::StopScan, 0, QByteArray());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sender, delivered] {
                if (sender->wait && !delivered)
                    sender->wait->finish(Outcome::ServerGone);
            },
            Qt::QueuedConnection);
    }).detach();
    m_bound.start(m_boundMs);
    m_serverCheck.start(kServerCheckMs);
    if (!m_finished)
        m_loop.exec();
    m_bound.stop();
    m_serverCheck.stop();
    return m_outcome;
}

void ScanStopWait::noteMessage(int number)
{
    if (number == ToConsole::ScanComplete)
        m_sawComplete = true;
    else if (number == ToConsole::RecognitionDrained && m_sawComplete)
        finish(Outcome::JobEnded);
}

void ScanStopWait::finish(Outcome outcome)
{
    // Only the first outcome counts; for example, the bound firing after the job has ended is
    // ignored.
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = outcome;
    m_loop.quit();
}
