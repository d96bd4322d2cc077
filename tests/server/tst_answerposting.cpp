// The main object in this process posting answer batches to the exam-service
// stand-in: message 1 starts the run, the batching thread hands over the
// batches, a peer window on a thread of its own plays the console. Rows come
// from a database of the data fixture. The test executable has a program
// folder of its own (velmo.cfg) and works in a temporary folder.
#include "DataFixture.h"
#include "ExamServiceStandIn.h"
#include "PeerWindow.h"
#include "RuntimeDir.h"
#include "ServerGlobalData.h"
#include "Sheetserver.h"
#include "TestCertificates.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "TlsFront.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "auto_lock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

using namespace DataFixture;

namespace {

// The path of every post ends in one of these two methods; postedRequest_data pairs
// answerSheetType 1 with kUpload and 4 with kUploadAndScore.
const QString kUpload = QStringLiteral("uploadStudentAnswer");
const QString kUploadAndScore = QStringLiteral("uploadStudentAnswerAndScore");
// The start message carries this key and value, and postedRequest expects them back as the
// sessionKey and sessionVal headers of the post.
const QString kSessionKey = QStringLiteral("sk-42AQ");
const QString kSessionValue = QStringLiteral("sv-17ZT9");
// This is the console text when a post fails. No "8:" or "5:" follows it in the cases below, so
// the run ends on this message alone.
const QString kNetworkError = QStringLiteral("-1:网络错误，请检查网络或联系管理员。");
const QString kPartlyFailed = QStringLiteral("-1:上传结束，部分学生因数据不完整而上传失败！");
// Progress goes to the console under number 6, in thousandths of the run. One batch holding every
// student reaches 1000 at once, and then 8 and 5 arrive with empty text.
const QStringList kAccepted{"6:1000", "8:", "5:"};

// Only answerSheetType changes between runs. Sheets stays 1 here, and startSheetsRun overrides it.
QByteArray uploadParams(int answerSheetType = 1)
{
    const QJsonObject params{{"ExamId", kExam},           {"SchoolId", kSchool},         {"SheetId", "SH1"},
                             {"SubjectId", kSubject},     {"SessionKey", kSessionKey},   {"SessionValue", kSessionValue},
                             {"answerSheetType", answerSheetType}, {"Sheets", 1},       {"PageType", 1},
                             {"PageNum", 2},              {"isReadRed", false}};
    return QJsonDocument(params).toJson();
}

// The result is whatever WindowMessenger::send reports. A true result says the message went out,
// not that the run succeeded.
bool startRun(int answerSheetType = 1)
{
    return WindowMessenger::send(WindowProtocol::serverTitle(), WindowProtocol::ToServer::UploadStuInfo, 0,
                                 uploadParams(answerSheetType));
}

// Message 18 for two sheets per student.
bool startSheetsRun()
{
    // The body goes through uploadParams and back, so message 18 differs from a plain run only in
    // Sheets and the message number.
    QJsonObject params = QJsonDocument::fromJson(uploadParams()).object();
    params.insert(QStringLiteral("Sheets"), 2);
    return WindowMessenger::send(WindowProtocol::serverTitle(), WindowProtocol::ToServer::UploadSheetsStuInfo, 0,
                                 QJsonDocument(params).toJson());
}

// Students "s1".."s<count>" ready for the upload, with the numbers
// 1001.. as their student ids.
bool addNumbered(int count)
{
    // Each student gets one ready page and one StuInfo row. For i = 3 that is Stusysid "s3" with
    // stuId "1003". The loop stops at the first failed insert and keeps the rows added before it.
    for (int i = 1; i <= count; ++i) {
        Page page = readyPage(QStringLiteral("s%1").arg(i));
        page.stuId = QString::number(1000 + i);
        Student student;
        student.stuId = page.stuId;
        if (!addPage(page) || !addStudent(student))
            return false;
    }
    return true;
}

// States come back in order s1..s<count>, so they compare position by position with the expected
// lists.
QList<int> statesOf(int count)
{
    QList<int> states;
    for (int i = 1; i <= count; ++i)
        states << stateOf(QStringLiteral("s%1").arg(i));
    return states;
}

// The size is read under the same mutex the server's batching uses, and auto_lock releases it at
// the end of scope.
int pendingEntries()
{
    auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
    return GlobalData::g_stuInfoBatchList.size();
}

QJsonObject reply(const QJsonValue &body)
{
    return {{"body", body}};
}

// The result is a code 888 body whose msg is the refusal inside brackets. For example,
// refusing(R"({\"errCode\":3,\"studentId\":1002})") gives a msg that reads as a one-element array.
QString refusing(const QString &refused)
{
    return QStringLiteral(R"({"code":888,"msg":"[%1]"})").arg(refused);
}

} // namespace

