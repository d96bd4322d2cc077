// Sheetserver as its own process in a temporary program folder with the
// folder feeder, and this test playing the console on the window-message
// transport: start scan (message 0), the scanner list (message 2) and what
// the server reports while the pages come in.
#include "JVScan.h"
#include "RuntimeDir.h"
#include "TestFiles.h"
#include "TwainFixture.h"
#include "UnstoredPages.h"
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The program file, not the window title.
const QString kServer = QStringLiteral("Sheetserver");
const QString kNoCard = QStringLiteral("网络异常，获取考试失败，请重新选择考试!");

struct Received
{
    int number;
    QString text;
    bool operator==(const Received &o) const { return number == o.number && text == o.text; }
};

char *toString(const Received &r)
{
    return QTest::toString(QStringLiteral("%1 \"%2\"").arg(r.number).arg(r.text));
}

// The console: records what the server sends; can act inside a handler the
// way the console's dialogs do.
class Console
{
public:
    Console()
    {
        m_receiver.setDispatch([this](const QByteArray &type, void *message, long *) {
            if (type != WindowMessage::eventType())
                return false;
            const auto *msg = static_cast<WindowMessage *>(message);
            if (msg->kind != WindowMessage::CopyData)
                return false;
            // A stored sheet's 12 comes from the recognition thread, apart
            // from the scan job these tests look at.
            if (msg->number == WindowProtocol::ToConsole::ScanItemComplete)
                return true;
            received.append({msg->number, QString::fromUtf8(msg->data)});
            if (onMessage)
                onMessage(msg->number);
            return true;
        });
        listening = m_receiver.listen(WindowProtocol::consoleTitle());
    }

    QList<int> numbers() const
    {
        QList<int> list;
        for (const Received &r : received)
            list << r.number;
        return list;
    }

    bool listening = false;
    QList<Received> received;
    std::function<void(int)> onMessage;

private:
    WindowReceiver m_receiver;
};

// A program folder with Sheetserver, the source manager and a feeder, and
// the server running in it.
class ServerRun
{
public:
    explicit ServerRun(const QByteArray &sources) : folder(sources)
    {
        imageFolder = folder.path(QStringLiteral("ScanImage/H1/E1/S1"));
    }

    ~ServerRun() { QSqlDatabase::removeDatabase(QStringLiteral("fixture")); }

