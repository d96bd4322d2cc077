// The main object in this process scanning sheets drawn by the renderer
// through the folder feeder, the console tool playing the console and the
// assistant stand-in receiving the records: the recognition thread from the
// console's side, and the re-queueing messages. The test executable has a
// program folder of its own (velmo.cfg, conf/conf.json, the source manager)
// and works in a temporary folder (JVData.db, log/, the pages).
#include "DbConnection.h"
#include "GlobalData.h"
#include "JVUploadImageFile.h"
#include "NamedPipe.h"
#include "RuntimeDir.h"
#include "ServerGlobalData.h"
#include "SheetRenderer.h"
#include "Sheetserver.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "auto_lock.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Every test starts the console tool from the build's binary folder.
const QString kConsoleTool = QStringLiteral(SHEET_BIN_DIR "/consoletool");

// Equality compares all three fields, so an event with empty text matches only a message whose
// text is empty.
struct Event
{
    QString event;
    int number;
    QString text;
    bool operator==(const Event &o) const { return event == o.event && number == o.number && text == o.text; }
};

// Removes the stored sheets' messages 12, which come from the recognition
// thread between the scan job's messages; how many there were.
int dropStored(QList<Event> &events)
{
    const auto isStored = [](const Event &event) { return event.number == WindowProtocol::ToConsole::ScanItemComplete; };
    // The return value is the count removed, for example 4 after a scan of four sheets.
    const int before = events.size();
    events.erase(std::remove_if(events.begin(), events.end(), isStored), events.end());
    return before - events.size();
}

// An overload QTest picks up to print Event values when a QCOMPARE fails.
char *toString(const Event &e)
{
    return QTest::toString(QStringLiteral("%1 %2 \"%3\"").arg(e.event).arg(e.number).arg(e.text));
}

// Keeps only "received" and "handled" lines, optionally just one of the two kinds; lines that are
// not JSON have no event and are skipped.
QList<Event> events(const QByteArray &output, const QString &kind = QString())
{
    QList<Event> list;
    for (const QByteArray &line : output.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString event = o.value(QStringLiteral("event")).toString();
        if ((event == QLatin1String("received") || event == QLatin1String("handled"))
            && (kind.isEmpty() || kind == event))
            list.append({event, o.value(QStringLiteral("number")).toInt(), o.value(QStringLiteral("text")).toString()});
    }
    return list;
}

// Polls with qWait instead of waitForFinished so the Sheetserver in this process keeps handling
// the tool's messages; it gives up after 90 s by default.
bool waitFinished(QProcess &process, int timeoutMs = 90000)
{
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return process.state() == QProcess::NotRunning;
}

// A copy is taken under the lock because recognition appends to the queue from its own thread.
QList<ScanErrorInfo> uploadQueue()
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    return GlobalData::g_uploadImageQueue;
}

} // namespace

class TestRecognitionServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void scanOfFourStudents();
    void consoleHoldingScanComplete();
    void messagesRequeueStoredRows();

private:
    QByteArray scanParam(int type) const;
    void renderSheet(int student);
    QByteArray runTool(const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_assistant;
    QString m_records;
    Sheetserver *m_server = nullptr;
};

