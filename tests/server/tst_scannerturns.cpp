// The real Sheetserver, its scanners on our SANE fault backend, sent
// messages by several programs at once while it waits for a scanner: a
// listing during a slow discovery, starts on busy, silent and slow devices,
// stops and numbers it does not know. A message that needs the scanner waits
// for its turn; the server answers every message, stays up, and ends with
// exit 0 on SIGTERM.
#include "DbSchema.h"
#include "ProgramFolder.h"
#include "RuntimeDir.h"
#include "TestProcesses.h"
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace WindowProtocol;

namespace {

// The backend's devices, in the order it lists them.
const QString kSilent = QStringLiteral("Sheets fault scanner");
const QString kBusy = QStringLiteral("Sheets fault scanner (2)");
const QString kSlow = QStringLiteral("Sheets fault scanner (3)");
const QString kLate = QStringLiteral("Sheets fault scanner (4)");
// The scanners' time-out, and what a busy machine may add to it.
const int kTimeoutMs = 2000;
const int kSlackMs = 6000;
// A send that takes longer hangs.
const qint64 kHangMs = 60000;

// One message sent from a thread of its own, as another program would.
struct Request
{
    std::atomic<bool> done{false};
    std::atomic<bool> delivered{false};
    std::atomic<qint64> ms{0};

    static std::shared_ptr<Request> send(int number, const QByteArray &payload)
    {
        auto request = std::make_shared<Request>();
        std::thread([request, number, payload] {
            QElapsedTimer clock;
            clock.start();
            request->delivered = WindowMessenger::send(serverTitle(), number, 0, payload);
            request->ms = clock.elapsed();
            request->done = true;
        }).detach();
        return request;
    }
};

QByteArray listPayload()
{
    return QByteArrayLiteral("Get Scan Tool List");
}

} // namespace

class TstScannerTurns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startOnABusyDeviceDuringASlowListing();
    void listingAndStartsWhileAJobWaitsForASilentPage();
    void stopAndUnknownNumberDuringAStart();
    void seededSendersAgainstFaultyDevices();

private:
    // Sheetserver in a program folder of its own, its scanners the devices
    // of `backend` (our fault backend's settings), their time-out
    // `timeoutMs`. Empty when it runs.
    QByteArray startServer(const QByteArray &backend, int timeoutMs = kTimeoutMs);
    QByteArray startParams(const QString &scanner) const;
    // The console's answers of `number` received so far, oldest first.
    QList<QByteArray> received(int number) const;
    // The silent pages answer, message 2 is answered with the devices, and
    // SIGTERM ends the server with exit 0 and no crash dump.
    void answersAndEndsInOrder();
    QString whatHappened() const;

    std::unique_ptr<ProgramFolder> m_folder;
    QProcess *m_server = nullptr;
    std::unique_ptr<WindowReceiver> m_console;
    QList<QPair<int, QByteArray>> m_received;
};

void TstScannerTurns::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
}

void TstScannerTurns::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TstScannerTurns::init()
{
    m_received.clear();
    m_console = std::make_unique<WindowReceiver>();
    m_console->setDispatch([this](const QByteArray &type, void *message, long *) {
        if (const WindowMessage *msg = WindowMessage::from(type, message))
            m_received << qMakePair(msg->number, msg->data);
        return true;
    });
    QVERIFY(m_console->listen(consoleTitle()));
}

void TstScannerTurns::cleanup()
{
    m_console.reset();
    m_folder.reset();
    m_server = nullptr;
}