    // `png`: pages come by native transfer and are stored as PNG; otherwise
    // by file transfer as BMP. `settings`: more keys of conf.json's "data".
    bool start(bool png = true, const QByteArray &settings = QByteArray())
    {
        if (!folder.addProgram(kServer) || !folder.writeVelmo(QByteArray())
            || !folder.writeConf(QByteArray(R"({"data":{"isSupportPngImg":")") + (png ? "true" : "false")
                                 + R"(","DPI":"300")" + settings + "}}"))
            return false;
        return restart() && recordAnswerCard();
    }

    // Starts the server again in the same folder, after the last one ended.
    bool restart()
    {
        process = folder.start(kServer);
        return ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), process);
    }

    // The exam and subject of the scans have a card on file.
    bool recordAnswerCard()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(folder.path(QStringLiteral("JVData.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        if (!db.open())
            return false;
        QSqlQuery query(db);
        for (int tries = 0; tries < 100; ++tries) {
            if (db.tables().contains(QStringLiteral("ExamInfo")))
                break;
            QTest::qWait(50);
        }
        query.prepare(QStringLiteral("insert into ExamInfo(ExamId, SubJectid, AnswerCardPath) values(?,?,?)"));
        query.addBindValue(QStringLiteral("E1"));
        query.addBindValue(QStringLiteral("S1"));
        query.addBindValue(QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json"));
        const bool ok = query.exec();
        db.close();
        return ok;
    }

    QByteArray startScan(int type = 1, const QString &scanner = QStringLiteral("Feeder"),
                         const QString &exam = QStringLiteral("E1"), int sheets = 1) const
    {
        QJsonObject param{{"ExamId", exam},      {"SchoolId", "H1"},        {"SheetId", "C1"},
                          {"SubjectId", "S1"},   {"ScanImagePath", imageFolder}, {"ZadeVudiName", scanner},
                          {"PageType", 1},       {"PageNum", 2},            {"Sheets", sheets},
                          {"answerSheetType", 1}, {"Type", type}};
        return QJsonDocument(param).toJson(QJsonDocument::Compact);
    }

    QStringList images(const QString &pattern = QStringLiteral("*.png")) const
    {
        return QDir(imageFolder).entryList({pattern}, QDir::Files | QDir::Hidden);
    }

    QString log() const { return folder.logText(); }

    TwainProgramFolder folder;
    QString imageFolder;
    QProcess *process = nullptr;
};

bool send(int number, const QByteArray &payload)
{
    return WindowMessenger::send(WindowProtocol::serverTitle(), number, 0, payload);
}

// Starts the server of `run` (`again`: in its folder as it is), to be killed
// at the kill point `point` ("name:n"), and a scan; true once the server has
// died.
bool scanUntilKilled(ServerRun &run, const QByteArray &point, bool again = false)
{
    qputenv("SHEET_KILL_POINT", point);
    const bool started = again ? run.restart() : run.start();
    qunsetenv("SHEET_KILL_POINT");
    if (!started)
        return false;
    // A kill inside the start fails the send.
    send(0, run.startScan());
    return run.process->waitForFinished(10000);
}

void savePages(const TwainProgramFolder &folder, int count)
{
    for (int i = 1; i <= count; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0')))));
}

// Which source page each stored image shows, in the order of the feeder.
QList<int> pagesShown(const ServerRun &run, int pageCount)
{
    QList<int> shown;
    for (const QString &name : run.images()) {
        const QImage image(QDir(run.imageFolder).filePath(name));
        for (int page = 1; page <= pageCount; ++page)
            if (samePixels(image, greyPage(page)))
                shown << page;
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

// Runs the console tool with `arguments`; what it received, and whether each
// arrived inside its own send.
QList<Received> runConsoleTool(const QStringList &arguments, QList<bool> *inSend = nullptr, int timeoutMs = 60000)
{
    QProcess tool;
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"), arguments);
    QList<Received> received;
    if (!tool.waitForFinished(timeoutMs) || tool.exitCode() != 0)
        return received;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        // A stored sheet's 12 comes from the recognition thread, apart from
        // the scan job these tests look at.
        if (event.value("event").toString() != QLatin1String("received")
            || event.value("number").toInt() == WindowProtocol::ToConsole::ScanItemComplete)
            continue;
        received.append({event.value("number").toInt(), event.value("text").toString()});
        if (inSend)
            inSend->append(event.value("inSend").toBool());
    }
    return received;
}

// The messages of `received` with one of `numbers`, in their order.
QList<Received> only(const QList<Received> &received, const QList<int> &numbers)
{
    QList<Received> kept;
    for (const Received &r : received)
        if (numbers.contains(r.number))
            kept << r;
    return kept;
}

const QString kFaultScanner = QStringLiteral("Sheets fault scanner");
const QString kOtherScanner = QStringLiteral("Sheets fault scanner (2)");

// Our SANE backend "sheetfault" for the programs this test starts, with
// `settings` for its sheetfault.conf (stand-ins/sanefault).
void useSaneBackend(const TwainProgramFolder &folder, const QByteArray &settings = QByteArray())
{
    QVERIFY(folder.write(QStringLiteral("sane/dll.conf"), "sheetfault\n"));
    QVERIFY(folder.write(QStringLiteral("sane/sheetfault.conf"), settings));
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder.path(QStringLiteral("sane"))));
    qputenv("LD_LIBRARY_PATH", SHEET_BIN_DIR "/../sane-backends");
}

// The device goes on where the test holds it (`hold` of sheetfault.conf).
void releaseSaneBackend(const TwainProgramFolder &folder)
{
    QVERIFY(folder.write(QStringLiteral("sane/sheetfault.release"), QByteArray()));
}

// Start-scan parameters for a SANE scanner; colour as the server asks for
// red-ink cards.
QByteArray saneScan(const ServerRun &run, int type, bool colour = false, const QString &scanner = kFaultScanner)
{
    QJsonObject param = QJsonDocument::fromJson(run.startScan(type, scanner)).object();
    if (colour) {
        param.insert(QStringLiteral("answerSheetType"), 4);
        param.insert(QStringLiteral("isReadRed"), true);
    }
    return QJsonDocument(param).toJson(QJsonDocument::Compact);
}

QString scanConfig(int dpi, bool png)
{
    return QStringLiteral(R"({"code":0,"data":{"DPI":"%1","isSupportPngImg":"%2"}})")
        .arg(dpi)
        .arg(png ? QStringLiteral("true") : QStringLiteral("false"));
}

QStringList storedFiles(const ServerRun &run, const QString &pattern)
{
    QStringList paths;
    for (const QString &name : QDir(run.imageFolder).entryList({pattern}, QDir::Files, QDir::Time | QDir::Reversed))
        paths << QDir(run.imageFolder).filePath(name);
    return paths;
}

// The side of the grid's squares in pixels, measured along a line through
// the first row of squares: the median of the runs between colour changes.
double gridSquare(const QImage &image)
{
    auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    int firstRow = 0;
    while (firstRow < image.height() && dark(0, firstRow) == dark(0, 0))
        ++firstRow;
    const int y = firstRow / 2;
    QList<int> runs;
    int start = 0;
    for (int x = 1; x < image.width(); ++x) {
        if (dark(x, y) == dark(x - 1, y))
            continue;
        if (start > 0)
            runs << x - start;
        start = x;
    }
    if (runs.isEmpty())
        return 0;
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

// The page was scanned as A4 at `dpi`, grey or colour, with the grid's squares
// where they belong.
void checkPage(const QString &path, int dpi, bool colour)
{
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QVERIFY(qAbs(image.width() - 210 / 25.4 * dpi) <= 1);
    QVERIFY(qAbs(image.height() - 297 / 25.4 * dpi) <= 1);
    QVERIFY(qAbs(image.dotsPerMeterX() - dpi / 0.0254) <= 1);
    QCOMPARE(image.format() == QImage::Format_RGB32, colour);
    QVERIFY2(qAbs(gridSquare(image) - 10 / 25.4 * dpi) <= 1, qPrintable(QString::number(gridSquare(image))));
}

} // namespace

Q_DECLARE_METATYPE(Received)

class TstScanServer : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void startScanStoresEveryPage();
    void consoleToolDrivesAScan();
    void firstCheckThenTheNextJobContinues();
    void startFailures_data();
    void startFailures();
    void failingTransferStopsTheJob();
    void stopEndsTheJob_data();
    void stopEndsTheJob();
    void stopTakesEffectWithinAPage_data();
    void stopTakesEffectWithinAPage();
    void askedToEndDuringAScan();
    void scannerList();
    void scannerListWhileHoldingTheCountMessage();
    void saneScannerThroughTheConsoleTool();
    void saneFaults_data();
    void saneFaults();
    void scannerListAnsweredWhileAPageIsRead();
    void silentScannerEndsTheJobWhileTheServerAnswers();
    void scannerDiscoveryOncePerProcess();
    void endsInOrderWithTheSystemsScanners_data();
    void endsInOrderWithTheSystemsScanners();
    void pagesAndTheirFoldersArePrivate_data();
    void pagesAndTheirFoldersArePrivate();
    void scanStartAfterAKillKeepsUnnamedPages();
    void incompleteSheetIsToldOnce_data();
    void incompleteSheetIsToldOnce();
    void killedMidSheetTheNextJobBeginsWithTheNextSheet();
    void killedWhileStoringLeavesNoPartialPage_data();
    void killedWhileStoringLeavesNoPartialPage();
};

void TstScanServer::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TstScanServer::startScanStoresEveryPage()
{
    Console console;
    QVERIFY(console.listening);
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 5);
    QVERIFY(run.start());

    QVERIFY(send(0, run.startScan()));
    QCOMPARE(console.received.value(0), (Received{0, "1"}));
    QTRY_COMPARE_WITH_TIMEOUT(run.folder.journal().mid(run.folder.journal().size() - 2),
                              QStringList({"disable", "close"}), 10000);
    // The recognition thread reports the end of the job and then the end of recognition.
    // The fifth page, a sheet without its back, is kept aside and told of
    // before the job's end.
    const QString kept = UnstoredPages::keptFolder(run.imageFolder);
    QTRY_COMPARE_WITH_TIMEOUT(console.received,
                              (QList<Received>{{0, "1"},
                                               {3, "1"},
                                               {3, "2"},
                                               {-1, JVScan::incompleteSheetText(3, kept)},
                                               {4, ""},
                                               {13, ""}}),
                              10000);
    QCOMPARE(pagesShown(run, 5), (QList<int>{1, 2, 3, 4}));
    for (const QString &name : run.images())
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.png$")).match(name).hasMatch());
    const QStringList keptPages = QDir(kept).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(keptPages.size(), 1);
    QVERIFY(samePixels(QImage(QDir(kept).filePath(keptPages.first())), greyPage(5)));
    const QString log = run.log();
    QVERIFY(log.contains(QStringLiteral("[g_Proc_OnMsgProc]:ScanComplete")));
    QVERIFY(log.contains(QStringLiteral("[Warning]\t[JVScan::KeepUnpairedPage]:ScanComplete with an unpaired page, kept aside:")));
}

void TstScanServer::consoleToolDrivesAScan()
{
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 4);
    QVERIFY(run.start());

    // The tool holds each count message a while, as the console's view does.
    // It waits for the job's end too: 4 may follow the last count at once,
    // before the tool could leave.
    QList<bool> inSend;
    const QList<Received> received =
        runConsoleTool({"--hold", "3:200", "--send", "0:" + QString::fromUtf8(run.startScan()), "--until", "3:30000",
                        "--until", "3:30000", "--until", "13:30000"},
                       &inSend, 90000);
    QCOMPARE(received, (QList<Received>{{0, "1"}, {3, "1"}, {3, "2"}, {4, ""}, {13, ""}}));
    QCOMPARE(inSend, (QList<bool>{true, false, false, false, false}));
    QCOMPARE(pagesShown(run, 4), (QList<int>{1, 2, 3, 4}));
}