void TestRecognitionServer::initTestCase()
{
    // Gives this run its own IPC namespace, which the assistant and every tool process inherit.
    TestProcesses::useOwnIpcNamespace();
    QVERIFY(m_dir.isValid());
    QVERIFY(TestFiles::writeServerProgramFiles());
    const QDir program(QCoreApplication::applicationDirPath());
    const QString manager = program.filePath(QStringLiteral("libTWAIN_32.so"));
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(manager);
    QVERIFY(QFile::copy(QStringLiteral(SHEET_BIN_DIR "/libTWAIN_32.so"), manager));
    // Removed so each run starts without this file.
    QFile::remove(program.filePath(QStringLiteral("twain_sources.state")));
    // Points the "Feeder" source at the pages folder, which is where renderSheet saves the sheets.
    QVERIFY(TestFiles::write(program.filePath(QStringLiteral("twain_sources.ini")),
                             "SaneDiscovery=false\n[Feeder]\nResolution=150\nFolder=" + m_dir.filePath(QStringLiteral("pages")).toUtf8()
                                 + "\n"));

    // Relative paths such as log/ and pages resolve inside the temporary folder from here on.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    QVERIFY(QDir().mkpath(QStringLiteral("pages")));

    m_records = m_dir.filePath(QStringLiteral("records.txt"));
    // The assistant writes its records to records.txt and prints "ready" once it is up.
    QCOMPARE(TestProcesses::startAndReadLine(m_assistant, QStringLiteral(SHEET_BIN_DIR "/assistant"), {m_records}),
             QByteArray("ready"));
    // The test waits for the assistant's pipe and opens it into the global handle before the
    // server is built.
    const QString pipe = QStringLiteral("\\\\.\\pipe\\JV_SCAN_ServicePipe");
    QVERIFY(NamedPipe::waitNamedPipe(pipe));
    GlobalData::g_hServicePipe = NamedPipe::createFile(pipe);

    m_server = new Sheetserver;
    QVERIFY(m_server->nativeWindow());
    // What recognition queues for upload stays in the queue.
    JVUploadImageFile::Instance()->stop();

    QSqlQuery query(GlobalData::g_db());
    // One exam (12, subject 3) using the fixture card.
    QVERIFY(query.exec(QStringLiteral("insert into ExamInfo(ExamId, SubJectid, AnswerCardPath) values('12', '3', '"
                                      SHEET_FIXTURE_DIR "/answercard.json')")));
    // Six placeholder rows (State and errorCode -1, Page 0): students 1–4 are used by the scan, 5
    // by the first check and 6 by the holding test.
    for (int student = 1; student <= 6; ++student) {
        query.prepare(QStringLiteral("insert into ScanInfo(Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                     "errorCode, Page) values(?, ?, '12', '3', '7', -1, -1, 0)"));
        query.addBindValue(QStringLiteral("stu-%1").arg(student));
        // Only single digits give an eight-digit id; for example, 3 gives "20260003".
        query.addBindValue(QStringLiteral("2026000%1").arg(student));
        QVERIFY(query.exec());
    }
}

void TestRecognitionServer::cleanupTestCase()
{
    delete m_server;
    NamedPipe::closeHandle(GlobalData::g_hServicePipe);
    // Cleared after closing so no later code uses the closed handle.
    GlobalData::g_hServicePipe = 0;
    m_assistant.terminate();
    m_assistant.waitForFinished(5000);
    QDir(RuntimeDir::path()).removeRecursively();
}

QByteArray TestRecognitionServer::scanParam(int type) const
{
    // SchoolId and SubjectId match the rows inserted above; ZadeVudiName names the Feeder section
    // in twain_sources.ini; Type is passed through, 1 for a scan and 0 for the first check below.
    const QJsonObject param{{"ExamId", "12"},     {"SchoolId", "7"},  {"SheetId", "1"},  {"SubjectId", "3"},
                            {"ScanImagePath", m_dir.filePath(QStringLiteral("ScanImage"))},
                            {"ZadeVudiName", "Feeder"}, {"PageType", 1}, {"PageNum", 2}, {"Sheets", 1},
                            {"answerSheetType", 1}, {"Type", type}};
    return QJsonDocument(param).toJson(QJsonDocument::Compact);
}

void TestRecognitionServer::renderSheet(int student)
{
    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("2026000%1").arg(student);
    for (int ix = 1; ix <= 10; ++ix)
        spec.mark(ix, ix % 2);
    // One optional question chosen: the sheet stays normal when stored.
    spec.chosenOptional = {15};
    const SheetRenderer renderer(TestFiles::fixture(QStringLiteral("answercard.json")));
    // Each sheet is saved as two page files named s<student>, which the Feeder source picks up
    // from the pages folder.
    QCOMPARE(SheetRenderer::save(renderer.render(spec), m_dir.filePath(QStringLiteral("pages")),
                                 QStringLiteral("s%1").arg(student), QStringLiteral("png"))
                 .size(),
             2);
}

QByteArray TestRecognitionServer::runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(kConsoleTool, arguments);
    // A timeout or a nonzero exit gives an empty output, so the event comparisons that follow
    // fail.
    if (!waitFinished(tool) || tool.exitCode() != 0)
        return QByteArray();
    return tool.readAllStandardOutput();
}