QByteArray TstScannerTurns::startServer(const QByteArray &backend, int timeoutMs)
{
    m_folder = std::make_unique<ProgramFolder>();
    ProgramFolder &folder = *m_folder;
    // Pages of 40 by 30 pixels (the devices' area at 25 dpi).
    const QByteArray conf = R"({"data":{"isSupportPngImg":"true","DPI":"25","ScannerTimeout":")"
                            + QByteArray::number(timeoutMs / 1000) + R"("}})";
    if (!folder.addProgram(QStringLiteral("Sheetserver")) || !folder.writeVelmo() || !folder.writeConf(conf)
        || !folder.addSourceManager("SaneDiscovery=true\n") || !folder.write(QStringLiteral("sane/dll.conf"), "sheetfault\n")
        || !folder.write(QStringLiteral("sane/sheetfault.conf"), backend) || !QDir().mkpath(folder.path("store")))
        return "the program folder could not be written";
    {
        // The exam's card, as the console stores it; the server loads it at a start.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(folder.path(QStringLiteral("JVData.db")));
        if (!db.open())
            return "the database could not be made";
        QSqlQuery query(db);
        for (const DbSchema::Table &table : DbSchema::kTables)
            query.exec(QString::fromLatin1(table.createStatement));
        query.prepare(QStringLiteral("insert into ExamInfo (ExamId, SubJectid, AnswerCardPath) values (?,?,?)"));
        query.addBindValue(QStringLiteral("22"));
        query.addBindValue(QStringLiteral("33"));
        query.addBindValue(QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json"));
        const bool stored = query.exec();
        db.close();
        if (!stored)
            return query.lastError().text().toUtf8();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder.path(QStringLiteral("sane"))));
    qputenv("LD_LIBRARY_PATH", SHEET_BIN_DIR "/../sane-backends");
    m_server = folder.start(QStringLiteral("Sheetserver"));
    return ProgramFolder::waitForWindow(serverTitle(), m_server, 30000) ? QByteArray()
                                                                          : ProgramFolder::describe(m_server);
}

QByteArray TstScannerTurns::startParams(const QString &scanner) const
{
    const QJsonObject params{{QStringLiteral("ExamId"), QStringLiteral("22")},
                             {QStringLiteral("SchoolId"), QStringLiteral("11")},
                             {QStringLiteral("SheetId"), QStringLiteral("SH1")},
                             {QStringLiteral("SubjectId"), QStringLiteral("33")},
                             {QStringLiteral("ZadeVudiName"), scanner},
                             {QStringLiteral("ScanImagePath"), m_folder->path(QStringLiteral("store"))},
                             {QStringLiteral("Type"), 1},
                             {QStringLiteral("PageType"), 1},
                             {QStringLiteral("PageNum"), 2},
                             {QStringLiteral("Sheets"), 1},
                             {QStringLiteral("answerSheetType"), 1}};
    return QJsonDocument(params).toJson();
}

QList<QByteArray> TstScannerTurns::received(int number) const
{
    QList<QByteArray> texts;
    for (const auto &message : m_received) {
        if (message.first == number)
            texts << message.second;
    }
    return texts;
}

QString TstScannerTurns::whatHappened() const
{
    QStringList messages;
    for (const auto &message : m_received)
        messages << QStringLiteral("%1 %2").arg(message.first).arg(QString::fromUtf8(message.second.left(80)));
    return QStringLiteral("console got:\n%1\nserver: %2\nlog:\n%3")
        .arg(messages.join(QLatin1Char('\n')), QString::fromUtf8(ProgramFolder::describe(m_server)),
             m_folder->logText().right(6000));
}

void TstScannerTurns::answersAndEndsInOrder()
{
    QVERIFY(m_folder->write(QStringLiteral("sane/sheetfault.release"), QByteArray()));
    QVERIFY2(m_server->state() == QProcess::Running, qPrintable(whatHappened()));
    m_received.clear();
    const auto list = Request::send(ToServer::GetZadeVudiList, listPayload());
    QTRY_VERIFY_WITH_TIMEOUT(list->done, kTimeoutMs + kSlackMs);
    QVERIFY2(list->delivered, qPrintable(whatHappened()));
    QVERIFY2(received(ToConsole::ZadeVudiList).value(0).startsWith(kSilent.toUtf8()), qPrintable(whatHappened()));

    // The console answers meanwhile: the server tells it of the job it ends.
    m_server->terminate();
    QTRY_VERIFY2_WITH_TIMEOUT(m_server->state() == QProcess::NotRunning, qPrintable(whatHappened()), 60000);
    QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_server->exitCode(), 0);
    QVERIFY(QDir(m_folder->path()).entryList({QStringLiteral("Divav-*.bmp")}, QDir::Files).isEmpty());
}

