#include "QuitSignal.h"
#include "RuntimeDir.h"
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kSelf = QStringLiteral("测试登录程序");
const QString kPeer = QStringLiteral("Peer B");
}

// The test process is program A; winmsg_peer is program B.
class tst_winmsg : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void init();
    void cleanup();

    void replyArrivesWhileSenderWaits_data();
    void replyArrivesWhileSenderWaits();
    void crossingSendsDoNotDeadlock();
    void modalLoopInHandlerKeepsServing();
    void missingReceiverFailsAtOnce();
    void killedReceiverEndsWaitAndTitleIsTakenOver();
    void postWaitsForEventLoop();
    void liveTitleIsNotTakenOver();
    void sendWithinOneProcess();
    void serveSentTakesOnlyWhatWasSent();
    void heldMessagesWaitTheirTurn();
    void signalsDoNotStretchABoundedWait();

private:
    QProcess *startPeer();

    std::unique_ptr<WindowReceiver> m_self;
    std::unique_ptr<QProcess> m_peer;
    QStringList m_log;
    QByteArray m_data;
    quintptr m_wParam = 0;
    QList<void *> m_records;
    std::function<void(WindowMessage &)> m_onMessage;
};

void tst_winmsg::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void tst_winmsg::init()
{
    m_log.clear();
    m_data.clear();
    m_records.clear();
    m_onMessage = nullptr;
    m_self.reset(new WindowReceiver);
    m_self->setDispatch([this](const QByteArray &type, void *raw, long *) {
        if (type != WindowMessage::eventType())
            return false;
        auto *message = static_cast<WindowMessage *>(raw);
        if (message->kind == WindowMessage::Posted) {
            m_log << QStringLiteral("posted %1").arg(message->number);
            m_records << message->record;
        } else {
            m_log << QString::number(message->number);
            m_data = message->data;
            m_wParam = message->wParam;
        }
        if (m_onMessage)
            m_onMessage(*message);
        return true;
    });
    QVERIFY2(m_self->listen(kSelf), qPrintable(m_self->errorString()));
    QVERIFY(startPeer());
}

void tst_winmsg::cleanup()
{
    if (m_peer) {
        m_peer->kill();
        m_peer->waitForFinished();
        m_peer.reset();
    }
    m_self.reset();
}

QProcess *tst_winmsg::startPeer()
{
    m_peer.reset(new QProcess);
    m_peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_peer->start(QStringLiteral(WINMSG_PEER), {kPeer, kSelf});
    if (!m_peer->waitForReadyRead(10000) || !m_peer->readAll().startsWith("ready"))
        return nullptr;
    return m_peer.get();
}

void tst_winmsg::replyArrivesWhileSenderWaits_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QStringLiteral("尝试向客户端发送消息").toUtf8();
    QByteArray big(6 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 131) ^ (i >> 9));
    QTest::newRow("several MB") << big;
}

void tst_winmsg::replyArrivesWhileSenderWaits()
{
    QFETCH(QByteArray, payload);
    const quintptr wParam = quintptr(0x7fff1234abcdULL);
    QVERIFY(WindowMessenger::find(kPeer));
    QVERIFY(WindowMessenger::send(kPeer, 100, wParam, payload));
    m_log << QStringLiteral("returned");
    QCOMPARE(m_log, QStringList({"101", "returned"}));
    QCOMPARE(m_data.size(), payload.size());
    QVERIFY(m_data == payload);
    QCOMPARE(m_wParam, wParam);
}

void tst_winmsg::crossingSendsDoNotDeadlock()
{
    // B announces "crossing" just before it sends 109; A serves nothing
    // until then and sends 110, so both programs wait for each other. B
    // answers 110 only once A has handled 109, which A can only do while
    // it still waits for 110.
    m_onMessage = [this](const WindowMessage &message) {
        if (message.number == 109) {
            m_peer->write("handled 109\n");
            m_peer->waitForBytesWritten(5000);
        }
    };
    QVERIFY(WindowMessenger::send(kPeer, 108, 0, QByteArray()));
    while (!m_peer->canReadLine())
        QVERIFY(m_peer->waitForReadyRead(10000));
    QCOMPARE(m_peer->readLine(), QByteArray("crossing\n"));
    QVERIFY(WindowMessenger::send(kPeer, 110, 0, QByteArray()));
    m_log << QStringLiteral("returned");
    QCOMPARE(m_log, QStringList({"109", "returned"}));
    QCOMPARE(m_data, QByteArray("crossing"));
}

