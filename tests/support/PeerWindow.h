#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>

class WindowReceiver;
struct WindowMessage;

// Another program's window, played by a test on a thread of its own: it
// holds a title ("Sheetserver", "Sheetlaunch"), records every message it
// receives, answers from a script before it acknowledges, and can hold its
// acknowledgements so that the sender stays inside its send.
//
//   PeerWindow server(WindowProtocol::serverTitle());
//   server.onFrame(ToServer::GetZadeVudiList, {WindowProtocol::consoleTitle(), ToConsole::ZadeVudiList, 0, "A,B"});
class PeerWindow
{
public:
    struct Frame
    {
        int number = 0;
        quintptr wParam = 0;
        QByteArray data;
    };
    // A message the peer sends while it handles a frame.
    struct Reply
    {
        QString to;
        int number = 0;
        quintptr wParam = 0;
        QByteArray data;
    };

    explicit PeerWindow(const QString &title);
    ~PeerWindow();
    PeerWindow(const PeerWindow &) = delete;
    PeerWindow &operator=(const PeerWindow &) = delete;

    // False when the title could not be taken (errorString() says why).
    bool isListening() const { return m_listening; }
    QString errorString() const { return m_error; }

    // On every frame numbered `number`, sends `reply` before acknowledging;
    // several replies to one number go out in the order given.
    void onFrame(int number, const Reply &reply);

    // Sends `reply` from the peer's thread, unasked, as the other program
    // would; the calling thread's events run until the receiver's handler
    // has returned. False when it was not delivered or after timeoutMs.
    bool send(const Reply &reply, int timeoutMs = 10000);

    // While held, every frame is recorded and answered, then waits for
    // release() before it is acknowledged.
    void holdAcknowledgements(bool hold);
    void release();
    // Waits until a frame is being held; false after timeoutMs.
    bool waitUntilHolding(int timeoutMs = 10000);

    QList<Frame> frames() const;
    // Waits until `count` frames have arrived; false after timeoutMs.
    bool waitForFrames(int count, int timeoutMs = 10000);
    // Whether every scripted reply reached its receiver so far.
    bool repliesDelivered() const;

private:
    bool dispatch(const WindowMessage *msg);

    QThread m_thread;
    QObject *m_context = nullptr;
    WindowReceiver *m_receiver = nullptr;
    bool m_listening = false;
    QString m_error;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<Frame> m_frames;
    QMap<int, QList<Reply>> m_script;
    bool m_hold = false;
    int m_released = 0; // releases not yet used by a held frame
    int m_holding = 0;  // frames waiting for a release
    bool m_closing = false;
    bool m_repliesDelivered = true;
};
