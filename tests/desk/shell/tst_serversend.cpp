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
    // The close button opens a dialog, which takes clicks too.
    int dialogAnswer = -1;
    connect(close, &QPushButton::clicked, this, [&dialogAnswer] {
        QDialog question;
        auto *stay = new QPushButton(QStringLiteral("stay"), &question);
        connect(stay, &QPushButton::clicked, &question, &QDialog::reject);
        QTimer::singleShot(50, stay, [stay] { QTest::mouseClick(stay, Qt::LeftButton); });
        dialogAnswer = question.exec();
    });

    bool clickedMeanwhile = false;
    QTimer::singleShot(100, this, [&] {
        QVERIFY(server.waitUntilHolding());
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::mouseClick(close, Qt::LeftButton);
        clickedMeanwhile = true;
        server.release();
    });
    QVERIFY(ServerSend::send(ToServer::StartScan, "{}"));
    QVERIFY(clickedMeanwhile);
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