void tst_winmsg::modalLoopInHandlerKeepsServing()
{
    // B's handler of 104 runs a modal dialog and sends 107 from inside it;
    // A, still waiting for 104, starts a worker that sends 106 to B, which
    // B handles inside the dialog and closes it.
    std::thread worker;
    std::atomic<bool> workerSent{false};
    m_onMessage = [&](const WindowMessage &message) {
        if (message.number == 107)
            worker = std::thread([&] { workerSent = WindowMessenger::send(kPeer, 106, 0, QByteArray()); });
    };
    QVERIFY(WindowMessenger::send(kPeer, 104, 0, QByteArray()));
    QVERIFY(worker.joinable());
    worker.join();
    QVERIFY(workerSent);
    QCOMPARE(m_log, QStringList({"107"}));
    QCOMPARE(m_data, QByteArray("in modal"));
}

void tst_winmsg::missingReceiverFailsAtOnce()
{
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!WindowMessenger::find(QStringLiteral("Sheetserver")));
    QVERIFY(!WindowMessenger::send(QStringLiteral("Sheetserver"), 0, 0, "x"));
    std::atomic<bool> sent{true};
    std::thread([&] { sent = WindowMessenger::send(QStringLiteral("Sheetserver"), 0, 0, "x"); }).join();
    QVERIFY(!sent);
    QVERIFY(timer.elapsed() < 1000);
}

void tst_winmsg::killedReceiverEndsWaitAndTitleIsTakenOver()
{
    // B kills itself inside its handler of 111, while A waits for it.
    QVERIFY(!WindowMessenger::send(kPeer, 111, 0, QByteArray()));
    QVERIFY(m_peer->waitForFinished());
    QVERIFY(!WindowMessenger::find(kPeer));
    QVERIFY(!WindowMessenger::send(kPeer, 100, 0, "lost"));

    QVERIFY(startPeer());
    QVERIFY(WindowMessenger::send(kPeer, 100, 0, "again"));
    QCOMPARE(m_log, QStringList({"101"}));
    QCOMPARE(m_data, QByteArray("again"));
}

void tst_winmsg::postWaitsForEventLoop()
{
    int first = 1;
    int second = 2;
    bool timerFired = false;
    // The handler of B's answer posts; the record must come after it returns.
    m_onMessage = [&](const WindowMessage &message) {
        if (message.number == 101) {
            m_self->post(5, &second);
            m_log << QStringLiteral("handler end");
        }
    };
    WindowReceiver::post(m_self.get(), 4, &first);
    QTimer::singleShot(0, this, [&] { timerFired = true; });
    QVERIFY(WindowMessenger::send(kPeer, 100, 0, "x"));
    m_log << QStringLiteral("returned");
    QCOMPARE(m_log, QStringList({"101", "handler end", "returned"}));
    QVERIFY(!timerFired);

    QTRY_COMPARE(m_log.size(), 5);
    QCOMPARE(m_log.mid(3), QStringList({"posted 4", "posted 5"}));
    QCOMPARE(m_records, QList<void *>({&first, &second}));
    QTRY_VERIFY(timerFired);
    QVERIFY(!WindowReceiver::post(nullptr, 4, &first));
}

void tst_winmsg::liveTitleIsNotTakenOver()
{
    QVERIFY(m_self->listen(kSelf));
    WindowReceiver second;
    QVERIFY(!second.listen(kSelf));
    QVERIFY(!second.isListening());
    QVERIFY(WindowMessenger::find(kSelf));
    m_self->close();
    QVERIFY(!WindowMessenger::find(kSelf));
    QVERIFY(second.listen(kSelf));
    QVERIFY(WindowMessenger::find(kSelf));
}

void tst_winmsg::sendWithinOneProcess()
{
    // From the receiver's own thread the handler runs inside the call.
    QVERIFY(WindowMessenger::send(kSelf, 7, 0, "own"));
    m_log << QStringLiteral("returned");
    QCOMPARE(m_log, QStringList({"7", "returned"}));

    // From a worker it runs when the receiver's event loop does.
    std::atomic<bool> sent{false};
    std::thread worker([&] { sent = WindowMessenger::send(kSelf, 8, 0, "worker"); });
    QTRY_VERIFY(sent);
    worker.join();
    QCOMPARE(m_log.last(), QStringLiteral("8"));
    QCOMPARE(m_data, QByteArray("worker"));
}

