// The main object in this process: scan parameters, the dispatcher reached
// through the window-message transport, the upload-run cases on a real
// database, and the messages to the console. The test executable has a
// program folder of its own (velmo.cfg, conf/conf.json) and works in a
// temporary folder (JVData.db, log/).
#include "CrashHandler.h"
#include "DbConnection.h"
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "JVUploadStuInfo.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "ServerGlobalData.h"
#include "Sheetserver.h"
#include "WindowMessage.h"
#include "RuntimeDir.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QDirIterator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Session pair sent by uploadParams; noSessionValueInLogs later checks that neither string reaches
// the log files.
const char kSessionKey[] = "sk-7Q2LX9";
const char kSessionValue[] = "sv-4PZK81WQ";

// Sets a value for every scan parameter, so parseScanParam starts each row from known values
// rather than from whatever earlier cases left behind.
const QByteArray kBaseline = R"({"ExamId":"e0","SchoolId":"h0","SheetId":"c0","SubjectId":"s0","UserId":"u0",)"
                             R"("ZadeVudiName":"scanner0","ScanImagePath":"/img0","Type":1,"SessionKey":"k0",)"
                             R"("SessionValue":"v0","PageNum":2,"PageType":1,"answerSheetType":1,)"
                             R"("isReadRed":false,"Sheets":1})";

// The upload-run payload for the given exam, with this run's session pair, school H1 and subject
// S1; insertPage uses the same school and subject, so its rows match exam E1 by default. %1 to %3
// are filled in order by the three arg values.
QByteArray uploadParams(const char *exam = "E1")
{
    return QStringLiteral(R"({"SessionKey":"%1","SessionValue":"%2","ExamId":"%3","SchoolId":"H1",)"
                          R"("SheetId":"C1","SubjectId":"S1","answerSheetType":1,"Sheets":1,"PageType":1,"PageNum":2})")
        .arg(QLatin1String(kSessionKey), QLatin1String(kSessionValue), QLatin1String(exam))
        .toUtf8();
}

// The number picks the dispatcher's case on the server window; the result is the transport's,
// which every caller wraps in QVERIFY.
bool send(int number, const QByteArray &payload)
{
    return WindowMessenger::send(WindowProtocol::serverTitle(), number, 0, payload);
}

// Log files are read relative to the temporary working folder, subfolders included; a file that
// fails to open is skipped silently.
QString allLogText()
{
    QString text;
    QDirIterator it(QStringLiteral("log"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// QVERIFY2 only returns from this helper, so a failed statement marks the test failed while the
// caller goes on.
void exec(const QString &sql)
{
    QSqlQuery query(GlobalData::g_db());
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + QLatin1Char(' ') + sql));
}

// sysId fills both Stuid and Stusysid, and school and subject are fixed to H1 and S1.
void insertPage(const QString &sysId, int page, int state, int errorCode, int isAbsent = 0,
                const QString &exam = QStringLiteral("E1"))
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("insert into ScanInfo(Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                 "errorCode, Page, isAbsent) values(?,?,?,?,?,?,?,?,?)"));
    for (const QVariant &v : {QVariant(sysId), QVariant(sysId), QVariant(exam), QVariant(QStringLiteral("S1")),
                              QVariant(QStringLiteral("H1")), QVariant(state), QVariant(errorCode), QVariant(page),
                              QVariant(isAbsent)})
        query.addBindValue(v);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

// Keys look like "a/E1/0" (Stusysid, Examid, Page), so rows of one student in two exams or on two
// pages stay apart.
QMap<QString, int> statesBySysId()
{
    QMap<QString, int> states;
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select Stusysid || '/' || Examid || '/' || Page, State from ScanInfo"));
    while (query.next())
        states.insert(query.value(0).toString(), query.value(1).toInt());
    return states;
}

// The test's namespace is the same in every build tree on this machine:
// this run takes one of its own, which the programs it starts inherit,
// and removes its runtime folder at the end.
void useOwnIpcNamespace()
{
    // Appends the process id, so "ns" becomes "ns-4242"; an unset variable gives "-4242".
    qputenv("SHEET_IPC_NAMESPACE",
            qgetenv("SHEET_IPC_NAMESPACE") + '-' + QByteArray::number(QCoreApplication::applicationPid()));
}

} // namespace