// Program A lists the scanners while SANE takes three seconds of the ten it
// may take to find them; program B starts on a device that answers busy.
// The start waits for the listing, then fails and says why; the listing is
// answered.
void TstScannerTurns::startOnABusyDeviceDuringASlowListing()
{
    const int timeoutMs = 10000;
    const QByteArray server =
        startServer("discovery 3000\ndevices 2\ndevice 1\nopen SANE_STATUS_DEVICE_BUSY\n", timeoutMs);
    QVERIFY2(server.isEmpty(), server.constData());

    const auto list = Request::send(ToServer::GetZadeVudiList, listPayload());
    QTest::qWait(500);
    const auto start = Request::send(ToServer::StartScan, startParams(kBusy));
    QTRY_VERIFY_WITH_TIMEOUT(list->done && start->done, timeoutMs + kSlackMs);
    QVERIFY2(received(ToConsole::ZadeVudiList).value(0).contains(kBusy.toUtf8()), qPrintable(whatHappened()));
    QVERIFY(list->delivered && start->delivered);
    QVERIFY2(received(ToConsole::StartScanResult) == QList<QByteArray>{"0"}, qPrintable(whatHappened()));
    const QList<QByteArray> told = received(ToConsole::ShowErrorMsg);
    QVERIFY2(told.size() == 1 && QString::fromUtf8(told.first()).startsWith(QStringLiteral("扫描仪正被其他程序使用")),
             qPrintable(whatHappened()));
    answersAndEndsInOrder();
}

// Program A starts on a device whose first page goes silent; meanwhile B
// lists the scanners and C starts on a busy one. The listing is answered at
// once from the list the scanner gave last; C's start waits until A's job
// has ended (by its time-out), then fails.
void TstScannerTurns::listingAndStartsWhileAJobWaitsForASilentPage()
{
    const QByteArray server = startServer("devices 2\ndevice 0\nsilent 1\ndevice 1\nopen SANE_STATUS_DEVICE_BUSY\n");
    QVERIFY2(server.isEmpty(), server.constData());
    const auto first = Request::send(ToServer::GetZadeVudiList, listPayload());
    QTRY_VERIFY_WITH_TIMEOUT(first->done, kTimeoutMs + kSlackMs);

    const auto silent = Request::send(ToServer::StartScan, startParams(kSilent));
    QTRY_VERIFY_WITH_TIMEOUT(silent->done, kTimeoutMs + kSlackMs);
    QVERIFY2(received(ToConsole::StartScanResult) == QList<QByteArray>{"1"}, qPrintable(whatHappened()));
    const auto list = Request::send(ToServer::GetZadeVudiList, listPayload());
    const auto busy = Request::send(ToServer::StartScan, startParams(kBusy));
    QTRY_VERIFY_WITH_TIMEOUT(list->done, kSlackMs);
    QVERIFY(list->delivered);
    QCOMPARE(received(ToConsole::ZadeVudiList).last(), received(ToConsole::ZadeVudiList).first());

    QTRY_VERIFY_WITH_TIMEOUT(busy->done, 2 * kTimeoutMs + kSlackMs);
    QVERIFY(busy->delivered);
    // The silent job's end (its fault told, its 13), then the busy start's answer.
    const QList<QByteArray> results = received(ToConsole::StartScanResult);
    QVERIFY2(results == (QList<QByteArray>{"1", "0"}), qPrintable(whatHappened()));
    int jobEnd = -1;
    int secondAnswer = -1;
    for (int i = 0; i < m_received.size(); ++i) {
        if (m_received[i].first == ToConsole::RecognitionDrained && jobEnd < 0)
            jobEnd = i;
        if (m_received[i].first == ToConsole::StartScanResult)
            secondAnswer = i;
    }
    QVERIFY2(jobEnd >= 0 && jobEnd < secondAnswer, qPrintable(whatHappened()));
    answersAndEndsInOrder();
}