class TestAnswerPosting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void runOfTwoHundredFiftyStudents();
    void postedRequest_data();
    void postedRequest();
    void replies_data();
    void replies();
    void refusedRequestFailsLikeNetworkError();
    void failedRowUpdateIsPostedAgainNextRun();
    void runAndSlotDuringAHeldPost();
    void severalSheetsMoveThePagesOfTheBatch();
    void studentLeftOutIsUploadedByALaterRun();
    void postOverTls_data();
    void postOverTls();

private:
    // The console's messages since the case began, "number:text".
    QStringList messages() const;
    // The StudyIDs of the ledger, sorted; its repeats.
    QStringList ledgerIds();
    // The ledger's repeats count is read with a default of -1, so a missing or non-numeric value
    // fails any comparison with 0 or 3.
    int ledgerRepeats();
    void verifyRunOver();

    // This becomes the current folder for the whole test case, so relative paths such as "log"
    // land inside it.
    QTemporaryDir m_dir;
    ExamServiceStandIn m_service;
    TestCertificates m_certificates;
    // The console and the server are created in initTestCase and deleted in cleanupTestCase, with
    // the server deleted first.
    PeerWindow *m_console = nullptr;
    Sheetserver *m_server = nullptr;
    // This is the index of the first console frame that belongs to the current run. init sets it,
    // and it is set again before a second run inside one case.
    int m_firstFrame = 0;
};

// The configuration is written into the program folder before the Sheetserver exists.
// mkpath("log") runs after setCurrent, so the log folder is created in the temporary folder.
void TestAnswerPosting::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    const QDir program(QCoreApplication::applicationDirPath());
    QVERIFY(TestFiles::write(program.filePath(QStringLiteral("velmo.cfg")), "{}"));
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));

    QVERIFY(m_service.start());
    QVERIFY(m_certificates.isValid());
    QVERIFY(m_certificates.trustOnlyTheTestAuthority());
    m_console = new PeerWindow(WindowProtocol::consoleTitle());
    QVERIFY2(m_console->isListening(), qPrintable(m_console->errorString()));
    m_server = new Sheetserver;
    QVERIFY(m_server->nativeWindow());
    GlobalData::setBaseUrl(m_service.baseUrl());
}

// The wait for an idle server with the upload flag at 0 comes first, so rows are deleted only
// after the previous case's run has finished. The post time-out is reset because replies may
// shorten it, and the upload count of 100 is what splits 250 students into batches of 100, 100 and
// 50.
void TestAnswerPosting::init()
{
    QTRY_VERIFY(m_server->postIdle() && GlobalData::g_iUploadFlag == 0);
    QVERIFY(run(QStringLiteral("delete from ScanInfo")));
    QVERIFY(run(QStringLiteral("delete from StuInfo")));
    QVERIFY(m_service.reset());
    m_server->setPostTimeout(Sheetserver::kPostTimeoutMs);
    setUploadDataCount(QStringLiteral("100"));
    m_firstFrame = m_console->frames().size();
}

void TestAnswerPosting::cleanupTestCase()
{
    delete m_server;
    delete m_console;
    QDir(RuntimeDir::path()).removeRecursively();
}