// A thread busy outside its event loop answers what was sent to it, and
// nothing else, and does not wait for more.
void tst_winmsg::serveSentTakesOnlyWhatWasSent()
{
    int record = 3;
    bool timerFired = false;
    WindowReceiver::post(m_self.get(), 4, &record);
    QTimer::singleShot(0, this, [&] { timerFired = true; });
    QElapsedTimer clock;
    clock.start();
    WindowMessenger::serveSent();
    QVERIFY(m_log.isEmpty());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    std::atomic<bool> sent{false};
    std::thread worker([&] { sent = WindowMessenger::send(kSelf, 8, 0, "busy"); });
    // The worker's message is on its way: served once it has arrived whole.
    QElapsedTimer waited;
    waited.start();
    while (!sent && waited.elapsed() < 10000)
        WindowMessenger::serveSent();
    worker.join();
    QVERIFY(sent);
    QCOMPARE(m_log, QStringList{"8"});
    QCOMPARE(m_data, QByteArray("busy"));
    QVERIFY(!timerFired);

    QTRY_VERIFY(timerFired);
    QCOMPARE(m_log, QStringList({"8", "posted 4"}));
}

// A handler may leave a message for later: a sent one keeps its sender
// waiting until it is handled, and the held ones come again in the order
// they came, until one is held once more.
void tst_winmsg::heldMessagesWaitTheirTurn()
{
    bool holding = true;
    QStringList again;
    m_onMessage = [&](WindowMessage &message) {
        if (message.heldBefore)
            again << m_log.last();
        message.held = holding;
    };
    std::atomic<bool> firstSent{false};
    std::atomic<bool> secondSent{false};
    std::thread first([&] { firstSent = WindowMessenger::send(kSelf, 31, 0, "first"); });
    QTRY_COMPARE(m_log, QStringList{"31"});
    int record = 5;
    WindowReceiver::post(m_self.get(), 33, &record);
    QTRY_COMPARE(m_log.size(), 2);
    std::thread second([&] { secondSent = WindowMessenger::send(kSelf, 32, 0, "second"); });
    QTRY_COMPARE(m_log, QStringList({"31", "posted 33", "32"}));
    QTest::qWait(100);
    QVERIFY(!firstSent && !secondSent);
    QVERIFY(m_self->hasHeld());

    // Still not their turn: nothing is released, the order stays.
    m_self->dispatchHeld();
    QCOMPARE(again, QStringList{"31"});
    QVERIFY(!firstSent);

    holding = false;
    m_self->dispatchHeld();
    QCOMPARE(again, QStringList({"31", "31", "posted 33", "32"}));
    QCOMPARE(m_data, QByteArray("second"));
    QVERIFY(!m_self->hasHeld());
    first.join();
    second.join();
    QVERIFY(firstSent && secondSent);

    // A receiver that closes fails the sends it still holds.
    holding = true;
    std::atomic<bool> thirdSent{true};
    std::thread third([&] { thirdSent = WindowMessenger::send(kSelf, 34, 0, "third"); });
    QTRY_COMPARE(m_log.last(), QStringLiteral("34"));
    m_self->close();
    third.join();
    QVERIFY(!thirdSent);
}

// A signal handled while the thread waits, as the server handles the
// launcher's SIGTERM, does not start the wait's time-out afresh: however
// many come, the wait ends at its deadline.
void tst_winmsg::signalsDoNotStretchABoundedWait()
{
    QVERIFY(QuitSignal::install());
    int never[2];
    QCOMPARE(::pipe2(never, O_CLOEXEC), 0);
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> waiting{true};
    std::atomic<int> signalled{0};
    std::thread signaller([&] {
        for (int n = 0; waiting && n < 25; ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (waiting && ::pthread_kill(waiter, SIGTERM) == 0)
                ++signalled;
        }
    });
    const int timeoutMs = 1000;
    QElapsedTimer clock;
    clock.start();
    const bool readable = WindowMessenger::waitServing(never[0], timeoutMs);
    const qint64 waited = clock.elapsed();
    waiting = false;
    signaller.join();
    ::close(never[0]);
    ::close(never[1]);
    QVERIFY(!readable);
    QVERIFY(QuitSignal::received());
    QVERIFY2(signalled >= 3, qPrintable(QString::number(signalled)));
    QVERIFY2(waited >= timeoutMs && waited < timeoutMs + 300, qPrintable(QString::number(waited)));
}

QTEST_GUILESS_MAIN(tst_winmsg)
#include "tst_winmsg.moc"