// While a start waits for a device that is slow to answer, program B stops
// the scan and the launcher's window sends a number the server does not
// know. The job stops, and the server goes on.
void TstScannerTurns::stopAndUnknownNumberDuringAStart()
{
    const QByteArray server = startServer("devices 2\ndevice 0\nsilent 1\n");
    QVERIFY2(server.isEmpty(), server.constData());
    const auto start = Request::send(ToServer::StartScan, startParams(kSilent));
    QTest::qWait(100);
    const auto stop = Request::send(ToServer::StopScan, QByteArray());
    const auto unknown = Request::send(9, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(start->done && stop->done && unknown->done, kTimeoutMs + kSlackMs);
    QVERIFY(start->delivered && stop->delivered && unknown->delivered);
    QTRY_VERIFY2_WITH_TIMEOUT(!received(ToConsole::RecognitionDrained).isEmpty(), qPrintable(whatHappened()),
                              2 * kTimeoutMs + kSlackMs);
    QVERIFY2(received(ToConsole::ScanComplete).size() == 1, qPrintable(whatHappened()));
    answersAndEndsInOrder();
}

// Three programs send, for a bounded time, starts on silent, busy, slow and
// late devices, listings, stops and unknown numbers, at seeded random
// moments. No message goes unanswered for long, and the server stays up.
void TstScannerTurns::seededSendersAgainstFaultyDevices()
{
    const int seconds = qEnvironmentVariableIntValue("SHEET_STRESS_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("SHEET_STRESS_SECONDS")
                            : 20;
    const quint32 seed = qEnvironmentVariableIsSet("SHEET_STRESS_SEED") ? quint32(qEnvironmentVariableIntValue("SHEET_STRESS_SEED"))
                                                                         : 7727;
    const QByteArray server = startServer("discovery 500\ndevices 4\npages 4\ndevice 0\nsilent 1\n"
                                          "device 1\nopen SANE_STATUS_DEVICE_BUSY\ndevice 2\npage-ms 300\n"
                                          "device 3\nsilent 2 4000\n");
    QVERIFY2(server.isEmpty(), server.constData());

    const QStringList scanners{kSilent, kBusy, kSlow, kLate};
    std::atomic<bool> stopping{false};
    std::atomic<int> sent{0};
    std::atomic<int> undelivered{0};
    std::atomic<qint64> longest{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (quint32 program = 0; program < 3; ++program) {
        senders.emplace_back([&, program] {
            QRandomGenerator random(seed + program);
            while (!stopping) {
                QThread::msleep(random.bounded(50, 600));
                const int pick = random.bounded(10);
                int number = ToServer::StartScan;
                QByteArray payload;
                if (pick < 4) {
                    payload = startParams(scanners.at(random.bounded(scanners.size())));
                } else if (pick < 7) {
                    number = ToServer::GetZadeVudiList;
                    payload = listPayload();
                } else if (pick < 9) {
                    number = ToServer::StopScan;
                } else {
                    number = 9;
                }
                QElapsedTimer clock;
                clock.start();
                if (!WindowMessenger::send(serverTitle(), number, 0, payload))
                    ++undelivered;
                ++sent;
                qint64 ms = clock.elapsed();
                qint64 seen = longest;
                while (ms > seen && !longest.compare_exchange_weak(seen, ms)) {
                }
            }
            ++finished;
        });
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000 && m_server->state() == QProcess::Running)
        QTest::qWait(100);
    stopping = true;
    // What a sender still waits for ends within the jobs started before it;
    // the console answers the server meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(finished == int(senders.size()), kHangMs);
    for (std::thread &sender : senders)
        sender.join();
    qInfo("seed %u: %d messages in %lld s, %d undelivered, longest wait %lld ms", seed, sent.load(),
          clock.elapsed() / 1000, undelivered.load(), longest.load());
    QVERIFY2(m_server->state() == QProcess::Running, qPrintable(whatHappened()));
    QCOMPARE(undelivered.load(), 0);
    QVERIFY(sent > 0);
    // A start waits at most for the jobs started before it.
    QVERIFY2(longest < kHangMs, qPrintable(QString::number(longest)));
    answersAndEndsInOrder();
}

QTEST_GUILESS_MAIN(TstScannerTurns)
#include "tst_scannerturns.moc"