void TestRecognitionServer::scanOfFourStudents()
{
    for (int student = 1; student <= 4; ++student)
        renderSheet(student);
    // Message 0 starts the scan; the tool exits after it has seen both 4 and 13.
    const QByteArray output = runTool({"--send", "0:" + QString::fromUtf8(scanParam(1)), "--until", "4:60000",
                                       "--until", "13:60000"});
    // Message 12 per stored sheet comes from the recognition thread, between
    // the scan job's counts.
    QList<Event> received = events(output, QStringLiteral("received"));
    QCOMPARE(dropStored(received), 4);
    // Expected order: 0 answered "1", one 3 per sheet counting 1 to 4, then 4 and 13.
    QCOMPARE(received,
             (QList<Event>{{"received", 0, "1"}, {"received", 3, "1"}, {"received", 3, "2"}, {"received", 3, "3"},
                           {"received", 3, "4"}, {"received", 4, ""}, {"received", 13, ""}}));

    // One record per sheet, before it is stored.
    const QStringList records = TestFiles::readLines(m_records);
    QCOMPARE(records.size(), 4);
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    const QStringList sortedKeys{"errorCode", "examId",   "guid",  "oriImgPath", "schoolId",
                                 "state",     "stuId",    "stusysId", "subjectId", "uploadUrl"};
    QSet<QString> students;
    for (const QString &line : records) {
        // Each record is the digit 2 followed by JSON; mid(1) strips the 2 before parsing.
        QVERIFY(line.startsWith(QLatin1Char('2')));
        QStringList keys;
        // The keys in the order they appear must be exactly the alphabetical list above.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\"(\\w+)\":")).globalMatch(line);
        while (it.hasNext())
            keys << it.next().captured(1);
        QCOMPARE(keys, sortedKeys);
        const QJsonObject record = QJsonDocument::fromJson(line.mid(1).toUtf8()).object();
        QCOMPARE(record.value("state").toInt(-1), 0);
        QCOMPARE(record.value("errorCode").toInt(-1), 0);
        // stuId follows from stusysId: "20260003" ends in "3", which gives "stu-3".
        QCOMPARE(record.value("stuId").toString(), QStringLiteral("stu-") + record.value("stusysId").toString().right(1));
        students << record.value("stusysId").toString();
        const QStringList ori = record.value("oriImgPath").toString().split(QLatin1Char(','));
        QCOMPARE(ori.size(), 2);
        QStringList keysExpected;
        for (const QString &path : ori) {
            QCOMPARE(QFileInfo(path).absolutePath(), m_dir.filePath(QStringLiteral("ScanImage")));
            QVERIFY(QFileInfo::exists(path));
            keysExpected << date + QStringLiteral("/12/3/7/src/normal/") + QFileInfo(path).fileName();
        }
        QCOMPARE(record.value("uploadUrl").toString(), keysExpected.join(QLatin1Char(',')));
    }
    QCOMPARE(students, (QSet<QString>{"20260001", "20260002", "20260003", "20260004"}));

    QSet<QString> queued;
    for (const ScanErrorInfo &record : uploadQueue())
        queued << record.Stusysid;
    QCOMPARE(uploadQueue().size(), 4);
    QCOMPARE(queued, students);

    // A first check is reported to the assistant but not queued for upload.
    {
        auto_lock lock(GlobalData::g_uploadImageQueueLock);
        // Emptied so the queue can be shown to stay empty after the first check.
        GlobalData::g_uploadImageQueue.clear();
    }
    renderSheet(5);
    const QByteArray check = runTool({"--send", "0:" + QString::fromUtf8(scanParam(0)), "--until", "13:60000"});
    received = events(check, QStringLiteral("received"));
    QCOMPARE(dropStored(received), 1);
    QCOMPARE(received,
             (QList<Event>{{"received", 0, "1"}, {"received", 3, "1"}, {"received", 4, ""}, {"received", 13, ""}}));
    // The first check still adds a fifth record, for student 5.
    QCOMPARE(TestFiles::readLines(m_records).size(), 5);
    QVERIFY(TestFiles::readLines(m_records).last().contains(QLatin1String("\"stusysId\":\"20260005\"")));
    QCOMPARE(uploadQueue().size(), 0);
}