class TestSheetserver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void parseScanParam_data();
    void parseScanParam();
    void startScanReadsShowScanDrive();
    void setScanConfig();
    void setRightAnswer();
    void standardAnswersOutlastTheScanStart();
    void uploadStuInfo();
    void uploadSheetsStuInfo();
    void failedStatementsLeaveNoTransaction();
    void numbersWithoutCaseChangeNothing();
    void sendMessage();
    void chageSysIdRecord_data();
    void chageSysIdRecord();
    void crashDumpName();
    void noSessionValueInLogs();
    void everyMessageLoggedMasked();

private:
    QVariantMap scanContext() const;
    QVariantMap wholeState() const;

    // Working folder for JVData.db and log/, removed when the test object goes.
    QTemporaryDir m_dir;
    // Created once in initTestCase and shared by all cases, so state carries over and the declared
    // order of the slots matters.
    Sheetserver *m_server = nullptr;
};

void TestSheetserver::initTestCase()
{
    // Must come before the Sheetserver is built, so its window registers under this run's
    // namespace.
    useOwnIpcNamespace();
    const QString programDir = QCoreApplication::applicationDirPath();
    // Both files go next to the executable before the server starts. conf.json's DPI 200 and
    // BitDepth 24 are the values setScanConfig later expects as fallbacks.
    QFile velmo(programDir + QStringLiteral("/velmo.cfg"));
    QVERIFY(velmo.open(QIODevice::WriteOnly));
    velmo.write(R"({"VersionLeave":1,"threshold":{"top":1,"mid":2,"down":3}})");
    velmo.close();
    QVERIFY(QDir(programDir).mkpath(QStringLiteral("conf")));
    QFile conf(programDir + QStringLiteral("/conf/conf.json"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(R"({"data":{"ServiceUri":"http://127.0.0.1:1/from-conf","DPI":"200","BitDepth":"24"}})");
    conf.close();

    QVERIFY(m_dir.isValid());
    // The working folder changes before the server is built, so the database and the logs land in
    // the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));

    m_server = new Sheetserver;
    // send() finds the server by its window title, so a native window has to exist even though the
    // server stays hidden.
    QVERIFY(m_server->nativeWindow());
    QVERIFY(WindowMessenger::find(WindowProtocol::serverTitle()));
    QVERIFY(!m_server->isVisible());
    QVERIFY(GlobalData::g_db().isOpen());

    // The cases here check the dispatcher's own writes; the batching thread,
    // tested on its own, would end their runs meanwhile.
    QVERIFY(JVUploadStuInfo::Instance()->isRunning());
    // wait returns false if the thread hasn't ended within 10 s, which fails the setup.
    JVUploadStuInfo::Instance()->requestInterruption();
    QVERIFY(JVUploadStuInfo::Instance()->wait(10000));
}

void TestSheetserver::init()
{
    // Only these two tables are emptied; ExamInfo, answers, counters and parameters carry over
    // between cases.
    exec(QStringLiteral("delete from ScanInfo"));
    exec(QStringLiteral("delete from ScanInfoError"));
}

void TestSheetserver::cleanupTestCase()
{
    delete m_server;
    // The runtime folder belongs to this run's own namespace, so removing it leaves other runs
    // alone.
    QDir(RuntimeDir::path()).removeRecursively();
}

// Collects the fifteen values a scan-parameter payload can set, keyed by their JSON names, so a
// parse's effect is compared as one map.
QVariantMap TestSheetserver::scanContext() const
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return {
        {QStringLiteral("ExamId"), context.examId},
        {QStringLiteral("SchoolId"), context.schoolId},
        {QStringLiteral("SheetId"), context.sheetId},
        {QStringLiteral("SubjectId"), context.subjectId},
        {QStringLiteral("UserId"), GlobalData::loginUser().account},
        {QStringLiteral("ZadeVudiName"), m_server->zadeVudiName()},
        {QStringLiteral("ScanImagePath"), m_server->scanImagePath()},
        {QStringLiteral("Type"), GlobalData::g_iFirstCheck.load()},
        {QStringLiteral("SessionKey"), GlobalData::sessionKey()},
        {QStringLiteral("SessionValue"), GlobalData::sessionVal()},
        {QStringLiteral("PageNum"), GlobalData::g_iPageNum.load()},
        {QStringLiteral("PageType"), GlobalData::g_iPageType.load()},
        {QStringLiteral("answerSheetType"), GlobalData::g_iAnswerSheetType.load()},
        {QStringLiteral("isReadRed"), GlobalData::g_bReadRed.load()},
        {QStringLiteral("Sheets"), GlobalData::g_iSheetCount.load()},
    };
}

void TestSheetserver::parseScanParam_data()
{
    QTest::addColumn<QByteArray>("json");
    // "changes" lists only the keys a payload should alter; every other key must keep its baseline
    // value.
    QTest::addColumn<QVariantMap>("changes");

    QTest::newRow("every key") << QByteArray(
        R"({"ExamId":"e1","SchoolId":"h1","SheetId":"c1","SubjectId":"s1","UserId":"u1","ZadeVudiName":"扫描仪",)"
        R"("ScanImagePath":"/img1","Type":0,"SessionKey":"k1","SessionValue":"v1","PageNum":4,"PageType":3,)"
        R"("answerSheetType":4,"isReadRed":true,"Sheets":2})")
                               << QVariantMap{{"ExamId", "e1"}, {"SchoolId", "h1"}, {"SheetId", "c1"},
                                              {"SubjectId", "s1"}, {"UserId", "u1"},
                                              {"ZadeVudiName", QStringLiteral("扫描仪")},
                                              {"ScanImagePath", "/img1"}, {"Type", 0}, {"SessionKey", "k1"},
                                              {"SessionValue", "v1"}, {"PageNum", 4}, {"PageType", 3},
                                              {"answerSheetType", 4}, {"isReadRed", true}, {"Sheets", 2}};
    QTest::newRow("whole number written as fraction") << QByteArray(R"({"Sheets":2.0,"PageType":-1})")
                                                      << QVariantMap{{"Sheets", 2}, {"PageType", -1}};
    QTest::newRow("fraction reads 0") << QByteArray(R"({"Type":1.5})") << QVariantMap{{"Type", 0}};
    // 1e10 is beyond int, so PageNum reads 0, as a fraction would.
    QTest::newRow("beyond int reads 0") << QByteArray(R"({"PageNum":1e10})") << QVariantMap{{"PageNum", 0}};
    // Wrong JSON types, null and arrays included, change nothing: "1" is not Type and 1 is not
    // isReadRed.
    QTest::newRow("wrong types skipped")
        << QByteArray(R"({"ExamId":5,"Type":"1","isReadRed":1,"Sheets":"2","SessionKey":null,"UserId":[]})")
        << QVariantMap{};
    // Session key and value are taken one by one, so SessionKey keeps its baseline.
    QTest::newRow("one of the session pair") << QByteArray(R"({"SessionValue":"v2"})")
                                             << QVariantMap{{"SessionValue", "v2"}};
    // Keys are matched with their case, so "examid" does not set ExamId.
    QTest::newRow("other keys ignored") << QByteArray(R"({"examid":"x","Foo":1})") << QVariantMap{};
    QTest::newRow("broken JSON") << QByteArray(R"({"ExamId":"x","Type":0)") << QVariantMap{};
    QTest::newRow("array") << QByteArray(R"([{"ExamId":"x"}])") << QVariantMap{};
    QTest::newRow("empty") << QByteArray() << QVariantMap{};
}

void TestSheetserver::parseScanParam()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariantMap, changes);

    m_server->ParseScanParam(QString::fromUtf8(kBaseline));
    QVariantMap expected = scanContext();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // Catches a mistyped key in a data row, which would otherwise be added to the map and fail
        // the compare with an unclear diff.
        QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
        expected[it.key()] = it.value();
    }
    m_server->ParseScanParam(QString::fromUtf8(json));
    QCOMPARE(scanContext(), expected);
}