void TstScanServer::firstCheckThenTheNextJobContinues()
{
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 6);
    QVERIFY(run.start());

    QVERIFY(send(0, run.startScan(0)));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 30000);
    QVERIFY(run.folder.journal().contains(QStringLiteral("set 0x0001 1 2")));
    QCOMPARE(pagesShown(run, 6), (QList<int>{1, 2}));
    QTRY_COMPARE_WITH_TIMEOUT(console.numbers(), (QList<int>{0, 3, 4, 13}), 10000);

    QVERIFY(send(0, run.startScan(1)));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 6, 10000);
    QCOMPARE(pagesShown(run, 6), (QList<int>{1, 2, 3, 4, 5, 6}));
    QTRY_COMPARE_WITH_TIMEOUT(console.received.size(), 9, 10000);
    QCOMPARE(console.received, (QList<Received>{{0, "1"}, {3, "1"}, {4, ""}, {13, ""}, {0, "1"}, {3, "1"},
                                                {3, "2"}, {4, ""}, {13, ""}}));
}

void TstScanServer::startFailures_data()
{
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QByteArray>("backend");
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QList<Received>>("expected");

    const QByteArray feeder("[Feeder]\nFolder=pages\n");
    const QByteArray sane("SaneDiscovery=true\n");
    auto failed = [](const QString &why) { return QList<Received>{{0, "0"}, {-1, why}}; };
    QTest::newRow("unknown scanner") << feeder << QByteArray() << "Other" << "E1" << QList<Received>{{0, "2"}};
    // After the console's "start failed", why, and what to do.
    QTest::newRow("refuses to open") << QByteArray("[Feeder]\nFolder=pages\nRefuseOpen=true\n") << QByteArray()
                                     << "Feeder" << "E1"
                                     << failed(QStringLiteral("扫描仪出现故障，扫描未能开始。请检查扫描仪后重新开始扫描"));
    QTest::newRow("busy") << sane << QByteArray("open SANE_STATUS_DEVICE_BUSY\n") << kFaultScanner << "E1"
                          << failed(QStringLiteral("扫描仪正被其他程序使用，扫描未能开始。请关闭使用扫描仪的其他程序后重新开始扫描"));
    QTest::newRow("I/O error") << sane << QByteArray("open SANE_STATUS_IO_ERROR\n") << kFaultScanner << "E1"
                               << failed(QStringLiteral("扫描仪读写出错，扫描未能开始。请检查扫描仪的连接线和电源后重新开始扫描"));
    QTest::newRow("no permission") << sane << QByteArray("open SANE_STATUS_ACCESS_DENIED\n") << kFaultScanner << "E1"
                                   << failed(QStringLiteral("无权使用扫描仪，扫描未能开始。请检查扫描仪的使用权限后重新开始扫描"));
    QTest::newRow("no answer card") << feeder << QByteArray() << "Feeder" << "E9" << QList<Received>{{-1, kNoCard}};
}

void TstScanServer::startFailures()
{
    QFETCH(QByteArray, sources);
    QFETCH(QByteArray, backend);
    QFETCH(QString, scanner);
    QFETCH(QString, exam);
    QFETCH(QList<Received>, expected);

    Console console;
    ServerRun run(sources);
    savePages(run.folder, 2);
    useSaneBackend(run.folder, backend);
    QVERIFY(run.start());
    QVERIFY(send(0, run.startScan(1, scanner, exam)));
    QTest::qWait(300);
    QCOMPARE(console.received, expected);
    QVERIFY(run.images().isEmpty());
}

void TstScanServer::failingTransferStopsTheJob()
{
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\nFailAtPage=4\n");
    savePages(run.folder, 6);
    QVERIFY(run.start());
    QVERIFY(send(0, run.startScan()));
    // The operator is told why; then the job's own 13 and the recognition
    // thread's 4 and 13 cross (13, 4, 13 or 4, 13, 13).
    QTRY_COMPARE_WITH_TIMEOUT(console.received.size(), 6, 10000);
    QCOMPARE(console.received.mid(0, 3),
             (QList<Received>{{0, "1"}, {3, "1"}, {-1, QStringLiteral("扫描仪卡纸，扫描已停止，本次已扫描1份。请取出卡住的答题卡后，"
                                                                      "从本次第2份答题卡起重新放入扫描仪继续扫描")}}));
    QList<int> ends = console.numbers().mid(3);
    QCOMPARE(ends.last(), 13);
    std::sort(ends.begin(), ends.end());
    QCOMPARE(ends, (QList<int>{4, 13, 13}));
    // The front of the jammed sheet is kept aside; the fault's text tells of it.
    QCOMPARE(pagesShown(run, 6), (QList<int>{1, 2}));
    QCOMPARE(QDir(UnstoredPages::keptFolder(run.imageFolder)).entryList({QStringLiteral("*.png")}).size(), 1);
    QVERIFY(UnstoredPages(run.imageFolder).untold().isEmpty());
    QVERIFY(run.log().contains(QStringLiteral("[Error]\t[g_Proc_OnMsgProc]:Store ScanImage")));
    // The jammed page's batch is reset before the source goes.
    const QStringList journal = run.folder.journal();
    QCOMPARE(journal.mid(journal.size() - 3), QStringList({"reset", "disable", "close"}));

    // The jammed sheet, front and back, is scanned first by the next job.
    console.received.clear();
    run.folder.writeSources("[Feeder]\nFolder=pages\n");
    QVERIFY(send(0, run.startScan()));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 6, 10000);
    QCOMPARE(pagesShown(run, 6), (QList<int>{1, 2, 3, 4, 5, 6}));
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(console.received, (QList<Received>{{0, "1"}, {3, "1"}, {3, "2"}, {4, ""}, {13, ""}}),
                              10000);
}

// The console's stop ends the job between two pages as a TWAIN application
// does: the page under transfer ended, the rest of the batch reset, the
// source disabled and closed; the pages stored so far recognised, 4 and 13.
// A stop without a job changes nothing.
void TstScanServer::stopEndsTheJob_data()
{
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QByteArray>("backend");
    QTest::addColumn<int>("stopInside"); // the message whose handler sends the stop
    QTest::addColumn<QStringList>("journalEnd");
    QTest::addColumn<int>("stored");

    const QByteArray feeder("SaneDiscovery=false\n[Feeder]\nFolder=pages\n");
    const QByteArray sane("SaneDiscovery=true\n");
    QTest::newRow("feeder, at the first count")
        << feeder << "Feeder" << QByteArray() << 3 << QStringList{"reset", "disable", "close"} << 2;
    // The feeder's first page is offered before the stop is read: none is taken.
    QTest::newRow("feeder, at the start")
        << feeder << "Feeder" << QByteArray() << 0 << QStringList{"reset", "disable", "close"} << 0;
    // Pages are still being read ahead: the job is cancelled in the scanner.
    QTest::newRow("SANE, at the first count")
        << sane << kFaultScanner << QByteArray() << 3 << QStringList{"cancel", "reset", "disable", "close"} << 2;
    // The first page is held halfway: the stop comes while it is read.
    QTest::newRow("SANE, at the start")
        << sane << kFaultScanner << QByteArray("hold 1\n") << 0 << QStringList{"cancel", "disable", "close"} << 0;
}

