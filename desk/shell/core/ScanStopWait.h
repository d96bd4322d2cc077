#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>

// Leaving during a scan: the console asks the server to stop (message 21)
// and waits, at most a bound, for the job's end: 4, then 13 once every page
// taken is stored and recognised. The stop is sent from a thread of its own,
// so a server that cannot answer never holds the console; the wait also ends
// when the server has gone.
class ScanStopWait : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { JobEnded, ServerGone, TimedOut };

    static constexpr int kBoundMs = 60000;
    // How often the wait looks whether the server still runs.
    static constexpr int kServerCheckMs = 250;

    // `scannerStopped`: the job's 4 came already.
    explicit ScanStopWait(bool scannerStopped, int boundMs = kBoundMs, QObject *parent = nullptr);
    ~ScanStopWait() override;

    // Sends the stop and runs a nested event loop until the job has ended,
    // the server has gone or the bound has passed. Once per object.
    Outcome run();
    // The server's messages as the console receives them, during run():
    // 13 ends the job only after its 4 (a failed page store sends a 13
    // before them).
    void noteMessage(int number);
    bool isWaiting() const { return !m_finished; }
    // The job's 4 has come.
    bool scannerStopped() const { return m_sawComplete; }

private:
    struct Sender;

    void finish(Outcome outcome);

    const int m_boundMs;
    QEventLoop m_loop;
    QTimer m_bound;
    QTimer m_serverCheck;
    std::shared_ptr<Sender> m_sender;
    bool m_sawComplete = false;
    bool m_finished = false;
    Outcome m_outcome = Outcome::TimedOut;
};