void TestSheetserver::startScanReadsShowScanDrive()
{
    // Message 0 reads config.ini from the program folder on every scan start.
    const QString ini = QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    QFile::remove(ini);
    const QByteArray params = R"({"ExamId":"E0","ZadeVudiName":"scanner0","Type":0})";

    // With no config.ini, message 0 keeps the earlier value while still applying Type 0.
    GlobalData::setShowScanDrive(QStringLiteral("kept"));
    QVERIFY(send(0, params));
    QCOMPARE(GlobalData::showScanDrive(), QStringLiteral("kept"));
    QCOMPARE(GlobalData::g_iFirstCheck.load(), 0);

    {
        // QSettings writes its file when it is destroyed, so the block scope flushes it before the
        // next send.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("isShowScanDrive"), QStringLiteral("false"));
    }
    QVERIFY(send(0, params));
    QCOMPARE(GlobalData::showScanDrive(), QStringLiteral("false"));

    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.remove(QStringLiteral("isShowScanDrive"));
        settings.setValue(QStringLiteral("PackageUrl"), QStringLiteral("http://127.0.0.1/p.zip"));
    }
    // The file now exists without the key, so the value becomes empty, unlike the no-file case,
    // which kept it.
    QVERIFY(send(0, params));
    QCOMPARE(GlobalData::showScanDrive(), QString());
    // Checks that the file was there and leaves none for later cases.
    QVERIFY(QFile::remove(ini));
}