// Each text has the form "number:text", for example "6:400" or "5:". Frames before m_firstFrame
// are skipped.
QStringList TestAnswerPosting::messages() const
{
    QStringList texts;
    const QList<PeerWindow::Frame> frames = m_console->frames();
    for (int i = m_firstFrame; i < frames.size(); ++i)
        texts << QStringLiteral("%1:%2").arg(frames.at(i).number).arg(QString::fromUtf8(frames.at(i).data));
    return texts;
}

QStringList TestAnswerPosting::ledgerIds()
{
    QStringList ids;
    for (const QJsonValue &student : m_service.ledger().value(QStringLiteral("students")).toArray())
        ids << student[QStringLiteral("StudyID")].toString();
    ids.sort();
    return ids;
}

int TestAnswerPosting::ledgerRepeats()
{
    return m_service.ledger().value(QStringLiteral("repeats")).toInt(-1);
}

// A finished run has the flag at 0, no batch list entries, no posting flag and an idle post.
// uploadFailed must also be false after runs that ended in kNetworkError, so that flag does not
// outlast the run.
void TestAnswerPosting::verifyRunOver()
{
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 0);
    QCOMPARE(pendingEntries(), 0);
    QVERIFY(!GlobalData::g_bPostingStuInfo);
    QVERIFY(m_server->postIdle());
    QVERIFY(!m_server->uploadFailed());
}

// 250 students in batches of 100 give progress 100/250 = 400, then 200/250 = 800, then 1000. That
// makes three posts with AnswerList sizes 100, 100 and 50, and each student appears once in the
// ledger.
void TestAnswerPosting::runOfTwoHundredFiftyStudents()
{
    QVERIFY(addReadyStudents(250));
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), (QStringList{"6:400", "6:800", "6:1000", "8:", "5:"}), 30000);
    verifyRunOver();
    QCOMPARE(rowsAt(5), 250);

    QList<int> sizes;
    for (const QJsonValue &request : m_service.requestsFor(kUpload))
        sizes << QJsonDocument::fromJson(request[QStringLiteral("body")].toString().toUtf8())
                     .object()
                     .value(QStringLiteral("AnswerList"))
                     .toArray()
                     .size();
    QCOMPARE(sizes, (QList<int>{100, 100, 50}));
    QCOMPARE(ledgerIds().size(), 250);
    QCOMPARE(ledgerRepeats(), 0);
}

// answerSheetType decides which service method the server posts to.
void TestAnswerPosting::postedRequest_data()
{
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QString>("method");
    QTest::newRow("marked by the engine") << 1 << kUpload;
    QTest::newRow("hand marking") << 4 << kUploadAndScore;
}