void TestRecognitionServer::consoleHoldingScanComplete()
{
    renderSheet(6);
    QProcess console;
    // The console holds 4 for up to 10 s, which leaves time for the helper's exchange to fall
    // inside the hold.
    console.start(kConsoleTool, {"--hold", "4:10000", "--send", "0:" + QString::fromUtf8(scanParam(1)), "--until",
                                 "13:60000"});
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!events(output, QStringLiteral("received")).contains(Event{"received", 4, ""}) && timer.elapsed() < 60000) {
        QTest::qWait(20);
        // readAllStandardOutput drains the pipe, so output is accumulated and searched again on
        // each pass.
        output += console.readAllStandardOutput();
    }
    // While the console holds 4, another sender asks for the scanners; the
    // answer reaches the console inside its hold.
    QProcess helper;
    // The helper uses its own title so it does not compete with the console for the console's
    // title.
    helper.start(kConsoleTool, {"--title", "helper", "--send", "2:Get Scan Tool List"});
    QVERIFY(waitFinished(helper));
    QCOMPARE(helper.exitCode(), 0);
    QVERIFY(waitFinished(console));
    QCOMPARE(console.exitCode(), 0);
    output += console.readAllStandardOutput();

    // The sheet's 12 comes before 13: before 4 or, when the recognition
    // thread takes the pages only after the scanner stopped, between 4 and 13.
    QList<Event> all = events(output);
    QVERIFY(all.lastIndexOf(Event{"handled", WindowProtocol::ToConsole::ScanItemComplete, ""})
            < all.indexOf(Event{"received", 13, ""}));
    // The single sheet's 12 is counted twice, once received and once handled.
    QCOMPARE(dropStored(all), 2);
    const int at = all.indexOf(Event{"received", 4, ""});
    QVERIFY(at >= 0);
    // From 4 onward, the answer to the helper's 2 ("Feeder") is received and handled before 4 is
    // handled, and 13 comes after that.
    QCOMPARE(all.mid(at), (QList<Event>{{"received", 4, ""}, {"received", 2, "Feeder"}, {"handled", 2, ""},
                                        {"handled", 4, ""}, {"received", 13, ""}, {"handled", 13, ""}}));
}

void TestRecognitionServer::messagesRequeueStoredRows()
{
    QSqlQuery query(GlobalData::g_db());
    // Only one row is stored: the scan's sheets go back to placeholders.
    QVERIFY(query.exec(QStringLiteral("update ScanInfo set State = -1, errorCode = -1")));
    QVERIFY(query.exec(QStringLiteral("update ScanInfo set State = 1, errorCode = 0, OcrImagepath = 'o.jpg,' "
                                      "where Stusysid = '20260001'")));
    const QByteArray params = R"({"ExamId":"12","SchoolId":"7","SheetId":"1","SubjectId":"3","Sheets":1,"PageNum":2})";
    // Each message starts from a queue holding a single stale entry, so a queue with only 20260001
    // shows the stale entry was replaced rather than added to.
    for (int number : {1, 10, 18}) {
        ScanErrorInfo stale;
        stale.Stusysid = QStringLiteral("stale");
        {
            auto_lock lock(GlobalData::g_uploadImageQueueLock);
            GlobalData::g_uploadImageQueue = {stale};
        }
        // The send returns once the server in this process has handled the message, so the queue
        // can be checked right away.
        QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), number, 0, params));
        const QList<ScanErrorInfo> queue = uploadQueue();
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().Stusysid, QStringLiteral("20260001"));
        QCOMPARE(queue.first().OcrImagepath, QStringLiteral("o.jpg,"));
    }
}

QTEST_MAIN(TestRecognitionServer)
#include "tst_recognitionserver.moc"