void TestSheetserver::setScanConfig()
{
    // conf.json is read again first, then the web API's configuration wins.
    const QByteArray reply = R"({"code":0,"msg":"success","data":{"ServiceUri":"http://127.0.0.1:2/api","DPI":"300"}})";
    // Message 16 carries the configuration reply; it has no BitDepth, so 24 comes from conf.json.
    QVERIFY(send(16, reply));
    RWZadeVudiConf *conf = RWZadeVudiConf::instance();
    QCOMPARE(conf->getDPI(), 300);
    QCOMPARE(conf->getBitDepth(), 24);
    QCOMPARE(conf->getServiceUri(), QStringLiteral("http://127.0.0.1:2/api"));
    // The ServiceUri gains one trailing slash; the next reply already ends in "/" and keeps a
    // single one.
    QCOMPARE(GlobalData::baseUrl(), QStringLiteral("http://127.0.0.1:2/api/"));

    const QByteArray second = R"({"code":0,"data":{"ServiceUri":"http://127.0.0.1:3/scan/"}})";
    QVERIFY(send(16, second));
    QCOMPARE(GlobalData::baseUrl(), QStringLiteral("http://127.0.0.1:3/scan/"));
    // The second reply has no DPI and conf.json is read first, so DPI goes back to 200 instead of
    // keeping 300.
    QCOMPARE(conf->getDPI(), 200);
}