void TestAnswerPosting::postedRequest()
{
    QFETCH(int, answerSheetType);
    QFETCH(QString, method);

    QVERIFY(addNumbered(1));
    // The time is taken before the run starts, so the posted timestamp, in seconds, must fall
    // between it and the moment of the check.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(startRun(answerSheetType));
    QTRY_COMPARE_WITH_TIMEOUT(messages(), kAccepted, 20000);
    QCOMPARE(stateOf(QStringLiteral("s1")), 5);

    const QJsonArray requests = m_service.requests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.at(0).toObject();
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(request.value("path").toString(), QStringLiteral("/exam-scan-webapp/api/scan/") + method);
    QCOMPARE(request.value("refusal").toString(), QString());

    const QByteArray body = request.value("body").toString().toUtf8();
    const QUrlQuery query(request.value("query").toString());
    QCOMPARE(query.queryItems().size(), 2);
    QCOMPARE(query.queryItemValue("nonce"),
             QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    const qint64 timestamp = query.queryItemValue("timestamp").toLongLong();
    QVERIFY(timestamp >= before && timestamp <= QDateTime::currentSecsSinceEpoch());

    const QJsonObject headers = request.value("headers").toObject();
    QCOMPARE(headers.value("sessionKey").toString(), kSessionKey);
    QCOMPARE(headers.value("sessionVal").toString(), kSessionValue);
    QCOMPARE(headers.value("Content-Type").toString(), QStringLiteral("application/json"));

    // The key is renamed inside the AnswerInfo text, nothing else changes.
    const QJsonObject entry = QJsonDocument::fromJson(body).object().value("AnswerList").toArray().at(0).toObject();
    QCOMPARE(entry.value("StudyID").toString(), QStringLiteral("1001"));
    // This guards the next check: the fixture text must hold the old key, or the rename comparison
    // would pass trivially.
    QVERIFY(answerInfo(1, {{13, 7}}).contains("\"blockIndex\""));
    QCOMPARE(entry.value("QuestionInfo").toString(),
             QString::fromUtf8(answerInfo(1, {{13, 7}})).replace("blockIndex", "subIndex"));
    // The check covers the raw body, so no other field may keep the old key either.
    QVERIFY(!body.contains("blockIndex"));
}

void TestAnswerPosting::replies_data()
{
    QTest::addColumn<QJsonArray>("script");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("ledger");

    const QStringList all{"1001", "1002", "1003"};
    const QStringList allButSecond{"1001", "1003"};
    // State 5 means posted. State 3 is the ready state the pages are put back to after a failure.
    const QList<int> posted{5, 5, 5};
    const QList<int> back{3, 3, 3};
    const QStringList refusedEnd{"6:1000", kPartlyFailed, "5:"};

    QTest::newRow("200") << QJsonArray{reply(QJsonObject{{"code", 200}})} << 0 << posted << kAccepted << all;
    // Error code 3 for 1002 puts only s2 back to 3. The console gets kPartlyFailed in place of
    // "8:", and 1002 is missing from the ledger.
    QTest::newRow("888 errCode 3")
        << QJsonArray{reply(refusing(R"({\"errCode\":3,\"studentId\":1002})"))} << 0 << QList<int>{5, 3, 5}
        << refusedEnd << allButSecond;
    QTest::newRow("888 errCode 3, studentId a string")
        << QJsonArray{reply(refusing(R"({\"errCode\":3,\"studentId\":\"1002\"})"))} << 0 << QList<int>{5, 3, 5}
        << refusedEnd << allButSecond;
    // Error codes 8 and 9 leave every row at 5 and the console reports success, although the
    // ledger lacks 1002.
    QTest::newRow("888 errCode 8")
        << QJsonArray{reply(refusing(R"({\"errCode\":8,\"studentId\":1002})"))} << 0 << posted << kAccepted
        << allButSecond;
    QTest::newRow("888 errCode 9, studentId a string")
        << QJsonArray{reply(refusing(R"({\"errCode\":9,\"studentId\":\"1002\"})"))} << 0 << posted << kAccepted
        << allButSecond;
    // The studentId matches no student of the batch, so no row goes back to 3, yet the console
    // still reports a partial failure.
    QTest::newRow("888 refusing a student of no batch")
        << QJsonArray{reply(refusing(R"({\"errCode\":3,\"studentId\":\"1002 or 1=1\"})"))} << 0 << posted
        << refusedEnd << all;

    const QStringList refusals{
        "当前学科已结束阅卷，如需上传数据请重新开始阅卷",
        "上传失败,当前学科已被管理员删除，如需上传请重新新建考试扫描上传",
        "上传失败,当前考试/学科/学校/学生信息为空,请检查考试/学科/学校/学生是否存在",
        "上传失败,扫描上传的答题卡与系统绑定的答题卡题号不一致",
    };
    // Codes 201 to 204 each pick refusals.at(code - 201), so 203 shows the third text. All rows go
    // back to 3 and nothing is accepted.
    for (int code = 201; code <= 204; ++code) {
        QTest::addRow("%d", code) << QJsonArray{reply(QJsonObject{{"code", code}})} << 0 << back
                                  << QStringList{QStringLiteral("-1:") + refusals.at(code - 201)} << QStringList();
    }
    // Inside a 500 reply, errCode 10 has its own console text, while any other errCode, such as 7,
    // falls back to kNetworkError.
    QTest::newRow("errCode 10") << QJsonArray{reply(QJsonObject{{"code", 500}, {"msg", R"({"errCode":10})"}})} << 0
                                << back << QStringList{"-1:上传失败！答题卡结构发生变化，请联系管理员"}
                                << QStringList();
    QTest::newRow("other code") << QJsonArray{reply(QJsonObject{{"code", 500}, {"msg", R"({"errCode":7})"}})} << 0
                                << back << QStringList{kNetworkError} << QStringList();
    // Only a whole number is a code: whatever else "code" holds is a failure, and the rows are posted again.
    const QList<QPair<const char *, QString>> notSuccess{{"code a text", R"({"code":"0"})"},
                                                          {"code null", R"({"code":null})"},
                                                          {"no code", R"({"msg":"ok"})"},
                                                          {"code a fraction", R"({"code":0.5})"},
                                                          {"code 1", R"({"code":1})"}};
    for (const auto &row : notSuccess)
        QTest::newRow(row.first) << QJsonArray{reply(row.second)} << 0 << back << QStringList{kNetworkError}
                                 << QStringList();
    // A body that is not JSON and a dropped connection both end like a network failure.
    QTest::newRow("not JSON") << QJsonArray{reply(QStringLiteral("<html>bad gateway</html>"))} << 0 << back
                              << QStringList{kNetworkError} << QStringList();
    QTest::newRow("drop") << QJsonArray{QJsonObject{{"drop", true}}} << 0 << back << QStringList{kNetworkError}
                          << QStringList();
    // The service took the batch, but its answer came too late.
    QTest::newRow("beyond the time-out") << QJsonArray{QJsonObject{{"delayMs", 2500}}} << 500 << back
                                         << QStringList{kNetworkError} << all;
}

void TestAnswerPosting::replies()
{
    QFETCH(QJsonArray, script);
    QFETCH(int, timeoutMs);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, ledger);

    QVERIFY(addNumbered(3));
    QVERIFY(m_service.setReplies(kUpload, script));
    // Only a positive value overrides the time-out, and init restores the default for the next
    // case.
    if (timeoutMs > 0)
        m_server->setPostTimeout(timeoutMs);
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), expected, 20000);
    verifyRunOver();
    QCOMPARE(statesOf(3), states);
    QCOMPARE(ledgerIds(), ledger);
    // One attempt per batch.
    QCOMPARE(m_service.requestsFor(kUpload).size(), 1);
}

