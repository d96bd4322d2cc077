/*
 * Tests PeerWindow, a server window that records the frames WindowMessenger sends to it, can
 * answer a frame with a message of its own, and can hold back its acknowledgement. Console is the
 * other side: a WindowReceiver on the test thread that records each message and whether it arrived
 * while its own send was still running. Frames carry number, wParam and data, and must arrive in
 * order and byte for byte. cleanupTestCase removes the runtime folder used by the windows.
 */
#include "DeskTest.h"
#include "PeerWindow.h"
#include "RuntimeDir.h"
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QThread>

#include <atomic>

using namespace WindowProtocol;

namespace {

QByteArray binaryBlock()
{
    // The 252 bytes from i*7+3 wrap around char, so the block tests that data travels as raw bytes
    // rather than as text.
    QByteArray block(252, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7 + 3); // zero bytes included
    return block;
}

// The console's side, on the test's own thread.
struct Console
{
    WindowReceiver receiver;
    QList<PeerWindow::Frame> received;
    QList<bool> insideSend;
    bool sending = false;

    Console()
    {
        // Messages that WindowMessage::from does not recognise return false and are left
        // unhandled.
        receiver.setDispatch([this](const QByteArray &type, void *message, long *) {
            const WindowMessage *msg = WindowMessage::from(type, message);
            if (!msg)
                return false;
            received.append({msg->number, msg->wParam, msg->data});
            // sending is true only while send runs, so a true entry marks a reply delivered before
            // send returned.
            insideSend.append(sending);
            return true;
        });
    }
    bool send(int number, const QByteArray &data)
    {
        sending = true;
        const bool sent = WindowMessenger::send(serverTitle(), number, 0, data);
        sending = false;
        return sent;
    }
};

} // namespace

class TestPeerWindow : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void recordsFramesInOrder();
    void repliesWhileTheSenderIsInsideItsSend();
    void heldAcknowledgementKeepsTheSenderWaiting();
};

void TestPeerWindow::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestPeerWindow::recordsFramesInOrder()
{
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qUtf8Printable(server.errorString()));
    // The three sends differ in number, wParam and data, including an empty block and binary
    // bytes.
    QVERIFY(WindowMessenger::send(serverTitle(), ToServer::GetZadeVudiList, 7, "Get Scan Tool List"));
    QVERIFY(WindowMessenger::send(serverTitle(), 9, 42, QByteArray()));
    QVERIFY(WindowMessenger::send(serverTitle(), ToServer::ReRec, 0, binaryBlock()));

    QVERIFY(server.waitForFrames(3));
    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 3);
    // GetZadeVudiList arrives as number 2 and ReRec as 15.
    QCOMPARE(frames[0].number, 2);
    QCOMPARE(frames[0].wParam, quintptr(7));
    QCOMPARE(frames[0].data, QByteArray("Get Scan Tool List"));
    QCOMPARE(frames[1].number, 9);
    QCOMPARE(frames[1].wParam, quintptr(42));
    QVERIFY(frames[1].data.isEmpty());
    QCOMPARE(frames[2].number, 15);
    QCOMPARE(frames[2].data, binaryBlock());
}

void TestPeerWindow::repliesWhileTheSenderIsInsideItsSend()
{
    Console console;
    QVERIFY(console.receiver.listen(consoleTitle()));
    PeerWindow server(serverTitle());
    // The server answers a GetZadeVudiList frame by sending ReRecResult with data "1" to the
    // console's window.
    server.onFrame(ToServer::GetZadeVudiList, {consoleTitle(), ToConsole::ReRecResult, 0, "1"});

    QVERIFY(console.send(ToServer::GetZadeVudiList, "Get Scan Tool List"));
    QCOMPARE(console.received.size(), 1);
    QCOMPARE(console.received[0].number, 15);
    QCOMPARE(console.received[0].data, QByteArray("1"));
    // The reply was dispatched while console.send had not yet returned, so the sender keeps
    // handling messages while it waits.
    QCOMPARE(console.insideSend, QList<bool>{true});
    QVERIFY(server.repliesDelivered());
}

void TestPeerWindow::heldAcknowledgementKeepsTheSenderWaiting()
{
    PeerWindow server(serverTitle());
    // With acknowledgements held, the server records the frame but the sender's send does not
    // return until release.
    server.holdAcknowledgements(true);
    std::atomic<bool> returned{false};
    // The send runs on its own thread because it blocks until acknowledged. The atomic flag is
    // read from the test thread.
    QThread *sender = QThread::create([&returned] {
        WindowMessenger::send(serverTitle(), ToServer::StartScan, 0, "{}");
        returned = true;
    });
    sender->start();

    QVERIFY(server.waitUntilHolding());
    QCOMPARE(server.frames().size(), 1);
    QVERIFY(!returned);

    server.release();
    // Releasing lets send return; the sending thread gets 10 seconds to finish.
    QVERIFY(sender->wait(10000));
    QVERIFY(returned);
    delete sender;
}

DESK_TEST_MAIN(TestPeerWindow)
#include "tst_peerwindow.moc"