void TestSheetserver::setRightAnswer()
{
    // Message 10 sets the exam and subject that message 20 files its answers under.
    QVERIFY(send(10, uploadParams()));
    QFile reply(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/getSheetScore.json"));
    QVERIFY(reply.open(QIODevice::ReadOnly));
    QVERIFY(send(20, reply.readAll()));
    RWScoreUtil &scores = subjectInfo().scoreUtil;
    QVERIFY(!scores.answers().isEmpty());
    QCOMPARE(scores.getRightAnswer(6, QStringLiteral("0")).score, 4.0f);
    QCOMPARE(scores.getRightAnswer(6, QStringLiteral("0")).val, 3);

    const QByteArray single = R"({"code":0,"data":[{"ix":1,"num":1,"blockIndex":0,"score":5,"type":"SingleChoice","val":2}]})";
    // A second answer reply replaces the whole set rather than adding to it, so one answer is
    // left.
    QVERIFY(send(20, single));
    QCOMPARE(scores.answers().size(), 1);
    QCOMPARE(scores.getRightAnswer(1, QStringLiteral("0")).score, 5.0f);
}

void TestSheetserver::standardAnswersOutlastTheScanStart()
{
    // The console's order: 10 names the subject, 20 brings its answers, 0
    // starts the scan with the card on file; the recognition thread then
    // scores against the answers filed under that subject.
    exec(QStringLiteral("delete from ExamInfo"));
    // ExamInfo links E1/S1 to the answer card file that message 0 loads; init doesn't clear this
    // table, so the case clears it itself before and after.
    exec(QStringLiteral("insert into ExamInfo(ExamId, SubJectid, AnswerCardPath) values('E1', 'S1', '"
                        SHEET_FIXTURE_DIR "/answercard.json')"));
    QVERIFY(send(10, uploadParams()));
    QFile reply(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/getSheetScore.json"));
    QVERIFY(reply.open(QIODevice::ReadOnly));
    QVERIFY(send(20, reply.readAll()));
    QVERIFY(send(0, R"({"ExamId":"E1","SchoolId":"H1","SubjectId":"S1","ZadeVudiName":"scanner0","Type":1})"));
    QVERIFY(!JVDealScanResult::Instance()->AnswerCard().isEmpty());

    double score = 0;
    double missing = 0;
    // Reads the scores on another thread, as recognition would, to show the answers loaded on the
    // GUI thread are reachable there.
    std::thread recognition([&] {
        score = subjectInfo().scoreUtil.getScore(6, QStringLiteral("0"));
        missing = subjectInfo().scoreUtil.getScore(999, QStringLiteral("0"));
    });
    recognition.join();
    QCOMPARE(score, 4.0);
    // A question with no filed answer scores -1.
    QCOMPARE(missing, -1.0);
    exec(QStringLiteral("delete from ExamInfo"));
}

void TestSheetserver::uploadStuInfo()
{
    // Sets scanner name, image path and exam E0; message 1 later must keep the first two and
    // replace the exam.
    const QByteArray initZaror = R"({"ZadeVudiName":"scanner10","ScanImagePath":"/img10","ExamId":"E0"})";
    QVERIFY(send(10, initZaror));
    insertPage(QStringLiteral("a"), 0, 4, 0);                        // back to 3, counted
    insertPage(QStringLiteral("b"), 0, 4, 4);                        // back to 3, counted (absent)
    insertPage(QStringLiteral("c"), 0, 1, 0);                        // counted
    insertPage(QStringLiteral("d"), 0, 5, 0);                        // uploaded already
    insertPage(QStringLiteral("e"), 0, 3, 6);                        // objective exception
    insertPage(QStringLiteral("f"), 0, 2, 1);                        // unacceptable image
    insertPage(QStringLiteral("a"), 0, 4, 0, 0, QStringLiteral("E2")); // another exam
    {
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        GlobalData::g_stuInfoBatchList.append(StuInfoBatch{QStringLiteral("single"), {}});
    }
    // Counters and a pending batch are preset so the run's resets show: the batch list empties,
    // the comparison count goes to 0 and the flag to 1.
    GlobalData::g_iUploadStuInfoNumComp = 7;
    GlobalData::g_iUploadFlag = 0;

    QVERIFY(send(1, uploadParams()));

    // Only E1 rows are moved; the same Stusysid under E2 keeps state 4.
    const QMap<QString, int> states = statesBySysId();
    QCOMPARE(states.value(QStringLiteral("a/E1/0")), 3);
    QCOMPARE(states.value(QStringLiteral("b/E1/0")), 3);
    QCOMPARE(states.value(QStringLiteral("c/E1/0")), 1);
    QCOMPARE(states.value(QStringLiteral("d/E1/0")), 5);
    QCOMPARE(states.value(QStringLiteral("a/E2/0")), 4);
    // Three counted rows: a, b and c.
    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 3);
    QCOMPARE(GlobalData::g_iUploadStuInfoNumComp.load(), 0);
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 1);
    {
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        QVERIFY(GlobalData::g_stuInfoBatchList.isEmpty());
    }
    // Message 1 carries no scanner name: the one of message 10 stays.
    QCOMPARE(m_server->zadeVudiName(), QStringLiteral("scanner10"));
    // Message 1's payload replaces E0 from message 10 with E1.
    QCOMPARE(GlobalData::examId(), QStringLiteral("E1"));
    // Every transaction the run opened has been closed.
    QCOMPARE(DbConnection::transactionDepth(), 0);
    QVERIFY(!m_server->uploadFailed());
}