void TestAnswerPosting::refusedRequestFailsLikeNetworkError()
{
    QVERIFY(addNumbered(2));
    QVERIFY(run(QStringLiteral("update ScanInfo set AnswerInfo = 'objects: none' where Stusysid = 's2'")));
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), QStringList{kNetworkError}, 20000);
    verifyRunOver();
    QCOMPARE(statesOf(2), (QList<int>{3, 3}));
    const QJsonArray requests = m_service.requestsFor(kUpload);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0)[QStringLiteral("refusal")].toString(), QStringLiteral("a QuestionInfo is not a JSON text"));
    QVERIFY(ledgerIds().isEmpty());
}

// The trigger blocks the update to State 5, so the rows stay at 4, the state held while a batch is
// posted. The error is logged even though the service accepted all three.
void TestAnswerPosting::failedRowUpdateIsPostedAgainNextRun()
{
    QVERIFY(addNumbered(3));
    QVERIFY(refuse(QStringLiteral("no_upload_mark"), QStringLiteral("update of State on ScanInfo when new.State = 5")));
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), kAccepted, 20000);
    verifyRunOver();
    QCOMPARE(statesOf(3), (QList<int>{4, 4, 4}));
    QTRY_VERIFY(zarorLog().contains("[Error]\t[ServerData::updateBatchRows]:refused by test"));
    QCOMPARE(ledgerIds(), (QStringList{"1001", "1002", "1003"}));

    // Once the trigger is gone, the rows left at 4 are picked up by the next run. The second post
    // makes each of the three ids a repeat, which gives a ledger repeats count of 3.
    QVERIFY(run(QStringLiteral("drop trigger no_upload_mark")));
    m_firstFrame = m_console->frames().size();
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), kAccepted, 20000);
    verifyRunOver();
    QCOMPARE(statesOf(3), (QList<int>{5, 5, 5}));
    QCOMPARE(m_service.requestsFor(kUpload).size(), 2);
    QCOMPARE(ledgerRepeats(), 3);
}

