// Sheetserver as its own process in a temporary program folder with the
// folder feeder, and this test playing the console on the window-message
// transport: start scan (message 0), the scanner list (message 2) and what
// the server reports while the pages come in.
#include "TwainFixture.h"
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

    bool start()
    {
        if (!folder.addProgram(kServer) || !folder.writeVelmo(QByteArray())
            || !folder.writeConf(R"({"data":{"isSupportPngImg":"true","DPI":"300"}})"))
            return false;
        process = folder.start(kServer);
        return ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), process) && recordAnswerCard();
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

    QStringList images() const
    {
        return QDir(imageFolder).entryList({QStringLiteral("*.png")}, QDir::Files);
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

} // namespace

Q_DECLARE_METATYPE(Received)

class TstScanServer : public QObject
{
    Q_OBJECT

private slots:
    void startScanStoresEveryPage();
    void consoleToolDrivesAScan();
    void firstCheckThenTheNextJobContinues();
    void startFailures_data();
    void startFailures();
    void failingTransferStopsTheJob();
    void scannerList();
    void scannerListWhileHoldingTheCountMessage();
};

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
    QTRY_COMPARE_WITH_TIMEOUT(console.received,
                              (QList<Received>{{0, "1"}, {3, "1"}, {3, "2"}, {4, ""}, {13, ""}}), 10000);
    QCOMPARE(pagesShown(run, 5), (QList<int>{1, 2, 3, 4, 5}));
    for (const QString &name : run.images())
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.png$")).match(name).hasMatch());
    const QString log = run.log();
    QVERIFY(log.contains(QStringLiteral("[g_Proc_OnMsgProc]:ScanComplete")));
    QVERIFY(log.contains(QStringLiteral("[Warning]\t[g_Proc_OnMsgProc]:ScanComplete with an unpaired page")));
}

void TstScanServer::consoleToolDrivesAScan()
{
    ServerRun run("[Feeder]\nFolder=pages\n");
    savePages(run.folder, 4);
    QVERIFY(run.start());

    // The tool holds each count message a while, as the console's view does.
    QProcess tool;
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"),
               {"--hold", "3:200", "--send", "0:" + QString::fromUtf8(run.startScan()), "--until", "3", "--until",
                "3"});
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitCode(), 0);
    QList<Received> received;
    QList<bool> inSend;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("event").toString() != QLatin1String("received"))
            continue;
        received.append({event.value("number").toInt(), event.value("text").toString()});
        inSend.append(event.value("inSend").toBool());
    }
    QCOMPARE(received, (QList<Received>{{0, "1"}, {3, "1"}, {3, "2"}}));
    QCOMPARE(inSend, (QList<bool>{true, false, false}));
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
    QTRY_VERIFY(run.folder.journal().endsWith(QStringLiteral("close")));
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
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QList<Received>>("expected");

    QTest::newRow("unknown scanner") << QByteArray("[Feeder]\nFolder=pages\n") << "Other" << "E1"
                                     << QList<Received>{{0, "2"}};
    QTest::newRow("refuses to open") << QByteArray("[Feeder]\nFolder=pages\nRefuseOpen=true\n") << "Feeder" << "E1"
                                     << QList<Received>{{0, "0"}};
    QTest::newRow("no answer card") << QByteArray("[Feeder]\nFolder=pages\n") << "Feeder" << "E9"
                                    << QList<Received>{{-1, kNoCard}};
}

void TstScanServer::startFailures()
{
    QFETCH(QByteArray, sources);
    QFETCH(QString, scanner);
    QFETCH(QString, exam);
    QFETCH(QList<Received>, expected);

    Console console;
    ServerRun run(sources);
    savePages(run.folder, 2);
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
    // The job's own 13 and the recognition thread's 4 and 13 cross (13, 4, 13 or 4, 13, 13).
    QTRY_COMPARE_WITH_TIMEOUT(console.received.size(), 5, 10000);
    QCOMPARE(console.numbers().mid(0, 2), (QList<int>{0, 3}));
    QList<int> ends = console.numbers().mid(2);
    QCOMPARE(ends.last(), 13);
    std::sort(ends.begin(), ends.end());
    QCOMPARE(ends, (QList<int>{4, 13, 13}));
    QCOMPARE(pagesShown(run, 6), (QList<int>{1, 2, 3}));
    QVERIFY(run.log().contains(QStringLiteral("[Error]\t[g_Proc_OnMsgProc]:Store ScanImage")));

    // The jammed page is scanned first by the next job.
    console.received.clear();
    run.folder.writeSources("[Feeder]\nFolder=pages\n");
    QVERIFY(send(0, run.startScan()));
    QTRY_COMPARE_WITH_TIMEOUT(run.images().size(), 6, 10000);
    QCOMPARE(pagesShown(run, 6), (QList<int>{1, 2, 3, 4, 5, 6}));
    QTRY_VERIFY(run.folder.journal().endsWith(QStringLiteral("close")));
    QTRY_COMPARE_WITH_TIMEOUT(console.received, (QList<Received>{{0, "1"}, {3, "1"}, {4, ""}, {13, ""}}), 10000);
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

QTEST_MAIN(TstScanServer)
#include "tst_scanserver.moc"