void TstScanServer::stopEndsTheJob()
{
    QFETCH(QByteArray, sources);
    QFETCH(QString, scanner);
    QFETCH(QByteArray, backend);
    QFETCH(int, stopInside);
    QFETCH(QStringList, journalEnd);
    QFETCH(int, stored);

    Console console;
    ServerRun run(sources);
    savePages(run.folder, 10);
    useSaneBackend(run.folder, backend);
    QVERIFY(run.start());
    QVERIFY(send(16, scanConfig(60, true).toUtf8()));
    QVERIFY(send(WindowProtocol::ToServer::StopScan, QByteArray()));
    QTest::qWait(200);
    QVERIFY(console.received.isEmpty());

    bool stopped = false;
    console.onMessage = [&](int number) {
        if (number == stopInside && !stopped)
            stopped = send(WindowProtocol::ToServer::StopScan, QByteArray());
    };
    QVERIFY(send(0, run.startScan(1, scanner)));
    const QList<Received> expected = stored > 0 ? QList<Received>{{0, "1"}, {3, "1"}, {4, ""}, {13, ""}}
                                                : QList<Received>{{0, "1"}, {4, ""}, {13, ""}};
    QTRY_COMPARE_WITH_TIMEOUT(console.received, expected, 10000);
    QVERIFY(stopped);
    const QStringList journal = run.folder.journal();
    QVERIFY2(journal.endsWith(QStringLiteral("close")), qPrintable(journal.join(QLatin1Char('\n'))));
    QCOMPARE(journal.mid(journal.size() - journalEnd.size()), journalEnd);
    QCOMPARE(run.images().size(), stored);
    QVERIFY(run.log().contains(QStringLiteral("[Sheetserver::nativeEvent]:nativeEvent StopScan")));
    QVERIFY(run.log().contains(QStringLiteral("[JVScan::StopJob]:ScanComplete, stopped by the operator")));
}

// The console's stop reaches the server while the scanner is slow or silent
// and ends the job within about a page's time: a slow feeder's page under
// transfer is stored and the sheet it begins taken whole, a silent scanner
// is given up on. The pages of every counted sheet are stored.
void TstScanServer::stopTakesEffectWithinAPage_data()
{
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QStringList>("journalEnd");
    QTest::addColumn<int>("stored");
    // Two seconds a page: the stop comes while page 3 is scanned, and page 4,
    // the back of its sheet, is taken too.
    QTest::newRow("slow feeder") << QByteArray("SaneDiscovery=false\n[Feeder]\nFolder=pages\nRate=30\n") << QByteArray()
                                 << "Feeder" << QStringList{"reset", "disable", "close"} << 4;
    // Page 3 never comes, and the time-out is a minute away.
    QTest::newRow("silent scanner") << QByteArray("SaneDiscovery=true\n") << QByteArray("pages 4\nsilent 3\n")
                                    << kFaultScanner << QStringList{"stop feeder", "disable", "close"} << 2;
}

void TstScanServer::stopTakesEffectWithinAPage()
{
    QFETCH(QByteArray, sources);
    QFETCH(QByteArray, faults);
    QFETCH(QString, scanner);
    QFETCH(QStringList, journalEnd);
    QFETCH(int, stored);
    const int pageMs = 2000;

    Console console;
    ServerRun run(sources);
    savePages(run.folder, 10);
    useSaneBackend(run.folder, faults);
    QVERIFY(run.start(true, R"(,"ScannerTimeout":"60")"));
    QVERIFY(send(0, run.startScan(1, scanner)));
    QTRY_VERIFY_WITH_TIMEOUT(console.received.contains(Received{3, "1"}), 30000);
    // Half a page later the scanner is surely at page 3: a stop sent at
    // once could still meet the server between the first sheet's count and
    // the next page, and end the job there.
    QTest::qWait(pageMs / 2);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(send(WindowProtocol::ToServer::StopScan, QByteArray()));
    QVERIFY2(clock.elapsed() < pageMs * 3 / 2, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(console.numbers().endsWith(13), 20000);
    // The scanner's time-out was a minute away.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    const QList<Received> counts = only(console.received, {3});
    QCOMPARE(counts.last(), (Received{3, QString::number(stored / 2)}));
    QCOMPARE(only(console.received, {0, 4, 13}), (QList<Received>{{0, "1"}, {4, ""}, {13, ""}}));
    const QStringList journal = run.folder.journal();
    QVERIFY2(journal.mid(journal.size() - journalEnd.size()) == journalEnd, qPrintable(journal.join(QLatin1Char('\n'))));
    QCOMPARE(run.images().size(), stored);
}

// Asked to end (SIGTERM, as the launcher asks) in the middle of a scan, the
// server stops the job as at the console's stop, reports its end once the
// pages taken are recognised, and only then ends, by itself.
void TstScanServer::askedToEndDuringAScan()
{
    Console console;
    ServerRun run("SaneDiscovery=false\n[Feeder]\nFolder=pages\nRate=60\n");
    savePages(run.folder, 10);
    QVERIFY(run.start());
    QVERIFY(send(0, run.startScan()));
    QTRY_VERIFY_WITH_TIMEOUT(console.received.contains(Received{3, "1"}), 30000);
    run.process->terminate();
    // The console answers the server's messages meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(run.process->state(), QProcess::NotRunning, 20000);
    QCOMPARE(run.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process->exitCode(), 0);
    QCOMPARE(only(console.received, {0, 4, 13}), (QList<Received>{{0, "1"}, {4, ""}, {13, ""}}));
    const QStringList journal = run.folder.journal();
    QCOMPARE(journal.mid(journal.size() - 3), (QStringList{"reset", "disable", "close"}));
    QCOMPARE(run.images().size() % 2, 0);
    QCOMPARE(run.images().size() / 2, only(console.received, {3}).last().text.toInt());
    QVERIFY(run.log().contains(QStringLiteral("[Sheetserver::endInOrder]:asked to end")));
    QVERIFY(run.log().contains(QStringLiteral("==========sheetserver end==========")));
}

void TstScanServer::scannerList()
{
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n[扫描仪 2]\nFolder=pages\n");
    QVERIFY(run.start());
    QVERIFY(send(2, "Get Scan Tool List"));
    QCOMPARE(console.received, (QList<Received>{{2, QStringLiteral("Feeder,扫描仪 2")}}));

    run.process->kill();
    run.process->waitForFinished();
    console.received.clear();
    ServerRun none("");
    QVERIFY(none.start());
    QVERIFY(send(2, "Get Scan Tool List"));
    QCOMPARE(console.received, (QList<Received>{{2, QString()}}));
}

void TstScanServer::scannerListWhileHoldingTheCountMessage()
{
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 4);
    QVERIFY(run.start());
    bool answered = false;
    console.onMessage = [&](int number) {
        if (number != 3 || answered)
            return;
        // Still inside message 3: the server waits for us while we ask it.
        const int before = console.received.size();
        QVERIFY(send(2, "Get Scan Tool List"));
        answered = console.received.size() == before + 1 && console.received.last() == Received{2, "Feeder"};
    };
    QVERIFY(send(0, run.startScan()));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 4, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(console.received.size(), 6, 10000);
    QVERIFY(answered);
    QCOMPARE(console.received,
             (QList<Received>{{0, "1"}, {3, "1"}, {2, "Feeder"}, {3, "2"}, {4, ""}, {13, ""}}));
}