// The 1500 ms delay holds the post open. The 20 ms timer still fires inside the post's nested
// event loop, and held makes the probe act only once.
void TestAnswerPosting::runAndSlotDuringAHeldPost()
{
    QVERIFY(addNumbered(3));
    QVERIFY(m_service.setReplies(kUpload, {QJsonObject{{"delayMs", 1500}}}));

    // Inside the post's nested loop: the slot is called again, the console
    // starts a new run, then resets a row of the batch.
    bool held = false;
    int pendingBefore = -1;
    int pendingAfter = -1;
    bool postingAfter = false;
    bool sent = false;
    QList<int> statesDuring;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        if (held || m_server->postIdle())
            return;
        held = true;
        pendingBefore = pendingEntries();
        // Calling the slot again during the post must not take another batch: the pending count is
        // unchanged and the post is still in flight.
        m_server->OnSendStuInfo(QString(), QStringList());
        pendingAfter = pendingEntries();
        postingAfter = GlobalData::g_bPostingStuInfo && !m_server->postIdle();
        sent = startRun();
        statesDuring = statesOf(3);
        // s3 is reset while its batch is in flight. After the reply s1 and s2 reach 5 while s3
        // keeps -1, even though the ledger holds 1003.
        run(QStringLiteral("update ScanInfo set State = -1 where Stusysid = 's3'"));
    });
    probe.start(20);
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), kAccepted, 20000);
    probe.stop();
    verifyRunOver();

    QVERIFY(held);
    QCOMPARE(pendingAfter, pendingBefore);
    QVERIFY(postingAfter);
    QVERIFY(sent);
    QCOMPARE(statesDuring, (QList<int>{4, 4, 4}));
    // The console's reset is not overwritten by the post's outcome.
    QCOMPARE(statesOf(3), (QList<int>{5, 5, -1}));
    QCOMPARE(m_service.requestsFor(kUpload).size(), 1);
    QCOMPARE(ledgerIds(), (QStringList{"1001", "1002", "1003"}));
    QCOMPARE(ledgerRepeats(), 0);
}

void TestAnswerPosting::severalSheetsMoveThePagesOfTheBatch()
{
    // t2's first page was uploaded before and stays at 5 whatever the post.
    const QList<std::pair<const char *, QList<int>>> students{{"t1", {3, 3}}, {"t2", {5, 3}}, {"t3", {3, 3}}};
    // Each student gets two pages with its own states and stuId 2001 + i, plus one StuInfo row.
    for (int i = 0; i < students.size(); ++i) {
        const QString sysId = QString::fromLatin1(students.at(i).first);
        for (int page = 1; page <= 2; ++page) {
            Page p = readyPage(sysId, page);
            p.state = students.at(i).second.at(page - 1);
            p.stuId = QString::number(2001 + i);
            QVERIFY(addPage(p));
        }
        Student student;
        student.stuId = QString::number(2001 + i);
        QVERIFY(addStudent(student));
    }
    // The refusal names 2003, so both of t3's pages go back to 3 while both pages of t1 and t2 end
    // at 5. States are listed t1p1, t1p2, t2p1 and so on.
    QVERIFY(m_service.setReplies(kUpload, {reply(refusing(R"({\"errCode\":3,\"studentId\":2003})"))}));
    QVERIFY(startSheetsRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), (QStringList{"6:1000", kPartlyFailed, "5:"}), 20000);
    verifyRunOver();

    QList<int> states;
    for (const auto &student : students) {
        for (int page = 1; page <= 2; ++page)
            states << stateOf(QString::fromLatin1(student.first), page);
    }
    QCOMPARE(states, (QList<int>{5, 5, 5, 5, 3, 3}));
    QCOMPARE(ledgerIds(), (QStringList{"2001", "2002"}));
}