void TestSheetserver::uploadSheetsStuInfo()
{
    // Five qualifying page rows of three students: two with both pages, one
    // with one.
    insertPage(QStringLiteral("s1"), 1, 3, 0);
    insertPage(QStringLiteral("s1"), 2, 4, 0);
    insertPage(QStringLiteral("s2"), 1, 1, 0);
    insertPage(QStringLiteral("s2"), 2, 3, 0);
    insertPage(QStringLiteral("s3"), 1, 3, 0);
    insertPage(QStringLiteral("s3"), 2, 3, 8);  // missing page
    insertPage(QStringLiteral("s4"), 1, 3, 0, 1); // absent
    insertPage(QStringLiteral("s4"), 2, 3, 0);
    insertPage(QStringLiteral("s5"), 1, 5, 0);  // uploaded
    insertPage(QStringLiteral("s6"), 1, 3, 0);  // open optional-question exception
    insertPage(QStringLiteral("s6"), 2, 3, 0);
    exec(QStringLiteral("insert into ScanInfoError(guid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode) "
                        "values('g6', 's6', 'E1', 'S1', 'H1', 1, 9)"));
    exec(QStringLiteral("insert into ScanInfoError(guid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode) "
                        "values('g2', 's2', 'E1', 'S1', 'H1', 2, 9)"));
    GlobalData::g_iUploadFlag = 0;

    // The expected 3 are s1, s2 and s3. s4 is absent, s5 uploaded and s6 has an open exception,
    // while s2's error row in state 2 doesn't keep it out.
    QVERIFY(send(18, uploadParams()));

    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 3);
    // s1's page in state 4 is set back to 3, as message 1 does.
    QCOMPARE(statesBySysId().value(QStringLiteral("s1/E1/2")), 3);
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 1);
    QCOMPARE(DbConnection::transactionDepth(), 0);
}

void TestSheetserver::failedStatementsLeaveNoTransaction()
{
    insertPage(QStringLiteral("a"), 0, 4, 0);
    insertPage(QStringLiteral("b"), 0, 3, 0);

    // The update fails: it is rolled back, the count still runs.
    exec(QStringLiteral("create trigger refuse before update on ScanInfo begin select raise(abort, 'refused'); end"));
    // 42 can only be replaced if a count actually ran.
    GlobalData::g_iUploadStuInfoNum = 42;
    QVERIFY(send(1, uploadParams()));
    QCOMPARE(DbConnection::transactionDepth(), 0);
    QCOMPARE(statesBySysId().value(QStringLiteral("a/E1/0")), 4);
    // 2 counts rows a and b, with a still in state 4.
    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 2);
    exec(QStringLiteral("drop trigger refuse"));

    // Both statements fail: the count keeps its value.
    exec(QStringLiteral("alter table ScanInfo rename to ScanInfoAway"));
    for (int number : {1, 18}) {
        GlobalData::g_iUploadStuInfoNum = 42;
        QVERIFY(send(number, uploadParams()));
        QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 42);
        QCOMPARE(DbConnection::transactionDepth(), 0);
    }
    exec(QStringLiteral("alter table ScanInfoAway rename to ScanInfo"));

    // The connection takes the next run as if nothing had happened.
    QVERIFY(send(1, uploadParams()));
    QCOMPARE(statesBySysId().value(QStringLiteral("a/E1/0")), 3);
    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 2);
}

// Adds the configuration, base URL, drive setting, upload counters, answer count, pending batches
// and every ScanInfo state to the scan parameters, so one comparison shows any change a message
// could make.
QVariantMap TestSheetserver::wholeState() const
{
    QVariantMap state = scanContext();
    const RWZadeVudiConf::Values conf = RWZadeVudiConf::instance()->values();
    state.insert(QStringLiteral("conf.DPI"), conf.DPI);
    state.insert(QStringLiteral("conf.ServiceUri"), conf.ServiceUri);
    state.insert(QStringLiteral("baseUrl"), GlobalData::baseUrl());
    state.insert(QStringLiteral("showScanDrive"), GlobalData::showScanDrive());
    state.insert(QStringLiteral("uploadFlag"), GlobalData::g_iUploadFlag.load());
    state.insert(QStringLiteral("uploadNum"), GlobalData::g_iUploadStuInfoNum.load());
    state.insert(QStringLiteral("uploadNumComp"), GlobalData::g_iUploadStuInfoNumComp.load());
    state.insert(QStringLiteral("answers"), subjectInfo().scoreUtil.answers().size());
    {
        // The batch list is shared under this mutex, so it is read with the lock held.
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        state.insert(QStringLiteral("batches"), GlobalData::g_stuInfoBatchList.size());
    }
    const QMap<QString, int> rows = statesBySysId();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        state.insert(QStringLiteral("row ") + it.key(), it.value());
    return state;
}