void TstScanServer::saneScannerThroughTheConsoleTool()
{
    ServerRun run("SaneDiscovery=true\n[Feeder]\nFolder=pages\n");
    // Black and white squares of 10 mm on a glass that takes A4.
    useSaneBackend(run.folder, "picture grid\narea 220 300\n");
    QVERIFY(run.start());

    // The scanner list, the scan settings, then a normal job through the
    // feeder: its 10 pages, a count message after every second one.
    QStringList countMessages;
    for (int i = 0; i < 5; ++i)
        countMessages << QStringLiteral("--until") << QStringLiteral("3:30000");
    QList<Received> received = runConsoleTool(
        QStringList{"--send", "2:Get Scan Tool List", "--send", "16:" + scanConfig(60, true), "--send",
                    "0:" + QString::fromUtf8(saneScan(run, 1))}
        + countMessages);
    QCOMPARE(only(received, {0, 2, 3}), (QList<Received>{{2, "Feeder," + kFaultScanner}, {0, "1"}, {3, "1"}, {3, "2"},
                                                         {3, "3"}, {3, "4"}, {3, "5"}}));
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 10000);
    QVERIFY(run.folder.journal().contains(QStringLiteral("end 10 pages")));
    QVERIFY(run.log().contains(QStringLiteral("[g_Proc_OnMsgProc]:ScanComplete")));
    const QStringList pngPages = storedFiles(run, QStringLiteral("*.png"));
    QCOMPARE(pngPages.size(), 10);
    for (const QString &page : pngPages)
        checkPage(page, 60, false);

    // File transfer: the same pixels as BMP files.
    received = runConsoleTool(QStringList{"--send", "16:" + scanConfig(60, false), "--send",
                                          "0:" + QString::fromUtf8(saneScan(run, 1))}
                              + countMessages);
    QCOMPARE(only(received, {0, 3}).size(), 6);
    const QStringList bmpPages = storedFiles(run, QStringLiteral("*.bmp"));
    QCOMPARE(bmpPages.size(), 10);
    QVERIFY(samePixels(QImage(bmpPages.first()), QImage(pngPages.first())));
    checkPage(bmpPages.last(), 60, false);

    // A first check in colour at another resolution: two pages.
    run.folder.clearJournal();
    received = runConsoleTool({"--send", "16:" + scanConfig(120, true), "--send",
                               "0:" + QString::fromUtf8(saneScan(run, 0, true)), "--until", "3:30000"});
    QCOMPARE(only(received, {0, 3}), (QList<Received>{{0, "1"}, {3, "1"}}));
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 10000);
    const QStringList colourPages = storedFiles(run, QStringLiteral("*.png")).mid(10);
    QCOMPARE(colourPages.size(), 2);
    for (const QString &page : colourPages)
        checkPage(page, 120, true);
}

void TstScanServer::saneFaults_data()
{
    QTest::addColumn<QByteArray>("feeder");
    QTest::addColumn<QString>("journalled");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("cause"); // how the operator's text begins; empty: no text

    // Four pages; the third fails halfway: one sheet stored, then the job
    // ends as for any failed transfer.
    QTest::newRow("jammed") << QByteArray("pages 4\nfail 3 SANE_STATUS_JAMMED\n") << "fault 20 " << 2
                            << QStringLiteral("扫描仪卡纸，");
    QTest::newRow("cover open") << QByteArray("pages 4\nfail 3 SANE_STATUS_COVER_OPEN\n") << "fault 24 " << 2
                                << QStringLiteral("扫描仪盖板未关好，");
    QTest::newRow("I/O error") << QByteArray("pages 4\nfail 3 SANE_STATUS_IO_ERROR\n") << "fault 23 " << 2
                               << QStringLiteral("扫描仪读写出错，");
    QTest::newRow("device busy") << QByteArray("pages 4\nfail 3 SANE_STATUS_DEVICE_BUSY\n") << "fault 4 " << 2
                                 << QStringLiteral("扫描仪正被其他程序使用，");
    // An empty feeder ends the job as one without paper, which the console
    // tells by itself.
    QTest::newRow("no paper") << QByteArray("fail 1 SANE_STATUS_NO_DOCS\n") << "end no paper 29" << 0 << QString();
}