void TestAnswerPosting::studentLeftOutIsUploadedByALaterRun()
{
    QVERIFY(addNumbered(2));
    Page waiting;
    waiting.stusysid = QStringLiteral("s3");
    waiting.stuId = QStringLiteral("1003");
    // State 1 is not ready, so the first run posts only s1 and s2. That is 2 of 3 students, giving
    // 2000/3 = 666 thousandths and a partly-failed end.
    waiting.state = 1;
    waiting.answerInfo = answerInfo(1);
    Student student;
    student.stuId = waiting.stuId;
    QVERIFY(addPage(waiting) && addStudent(student));

    // Without object-store settings its images never upload.
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), (QStringList{"6:666", kPartlyFailed, "5:"}), 20000);
    verifyRunOver();
    QCOMPARE(statesOf(3), (QList<int>{5, 5, 1}));

    // State 3 with an image path makes s3 eligible. The second run posts only s3, which the zero
    // repeats confirm.
    QVERIFY(run(QStringLiteral("update ScanInfo set State = 3, UploadImagepath = 'http://store/s3.png,' "
                               "where Stusysid = 's3'")));
    m_firstFrame = m_console->frames().size();
    QVERIFY(startRun());
    QTRY_COMPARE_WITH_TIMEOUT(messages(), kAccepted, 20000);
    verifyRunOver();
    QCOMPARE(statesOf(3), (QList<int>{5, 5, 5}));
    QCOMPARE(ledgerIds(), (QStringList{"1001", "1002", "1003"}));
    QCOMPARE(ledgerRepeats(), 0);
}

// The exam service over HTTPS, its certificate checked against the test's
// own authority: the batch posted and its rows at State 5, or refused with
// the reason in the log, the console told, nothing posted and the rows at 3.
void TestAnswerPosting::postOverTls_data()
{
    // TestCertificates supplies the rows and the certificate and told columns. An empty told means
    // the handshake is expected to succeed.
    TestCertificates::addRows();
}

void TestAnswerPosting::postOverTls()
{
    QFETCH(int, certificate);
    QFETCH(QString, told);
    const auto kind = TestCertificates::Kind(certificate);
    TlsFront front(m_certificates.certificatePath(kind), m_certificates.keyPath(kind), m_service.port());
    QVERIFY(front.port() > 0);
    GlobalData::setBaseUrl(front.origin() + QUrl(m_service.baseUrl()).path());
    const auto plainAgain = qScopeGuard([this] { GlobalData::setBaseUrl(m_service.baseUrl()); });
    QVERIFY(addNumbered(2));
    QVERIFY(startRun());

    if (told.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(messages(), kAccepted, 20000);
        verifyRunOver();
        QCOMPARE(statesOf(2), (QList<int>{5, 5}));
        QCOMPARE(ledgerIds(), (QStringList{"1001", "1002"}));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(messages(), QStringList{kNetworkError}, 20000);
    verifyRunOver();
    QCOMPARE(statesOf(2), (QList<int>{3, 3}));
    QVERIFY(m_service.requestsFor(kUpload).isEmpty());
    QVERIFY(ledgerIds().isEmpty());
    QTRY_VERIFY(zarorLog().contains("[Sheetserver::QHttpPost]:upload student info error")
                && zarorLog().contains(told.toUtf8()));
}

QTEST_MAIN(TestAnswerPosting)
#include "tst_answerposting.moc"
