// The console's sends to the scan server: while the server takes its time,
// the console repaints and its close button (and a dialog it opens) takes
// clicks, nothing else does, and the server's answer sent inside its handler
// arrives before the send returns.
#include "DeskTest.h"
#include "PeerWindow.h"
#include "RuntimeDir.h"
#include "ServerSend.h"
#include "WindowMessage.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace WindowProtocol;

class TestServerSend : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void closeButtonAnswersWhileTheServerHolds();
    void undeliveredSendFails();
};

void TestServerSend::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestServerSend::closeButtonAnswersWhileTheServerHolds()
{
    QList<int> received;
    WindowReceiver console;
    console.setDispatch([&received](const QByteArray &type, void *message, long *) {
        if (const WindowMessage *msg = WindowMessage::from(type, message))
            received << msg->number;
        return true;
    });
    QVERIFY(console.listen(consoleTitle()));
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qUtf8Printable(server.errorString()));
    server.onFrame(ToServer::StartScan, {consoleTitle(), ToConsole::StartScanResult, 0, "0"});
    server.holdAcknowledgements(true);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *close = new QPushButton(QStringLiteral("close"));
    auto *start = new QPushButton(QStringLiteral("start"));
    layout->addWidget(close);
    layout->addWidget(start);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ServerSend::setCloseButton(close);
    QSignalSpy closeClicks(close, &QPushButton::clicked);
    QSignalSpy startClicks(start, &QPushButton::clicked);
    // The close button opens a dialog, which takes clicks too; one that
    // does not take its click is closed unanswered (-1), so that the send
    // goes on and the test fails.
    int dialogAnswer = -1;
    connect(close, &QPushButton::clicked, this, [&dialogAnswer] {
        QDialog question;
        auto *stay = new QPushButton(QStringLiteral("stay"), &question);
        connect(stay, &QPushButton::clicked, &question, &QDialog::reject);
        QTimer::singleShot(50, stay, [stay] { QTest::mouseClick(stay, Qt::LeftButton); });
        QTimer::singleShot(30000, &question, [&question] { question.done(-1); });
        dialogAnswer = question.exec();
    });

    // The clicks come once the server holds the send. Its answer reaches
    // this thread before it holds, so the wait for the hold runs in the
    // send's event loop, one look at a time; whatever comes of it, the
    // server is released at its end, and a failure fails the test instead
    // of keeping the send waiting for good.
    bool clickedMeanwhile = false;
    const QDeadlineTimer deadline(30000);
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const bool held = server.waitUntilHolding(0);
        if (!held && !deadline.hasExpired())
            return;
        watch.stop();
        if (held) {
            QTest::mouseClick(start, Qt::LeftButton);
            QTest::mouseClick(close, Qt::LeftButton);
            clickedMeanwhile = true;
        }
        server.release();
    });
    watch.start(10);
    QVERIFY(ServerSend::send(ToServer::StartScan, "{}"));
    QVERIFY2(clickedMeanwhile, "the server did not hold the send");
    QCOMPARE(received, QList<int>{ToConsole::StartScanResult});
    QCOMPARE(startClicks.count(), 0);
    QCOMPARE(closeClicks.count(), 1);
    QCOMPARE(dialogAnswer, int(QDialog::Rejected));
    // Once the send has returned, input goes everywhere again.
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(startClicks.count(), 1);
    ServerSend::setCloseButton(nullptr);
}

void TestServerSend::undeliveredSendFails()
{
    QVERIFY(!ServerSend::send(ToServer::GetZadeVudiList, "Get Scan Tool List"));
}

DESK_TEST_MAIN(TestServerSend)
#include "tst_serversend.moc"