void TstScanServer::saneFaults()
{
    QFETCH(QByteArray, feeder);
    QFETCH(QString, journalled);
    QFETCH(int, stored);
    QFETCH(QString, cause);

    Console console;
    ServerRun run("SaneDiscovery=true\n");
    useSaneBackend(run.folder, feeder);
    QVERIFY(run.start());
    QVERIFY(send(0, saneScan(run, 1)));
    // A failed page's job sends 13 of its own besides the recognition's 4 and 13.
    const int drained = cause.isEmpty() ? 1 : 2;
    QTRY_VERIFY_WITH_TIMEOUT(console.numbers().count(13) == drained && console.numbers().contains(4), 30000);
    const QList<int> numbers = console.numbers();
    QList<Received> expected{{0, "1"}};
    if (stored > 0)
        expected << Received{3, "1"};
    if (!cause.isEmpty()) {
        // Told once, before the job's end: 4 and 13 follow it.
        QCOMPARE(numbers.count(-1), 1);
        const QString told = console.received.at(numbers.indexOf(-1)).text;
        QVERIFY2(told.startsWith(cause), qPrintable(told));
        QVERIFY(told.contains(QStringLiteral("本次已扫描%1份").arg(stored / 2)));
        QVERIFY(numbers.indexOf(-1) < numbers.indexOf(4) && numbers.indexOf(-1) < numbers.indexOf(13));
        expected << Received{-1, told};
    }
    QCOMPARE(only(console.received, {0, 3, -1}), expected);
    QCOMPARE(run.log().contains(QStringLiteral("[Error]\t[g_Proc_OnMsgProc]:Store ScanImage")), !cause.isEmpty());
    // The scanner has stopped by then: the rest of the batch reset, the source
    // disabled and closed.
    const QStringList journal = run.folder.journal();
    bool found = false;
    for (const QString &line : journal)
        found = found || line.startsWith(journalled);
    QVERIFY2(found, qPrintable(journal.join(QLatin1Char('\n'))));
    QCOMPARE(journal.mid(journal.size() - 3),
             cause.isEmpty() ? QStringList({"end no paper 29", "disable", "close"})
                             : QStringList({"reset", "disable", "close"}));
    // The two whole pages of the first sheet, never the half of the third:
    // the device's 40.64 by 30.48 mm at 300 dpi.
    QCOMPARE(run.images().size(), stored);
    for (const QString &name : run.images())
        QCOMPARE(QImage(QDir(run.imageFolder).filePath(name)).size(), QSize(480, 360));

    // The next job scans.
    console.received.clear();
    useSaneBackend(run.folder, "pages 2\n");
    QVERIFY(send(0, saneScan(run, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), stored + 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(only(console.received, {0, 3, -1}), (QList<Received>{{0, "1"}, {3, "1"}}), 30000);
}

void TstScanServer::scannerListAnsweredWhileAPageIsRead()
{
    Console console;
    ServerRun run("SaneDiscovery=true\n");
    // The second page stops halfway until the test lets it go.
    useSaneBackend(run.folder, "hold 2\n");
    QVERIFY(run.start());
    QVERIFY(send(16, scanConfig(60, true).toUtf8()));
    QVERIFY(send(0, saneScan(run, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 1, 20000);
    // The server waits for the second page inside the job, and answers.
    QVERIFY(send(2, "Get Scan Tool List"));
    QCOMPARE(only(console.received, {2}), (QList<Received>{{2, kFaultScanner}}));
    QCOMPARE(run.images().size(), 1);
    QVERIFY(!run.folder.journal().contains(QStringLiteral("end 2 pages")));
    releaseSaneBackend(run.folder);
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 2, 20000);
}

void TstScanServer::silentScannerEndsTheJobWhileTheServerAnswers()
{
    Console console;
    ServerRun run("SaneDiscovery=true\n");
    // Two devices; the first has four pages, and its third goes silent
    // halfway and never answers again.
    useSaneBackend(run.folder, "devices 2\ndevice 0\npages 4\nsilent 3\n");
    QVERIFY(run.start(true, R"(,"ScannerTimeout":"1.5")"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(send(0, saneScan(run, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(only(console.received, {0, 3}), (QList<Received>{{0, "1"}, {3, "1"}}), 10000);
    // Waiting for the silent device, the server answers.
    QVERIFY(send(2, "Get Scan Tool List"));
    QCOMPARE(only(console.received, {2}), (QList<Received>{{2, kFaultScanner + "," + kOtherScanner}}));

    // The job ends as a failed scan does, after the time-out, not the
    // default 90 s, and the operator is told why.
    QTRY_VERIFY_WITH_TIMEOUT(console.numbers().contains(13), 30000);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(only(console.received, {-1}),
             (QList<Received>{{-1, QStringLiteral("扫描仪1.5秒内无响应，扫描已停止，本次已扫描1份。请检查扫描仪的连接线和电源后，"
                                                  "从本次第2份答题卡起重新放入扫描仪继续扫描")}}));
    QVERIFY(run.log().contains(QStringLiteral("[Error]\t[g_Proc_OnMsgProc]:Store ScanImage")));
    const QStringList journal = run.folder.journal();
    QVERIFY2(journal.contains(QStringLiteral("fault 32769 no answer within 1500 ms")),
             qPrintable(journal.join(QLatin1Char('\n'))));
    QCOMPARE(journal.mid(journal.size() - 3), QStringList({"reset", "disable", "close"}));
    QCOMPARE(run.images().size(), 2);

    // The scanner left behind stops nothing: a first check on the other one.
    console.received.clear();
    QVERIFY(send(0, saneScan(run, 0, false, kOtherScanner)));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 4, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(only(console.received, {0, 3}), (QList<Received>{{0, "1"}, {3, "1"}}), 20000);
}

void TstScanServer::scannerDiscoveryOncePerProcess()
{
    Console console;
    ServerRun run("SaneDiscovery=true\n");
    // Asking the backends for their devices takes 2 s, as on a station with
    // network scanners.
    useSaneBackend(run.folder, "pages 2\ndiscovery 2000\n");
    QVERIFY(run.start());
    // The first answer waits for the server's start-up, which asked.
    QVERIFY(send(2, "Get Scan Tool List"));

    // Each job's list and start use the devices found then, without asking
    // again.
    for (int job = 1; job <= 2; ++job) {
        console.received.clear();
        QVERIFY(send(2, "Get Scan Tool List"));
        QVERIFY(send(0, saneScan(run, 1)));
        QCOMPARE(only(console.received, {0, 2}), (QList<Received>{{2, kFaultScanner}, {0, "1"}}));
        QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 2 * job, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 10000);
    }
    const QList<QByteArray> calls = TestFiles::read(run.folder.path(QStringLiteral("sane/sheetfault.calls"))).split('\n');
    QCOMPARE(calls.count("get_devices"), 1);
}

// With every SANE backend the system lists (its own /etc/sane.d), a server
// that never scanned ends as asked, by itself: SANE is ended before the
// program's end, not among its exit handlers, where a backend's own objects
// may be gone first.
void TstScanServer::endsInOrderWithTheSystemsScanners_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("idle") << false;
    QTest::newRow("after the scanner list") << true;
}

void TstScanServer::endsInOrderWithTheSystemsScanners()
{
    QFETCH(bool, listed);
    const QByteArray systemConfig("/etc/sane.d");
    if (!QFileInfo::exists(QString::fromLatin1(systemConfig + "/dll.conf")))
        QSKIP("the system's SANE is not installed");

    Console console;
    ServerRun run("SaneDiscovery=true\n");
    const QByteArray testConfig = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", systemConfig);
    const bool started = run.start();
    qputenv("SANE_CONFIG_DIR", testConfig);
    QVERIFY(started);
    if (listed) {
        QVERIFY(send(2, "Get Scan Tool List"));
        QCOMPARE(only(console.received, {2}).size(), 1);
    }
    run.process->terminate();
    QVERIFY(run.process->waitForFinished(60000));
    QVERIFY2(run.process->exitStatus() == QProcess::NormalExit && run.process->exitCode() == 0,
             ProgramFolder::describe(run.process).constData());
    QCOMPARE(QDir(run.folder.path()).entryList({QStringLiteral("Divav-*")}), QStringList());
    QVERIFY(run.log().contains(QStringLiteral("==========sheetserver end==========")));
}

void TstScanServer::pagesAndTheirFoldersArePrivate_data()
{
    QTest::addColumn<bool>("png");
    QTest::newRow("PNG, native transfer") << true;
    QTest::newRow("BMP, file transfer") << false;
}

void TstScanServer::pagesAndTheirFoldersArePrivate()
{
    QFETCH(bool, png);
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 2);
    // The server inherits the umask of this process.
    const mode_t oldMask = ::umask(0);
    const bool started = run.start(png);
    ::umask(oldMask);
    QVERIFY(started);
    QVERIFY(send(0, run.startScan()));
    QTRY_COMPARE_WITH_TIMEOUT(run.images(png ? QStringLiteral("*.png") : QStringLiteral("*.bmp")).size(), 2, 10000);

    auto mode = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // Every folder the server made for the scan, down from "ScanImage".
    for (const char *folder : {"ScanImage", "ScanImage/H1", "ScanImage/H1/E1", "ScanImage/H1/E1/S1"})
        QCOMPARE(mode(run.folder.path(QLatin1String(folder))), 0700);
    // The pages, the recognition's images of them (uploaded) and, beside BMP
    // pages, their JPEG copies.
    QStringList written{png ? QStringLiteral("*.png") : QStringLiteral("*.bmp"), QStringLiteral("*_rec.jpg")};
    if (!png)
        written << QStringLiteral("*_ori.jpg");
    for (const QString &pattern : qAsConst(written)) {
        QTRY_COMPARE_WITH_TIMEOUT(run.images(pattern).size(), 2, 10000);
        for (const QString &name : run.images(pattern))
            QVERIFY2(mode(QDir(run.imageFolder).filePath(name)) == 0600, qPrintable(name));
    }
}

// A run killed right after storing a page leaves it without a row; the next
// scan start after the restart keeps it aside with the other whole pages of
// our naming that no row names (a BMP page with its "_ori.jpg"), tells the
// operator once how many there are and where, removes the unfinished pages
// and the unnamed recognition outputs, and leaves what is not ours or is
// named.
void TstScanServer::scanStartAfterAKillKeepsUnnamedPages()
{
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 4);
    QVERIFY(scanUntilKilled(run, "page-stored:1"));
    const QStringList killed = run.images();
    QCOMPARE(killed.size(), 1);
    // The later scans find the tray empty: no page of theirs is left to keep.
    for (int i = 2; i <= 4; ++i)
        QVERIFY(QFile::remove(run.folder.pagePath(QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0')))));

    const QString guid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString namedGuid = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    const QString named = namedGuid + QStringLiteral(".bmp");
    const QStringList kept = QStringList{guid + QStringLiteral(".bmp"), guid + QStringLiteral("_ori.jpg")} + killed;
    const QStringList removed = {guid + QStringLiteral("_rec.jpg"), guid + QStringLiteral(".bmp.part")};
    const QStringList stay = {QStringLiteral("notes.part"), QStringLiteral("page.png.part"), QStringLiteral("scan.png"),
                              named, namedGuid + QStringLiteral("_ori.jpg")};
    for (const QString &name : kept + removed + stay)
        if (!killed.contains(name))
            QVERIFY(TestFiles::write(QDir(run.imageFolder).filePath(name), "x"));
    // A page the console's data still names.
    QVERIFY(run.restart());
    {
        // The connection the answer card was recorded through.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("fixture"));
        QVERIFY(db.isOpen());
        QSqlQuery insert(db);
        QVERIFY2(insert.exec(QStringLiteral("insert into ScanInfoError(guid, Imagepath) values('g', '%1,')")
                                 .arg(QDir(run.imageFolder).filePath(named))),
                 qPrintable(insert.lastError().text()));
    }

    // Told inside the start, before the scan's answer: the two pages no row names.
    const QString keptFolder = UnstoredPages::keptFolder(run.imageFolder);
    console.received.clear();
    QVERIFY(send(0, run.startScan()));
    QCOMPARE(console.received.mid(0, 2),
             (QList<Received>{{-1, JVScan::unstoredPagesText(2, keptFolder)}, {0, "1"}}));
    QVERIFY(run.log().contains(QStringLiteral("[JVScan::ClearLeftovers]:kept unstored pages:2")));
    for (const QString &name : kept) {
        QVERIFY2(!QFile::exists(QDir(run.imageFolder).filePath(name)), qPrintable(name));
        QVERIFY2(QFile::exists(QDir(keptFolder).filePath(name)), qPrintable(name));
    }
    QVERIFY(samePixels(QImage(QDir(keptFolder).filePath(killed.first())), greyPage(1)));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(keptFolder).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0700);
    for (const QString &name : removed)
        QVERIFY2(!QFile::exists(QDir(run.imageFolder).filePath(name)), qPrintable(name));
    for (const QString &name : stay)
        QVERIFY2(QFile::exists(QDir(run.imageFolder).filePath(name)), qPrintable(name));
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 10000);

    // Once: the next start, in a new process, tells nothing.
    run.process->kill();
    QVERIFY(run.process->waitForFinished(10000));
    QVERIFY(run.restart());
    console.received.clear();
    QVERIFY(send(0, run.startScan()));
    QCOMPARE(console.received.value(0), (Received{0, "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 10000);
    QVERIFY(!console.numbers().contains(-1));
}

enum class Incomplete { AtTheEnd, AtAFault, KilledBeforeTheWord, KilledBeforeTheStartsWord };
Q_DECLARE_METATYPE(Incomplete)

// A page that gets no row is kept aside when it is dropped, and the operator
// is told of it once: at a normal end which sheet is incomplete, after a
// fault by the fault's own text, and after a kill between keeping it and
// telling (at a job's end, or at the start that kept a killed run's page),
// at the next start. A later start in a new process tells nothing.
void TstScanServer::incompleteSheetIsToldOnce_data()
{
    QTest::addColumn<QByteArray>("feeder");
    QTest::addColumn<int>("pages");
    QTest::addColumn<Incomplete>("incomplete");

    QTest::newRow("the job ends on a front page") << QByteArray() << 3 << Incomplete::AtTheEnd;
    QTest::newRow("a back page jams") << QByteArray("FailAtPage=4\n") << 6 << Incomplete::AtAFault;
    // A lone page: no sheet of the killed run waits for its row.
    QTest::newRow("killed between keeping and telling") << QByteArray() << 1 << Incomplete::KilledBeforeTheWord;
    QTest::newRow("killed between keeping and telling at a start")
        << QByteArray() << 1 << Incomplete::KilledBeforeTheStartsWord;
}

void TstScanServer::incompleteSheetIsToldOnce()
{
    QFETCH(QByteArray, feeder);
    QFETCH(int, pages);
    QFETCH(Incomplete, incomplete);

    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n" + feeder);
    savePages(run.folder, pages);
    const QString kept = UnstoredPages::keptFolder(run.imageFolder);
    const bool killed =
        incomplete == Incomplete::KilledBeforeTheWord || incomplete == Incomplete::KilledBeforeTheStartsWord;
    if (incomplete == Incomplete::KilledBeforeTheStartsWord) {
        // A run killed after its page; the next start keeps the page aside
        // and is killed before its word.
        QVERIFY(scanUntilKilled(run, "page-stored:1"));
        QVERIFY(scanUntilKilled(run, "pages-kept:1", true));
    } else if (killed) {
        // The job's end keeps its lone page aside and is killed before its word.
        QVERIFY(scanUntilKilled(run, "pages-kept:1"));
    }
    QString told;
    if (killed) {
        // The page was kept, the word never sent: the next start says it.
        QVERIFY(!console.numbers().contains(-1));
        QCOMPARE(QDir(kept).entryList({QStringLiteral("*.png")}).size(), 1);
        QVERIFY(run.restart());
        console.received.clear();
        QVERIFY(send(0, run.startScan()));
        told = JVScan::unstoredPagesText(1, kept);
        QTRY_VERIFY_WITH_TIMEOUT(console.numbers().contains(13), 10000);
    } else {
        QVERIFY(run.start());
        QVERIFY(send(0, run.startScan()));
        // A failed page's job sends 13 of its own besides the recognition's.
        const int drained = incomplete == Incomplete::AtAFault ? 2 : 1;
        QTRY_VERIFY_WITH_TIMEOUT(console.numbers().count(13) == drained && console.numbers().contains(4), 10000);
        told = incomplete == Incomplete::AtAFault
            ? QStringLiteral("扫描仪卡纸，扫描已停止，本次已扫描1份。请取出卡住的答题卡后，从本次第2份答题卡起重新放入扫描仪继续扫描")
            : JVScan::incompleteSheetText(2, kept);
        QVERIFY(console.numbers().indexOf(-1) < console.numbers().indexOf(4));
    }
    QCOMPARE(only(console.received, {-1}), (QList<Received>{{-1, told}}));
    QCOMPARE(QDir(kept).entryList({QStringLiteral("*.png")}).size(), 1);
    QVERIFY(UnstoredPages(run.imageFolder).untold().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(run.folder.journal().endsWith(QStringLiteral("close")), 10000);

    // Nothing is told again at the next start, of a scan without faults.
    run.process->kill();
    QVERIFY(run.process->waitForFinished(10000));
    run.folder.writeSources("[Feeder]\nFolder=pages\n");
    QVERIFY(run.restart());
    console.received.clear();
    QVERIFY(send(0, run.startScan()));
    QCOMPARE(console.received.value(0), (Received{0, "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(console.numbers().contains(13), 10000);
    QVERIFY2(!console.numbers().contains(-1), qPrintable(only(console.received, {-1}).value(0).text));
    QCOMPARE(QDir(kept).entryList({QStringLiteral("*.png")}).size(), 1);
}

// Killed right after the front of the first sheet is stored, the feeder's
// next job begins with the second sheet: the first left the tray whole, as a
// duplex scanner ejects the sheet it was feeding, and every later sheet
// pairs its own front and back.
void TstScanServer::killedMidSheetTheNextJobBeginsWithTheNextSheet()
{
    Console console;
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 6);
    QVERIFY(scanUntilKilled(run, "page-stored:1"));
    QCOMPARE(run.images().size(), 1);

    QVERIFY(run.restart());
    console.received.clear();
    QVERIFY(send(0, run.startScan()));
    QTRY_VERIFY_WITH_TIMEOUT(console.numbers().contains(13), 10000);
    QCOMPARE(console.received,
             (QList<Received>{{-1, JVScan::unstoredPagesText(1, UnstoredPages::keptFolder(run.imageFolder))},
                              {0, "1"},
                              {3, "1"},
                              {3, "2"},
                              {4, ""},
                              {13, ""}}));
    QCOMPARE(pagesShown(run, 6), (QList<int>{3, 4, 5, 6}));
}

void TstScanServer::killedWhileStoringLeavesNoPartialPage_data()
{
    QTest::addColumn<bool>("png");
    QTest::newRow("PNG, native transfer") << true;
    QTest::newRow("BMP, file transfer") << false;
}

// Sheetserver is killed with SIGKILL at random moments of a scan of 300-dpi
// pages: every image under a final name is a whole page, and the next
// scan's start removes what the killed one left unfinished.
void TstScanServer::killedWhileStoringLeavesNoPartialPage()
{
    QFETCH(bool, png);
    const int kills = 16;
    const int pageCount = 2;
    const quint32 seed = qEnvironmentVariableIsSet("SHEET_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("SHEET_KILL_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("kill sweep seed %u (set SHEET_KILL_SEED to repeat it)", seed);
    QRandomGenerator random(seed);

    Console console;
    QVERIFY(console.listening);
    ServerRun run("[Feeder]\nFolder=pages\n");
    // A4 at 300 dpi.
    QList<QImage> pages;
    for (int i = 1; i <= pageCount; ++i) {
        pages << greyPage(i, 2480, 3508);
        QVERIFY(pages.last().save(run.folder.pagePath(QStringLiteral("%1.png").arg(i))));
    }
    const QString finalPattern = png ? QStringLiteral("*.png") : QStringLiteral("*.bmp");
    // Each image under a final name must be a whole page; checked images are
    // removed so that every round looks at its own.
    const auto checkFinalImages = [&](int round) {
        for (const QString &name : run.images(finalPattern)) {
            const QString path = QDir(run.imageFolder).filePath(name);
            const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
            const bool whole = std::any_of(pages.cbegin(), pages.cend(),
                                           [&](const QImage &page) { return image == page; });
            QVERIFY2(whole, qPrintable(QStringLiteral("seed %1, round %2: %3 is not a whole page (%4 bytes)")
                                           .arg(seed)
                                           .arg(round)
                                           .arg(name)
                                           .arg(QFileInfo(path).size())));
            QVERIFY(QFile::remove(path));
        }
    };
    const auto scanEnded = [&] {
        const QStringList journal = run.folder.journal();
        return journal.size() >= 2 && journal.mid(journal.size() - 2) == QStringList({"disable", "close"});
    };

    // One whole scan tells how long the pages take to come in.
    QVERIFY(run.start(png));
    QElapsedTimer clock;
    QVERIFY(send(0, run.startScan(1, QStringLiteral("Feeder"), QStringLiteral("E1"), pageCount / 2)));
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(scanEnded(), 30000);
    const qint64 scanMs = clock.elapsed();
    QCOMPARE(run.images(finalPattern).size(), pageCount);
    checkFinalImages(0);
    if (QTest::currentTestFailed())
        return;

    int unfinished = 0;
    QStringList leftovers;
    for (int round = 1; round <= kills + 1; ++round) {
        if (round > 1)
            QVERIFY2(run.restart(), ProgramFolder::describe(run.process).constData());
        QFile::remove(run.folder.path(QStringLiteral("twain_sources.state")));
        run.folder.clearJournal();
        console.received.clear();
        QVERIFY(send(0, run.startScan(1, QStringLiteral("Feeder"), QStringLiteral("E1"), pageCount / 2)));
        // The recognition thread may report on the killed run's pages meanwhile.
        QVERIFY(console.received.contains(Received{0, "1"}));
        // The start has removed what the killed run left.
        for (const QString &name : qAsConst(leftovers))
            QVERIFY2(!run.images(name).contains(name), qPrintable(name));
        if (round > kills) {
            QTRY_VERIFY_WITH_TIMEOUT(scanEnded(), 30000);
            break;
        }
        QTest::qWait(int(random.bounded(quint32(scanMs))));
        run.process->kill();
        QVERIFY(run.process->waitForFinished(10000));
        checkFinalImages(round);
        if (QTest::currentTestFailed())
            return;
        leftovers = run.images(QStringLiteral("*.part"));
        unfinished += leftovers.size();
    }
    checkFinalImages(kills + 1);
    QVERIFY(run.images(QStringLiteral("*.part")).isEmpty());
    qInfo("%d kills within %lld ms scans left %d unfinished pages behind", kills, scanMs, unfinished);
}

QTEST_MAIN(TstScanServer)
#include "tst_scanserver.moc"