// Numbers the dispatcher has no case for must leave all state as it was, whatever the payload.
void TestSheetserver::numbersWithoutCaseChangeNothing()
{
    insertPage(QStringLiteral("a"), 0, 4, 0);
    m_server->ParseScanParam(QString::fromUtf8(kBaseline));
    {
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        GlobalData::g_stuInfoBatchList.append(StuInfoBatch{QStringLiteral("single"), {}});
    }
    GlobalData::g_iUploadFlag = 0;
    GlobalData::g_iUploadStuInfoNum = 9;
    const QVariantMap before = wholeState();

    // Each payload has the shape a handled number accepts (upload run, configuration, answers)
    // plus 252 zero bytes, so a number acting on one by mistake would change the state.
    const QList<QByteArray> payloads = {
        uploadParams("E9"),
        R"({"code":0,"data":{"ServiceUri":"http://127.0.0.1:4/x","DPI":"400"}})",
        R"({"code":0,"data":[{"ix":1,"num":1,"blockIndex":0,"score":9,"type":"SingleChoice","val":1}]})",
        QByteArray(252, '\0'),
    };
    // Every number gets every payload, 14 × 4 = 56 sends.
    for (int number : {3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 22, 100, -1, -2}) {
        for (const QByteArray &payload : payloads)
            QVERIFY(send(number, payload));
    }
    QCOMPARE(wholeState(), before);
    // Drops the batch added above so it doesn't reach later cases.
    auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
    GlobalData::g_stuInfoBatchList.clear();
}

void TestSheetserver::sendMessage()
{
    // No console: the message is lost with an Error line, and still "OK".
    m_server->JVSendMessage(WindowProtocol::ToConsole::ScanComplete, QString());
    // ScanComplete appears in the log as Type:4.
    const QString log = allLogText();
    QVERIFY(log.contains(QStringLiteral("[Error]\t[Sheetserver::JVSendMessage]:尝试向客户端发送消息时，未找到窗口 hDuzeviduzWnd is Null")));
    QVERIFY(log.contains(QStringLiteral("[Debug]\t[Sheetserver::JVSendMessage]:JVSendMessage: Type:4\n")));
    QVERIFY(log.contains(QStringLiteral("[Info]\t[Sheetserver::JVSendMessage]:JVSendMessage: Type:4OK\n")));

    struct Received
    {
        int number;
        QByteArray data;
        bool onGuiThread;
    };
    QList<Received> received;
    // This receiver plays the console under its title; the dispatch records each message and
    // whether it came in on the GUI thread.
    WindowReceiver console;
    console.setDispatch([&](const QByteArray &type, void *message, long *) {
        // Other native event types are passed on by returning false.
        if (type != WindowMessage::eventType())
            return false;
        const auto *msg = static_cast<const WindowMessage *>(message);
        received.append({msg->number, msg->data, QThread::currentThread() == qApp->thread()});
        return true;
    });
    QVERIFY(console.listen(WindowProtocol::consoleTitle()));

    m_server->JVSendMessage(WindowProtocol::ToConsole::ShowErrorMsg, QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));
    // Delivery is synchronous: the message is recorded before JVSendMessage returns. ShowErrorMsg
    // goes out as number -1 with the text in UTF-8.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).number, -1);
    QCOMPARE(QString::fromUtf8(received.at(0).data), QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));

    // From a worker: the worker waits until the console's thread has handled it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m_server->JVSendMessage(WindowProtocol::ToConsole::ScanItemComplete, QStringLiteral(R"({"Sysid":"a"})"));
        done = true;
    });
    // QTRY_VERIFY keeps processing events while it polls, so the receiver on this thread can take
    // the worker's message and let the worker finish.
    QTRY_VERIFY(done.load());
    worker.join();
    QCOMPARE(received.size(), 2);
    // ScanItemComplete goes out as number 12.
    QCOMPARE(received.at(1).number, 12);
    const QByteArray sent = R"({"Sysid":"a"})";
    QCOMPARE(received.at(1).data, sent);
    // Handled on the GUI thread even though a worker sent it.
    QVERIFY(received.at(1).onGuiThread);
}

void TestSheetserver::chageSysIdRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<QString>("sysId");
    QTest::addColumn<int>("page");

    QTest::newRow("all keys") << QByteArray(R"({"ErrorType":7,"ScanImagePath":"/a.png","StuSysId":"1001","Sheets":2})")
                              << 7 << "/a.png" << "1001" << 2;
    // A Sheets value given as text leaves the page at 0, while the other keys still parse.
    QTest::newRow("Sheets as text") << QByteArray(R"({"ErrorType":3,"StuSysId":"1001","Sheets":"2"})") << 3 << ""
                                    << "1001" << 0;
    // Each key of the wrong JSON type falls back to 0 or an empty string.
    QTest::newRow("wrong types") << QByteArray(R"({"ErrorType":"3","ScanImagePath":1,"StuSysId":1001})") << 0 << ""
                                 << "" << 0;
    QTest::newRow("not JSON") << QByteArray("ErrorType=3") << 0 << "" << "" << 0;
}

void TestSheetserver::chageSysIdRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(int, errorCode);
    QFETCH(QString, imagePath);
    QFETCH(QString, sysId);
    QFETCH(int, page);
    const ScanErrorInfo record = Sheetserver::chageSysIdRecord(QString::fromUtf8(json));
    QCOMPARE(record.errorCode, errorCode);
    QCOMPARE(record.Imagepath, imagePath);
    QCOMPARE(record.Stusysid, sysId);
    QCOMPARE(record.Page, page);
    // Even without ScanImagePath the path is an empty string, never a null one.
    QVERIFY(!record.Imagepath.isNull());
}

void TestSheetserver::crashDumpName()
{
    // Hours, minutes and seconds take two digits and milliseconds three, so 9:05:07.004 becomes
    // 09-05-07-004.
    QCOMPARE(CrashHandler::dumpFileName(QTime(9, 5, 7, 4)), QStringLiteral("Divav-09-05-07-004.bmp"));
    QCOMPARE(CrashHandler::dumpFileName(QTime(14, 3, 27, 51)), QStringLiteral("Divav-14-03-27-051.bmp"));
}

void TestSheetserver::noSessionValueInLogs()
{
    // Messages 1 and 10 went through the dispatcher above with this pair.
    const QString log = allLogText();
    // Shows the two messages were logged at all, so the session pair's absence comes from masking,
    // not from missing lines.
    QVERIFY(log.contains(QStringLiteral("nativeEvent UploadStuInfo:")));
    QVERIFY(log.contains(QStringLiteral("nativeEvent InitZaror:")));
    QVERIFY(!log.contains(QLatin1String(kSessionKey)));
    QVERIFY(!log.contains(QLatin1String(kSessionValue)));
}

// Every received number is logged at one place, unknown ones included,
// with its payload masked, capped and control bytes shown as ".".
void TestSheetserver::everyMessageLoggedMasked()
{
    // 47 bytes of JSON plus 3000 'x' make 3047 bytes; the log keeps the masked start and then
    // "...(3047 bytes)".
    QVERIFY(send(21, QByteArray(R"({"SessionKey":"k-secret","password":"p-secret"})") + QByteArray(3000, 'x')));
    // Four zero bytes are shown as four dots.
    QVERIFY(send(22, QByteArray(4, '\0')));
    const QString log = allLogText();
    // The values of SessionKey and password are replaced by six asterisks each.
    QVERIFY(log.contains(QStringLiteral(
        R"([Sheetserver::nativeEvent]:nativeEvent Type:21 strMessage:{"SessionKey":"******","password":"******"}xxx)")));
    QVERIFY(log.contains(QStringLiteral("x...(3047 bytes)\n")));
    QVERIFY(!log.contains(QStringLiteral("secret")));
    QVERIFY(log.contains(QStringLiteral("[Sheetserver::nativeEvent]:nativeEvent Type:22 strMessage:....\n")));
}

QTEST_MAIN(TestSheetserver)
#include "tst_sheetserver.moc"
