/*
 * Tests the window's exam-list request and its standard-answers handler against a WebFixture that
 * provides a fake web service, a database and a window. fetchList calls GetSchoolExam and waits
 * for SigGetExamInfo with 1 as its first argument. The results are read back from
 * GlobalData::g_examList through examList and from the ExamInfo table through examRows. Before
 * fetching, tests set replies, delays, status codes or failing inserts on the fixture, then
 * compare the list, the rows, the logged lines and the recorded requests.
 */
#include "DeskTest.h"
#include "RWSubjectInfo.h"
#include "WebFixture.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

namespace {

// "id|name|number_type|subject ids" per exam of the program-wide list.
QStringList examList()
{
    QStringList exams;
    for (const ExamItemInfo &exam : GlobalData::g_examList) {
        QStringList subjects;
        for (const SubjectItemInfo &subject : exam.subjects)
            subjects << subject.subject_id;
        // For example, the first exam of kTwoExams gives E1|期中|2|S1,S2; an exam without
        // number_type reads 1 for it, and one without subjects ends in an empty field.
        exams << QStringList{exam.id, exam.name, exam.number_type, subjects.join(',')}.join('|');
    }
    return exams;
}

QStringList examRows()
{
    QStringList rows;
    // Uses the default database connection; each row's first five columns are joined in the order
    // exam id, exam name, subject id, subject name, sheet id.
    QSqlQuery query;
    query.exec(QStringLiteral("select * from ExamInfo order by ExamId, SubJectid"));
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < 5; ++i)
            columns << query.value(i).toString();
        rows << columns.join('|');
    }
    return rows;
}

// Two exams with three subjects in all, so a successful save writes three ExamInfo rows; the
// second exam has no number_type.
const QByteArray kTwoExams = R"({"code":0,"data":{"list":[
 {"id":"E1","name":"期中","number_type":"2","subjects":[
  {"subject_id":"S1","subject_name":"数学","sheet_id":"SH1"},{"subject_id":"S2","subject_name":"语文","sheet_id":"SH2"}]},
 {"id":"E2","name":"期末","subjects":[{"subject_id":"S3","subject_name":"英语","sheet_id":"SH3"}]}]}})";

} // namespace

class ExamListTest : public QObject
{
    Q_OBJECT

private:
    // Asks for the list and waits for its reply to be handled.
    bool fetchList()
    {
        QSignalSpy spy(m_fx.window.get(), &JVMainWindows::SigGetExamInfo);
        m_fx.window->GetSchoolExam();
        // True only for a single announcement within 10 s whose first argument is 1; a refused
        // reply must pass this too.
        return spy.wait(10000) && spy.count() == 1 && spy.first().at(0).toInt() == 1;
    }

    static int logLines(const QByteArray &text)
    {
        // Counts occurrences of text in what WebFixture::filesBelow returns for the log folder, so
        // a test can require exactly one logged line.
        return WebFixture::filesBelow(QStringLiteral("log")).count(text);
    }

    WebFixture m_fx;

private slots:
    void initTestCase() { QVERIFY(m_fx.startOnce()); }

    void init()
    {
        QVERIFY(m_fx.init());
        LoginUserInfo user;
        // A school id selects the school list request; the session pair is checked in the request
        // headers by requestUrls.
        user.schoolId = QStringLiteral("SC1");
        user.uid = QStringLiteral("U1");
        GlobalData::setLoginUser(user);
        GlobalData::setSession(QStringLiteral("sk-1"), QStringLiteral("sv-1"));
    }

    void cleanup() { m_fx.cleanup(); }

    void examListReplies_data()
    {
        QTest::addColumn<bool>("afterSample"); // the sample list was fetched and stored before
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("exams");
        QTest::addColumn<QStringList>("rows");

        const QStringList sample = {"E1|期中考试|1|S1"};
        const QStringList sampleRows = {"E1|期中考试|S1|数学|SH1"};
        // Two exams with three subjects give two list entries and three rows.
        QTest::newRow("two exams") << false << kTwoExams << QStringList{"E1|期中|2|S1,S2", "E2|期末|1|S3"}
                                   << QStringList{"E1|期中|S1|数学|SH1", "E1|期中|S2|语文|SH2", "E2|期末|S3|英语|SH3"};
        QTest::newRow("exam without subjects") << false
                                               << QByteArray(R"({"code":0,"data":{"list":[{"id":"E3","name":"模考"}]}})")
                                               << QStringList{"E3|模考|1|"} << QStringList();
        QTest::newRow("code as text") << false
                                      << QByteArray(R"({"code":"0","data":{"list":[{"id":"E5","name":"周测"}]}})")
                                      << QStringList{"E5|周测|1|"} << QStringList();
        // A numeric id is not read as text, so the exam keeps an empty id.
        QTest::newRow("id a number")
            << false
            << QByteArray(R"({"code":0,"data":{"list":[{"id":7,"name":"X","subjects":[{"subject_id":"S1","subject_name":"数学","sheet_id":"SH1"}]}]}})")
            << QStringList{"|X|1|S1"} << QStringList{"|X|S1|数学|SH1"};
        // Entries that are not objects are skipped at both levels; the subject without name and
        // sheet gives empty fields.
        QTest::newRow("elements that are no objects")
            << false << QByteArray(R"({"code":0,"data":{"list":[1,"x",{"id":"E4","name":"Y","subjects":[2,{"subject_id":"S9"}]}]}})")
            << QStringList{"E4|Y|1|S9"} << QStringList{"E4|Y|S9||"};
        // These rows first fetch the service's default one-exam list E1, then empty the table; the
        // refused reply must keep that list in memory and write it back as one row.
        QTest::newRow("code 1 after a good list") << true << QByteArray(R"({"code":1,"msg":"忙"})") << sample
                                                  << sampleRows;
        // Only a whole number or a text of digits is a code; nothing else reads as the 0 of success.
        for (const char *code : {R"("ok")", "null", "0.5", R"("")"}) {
            // Non-digit text, null, a fraction and empty text each count as failure; for example,
            // code 0.5 keeps the earlier E1 list instead of Z.
            QTest::addRow("code %s after a good list", code)
                << true << QByteArray(R"({"code":)") + code + R"(,"data":{"list":[{"id":"E6","name":"Z"}]}})" << sample
                << sampleRows;
        }
        QTest::newRow("not JSON after a good list") << true << QByteArray("<html/>") << sample << sampleRows;
        QTest::newRow("no list array after a good list")
            << true << QByteArray(R"({"code":0,"data":{"list":{"id":"E9"}}})") << sample << sampleRows;
    }

    // Every reply that is no network error stores the list it leaves and is
    // announced once.
    void examListReplies()
    {
        QFETCH(bool, afterSample);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, exams);
        QFETCH(QStringList, rows);

        const QString method = QStringLiteral("getSchoolExamList");
        if (afterSample) {
            QVERIFY(fetchList());
            QSqlQuery query;
            // Emptying the table makes the rows compared below come only from the second fetch.
            QVERIFY(query.exec(QStringLiteral("delete from ExamInfo")));
        }
        QVERIFY(m_fx.service.setReply(method, reply));
        QVERIFY(fetchList());
        QCOMPARE(examList(), exams);
        QCOMPARE(examRows(), rows);
    }

    void requestUrls_data()
    {
        QTest::addColumn<QString>("schoolId");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query");
        // A non-blank school id selects getSchoolExamList with school_id percent-encoded: space as
        // %20, & as %26, + as %2B.
        QTest::newRow("school") << QStringLiteral("SC 1&2+") << QStringLiteral("U1")
                                << QStringLiteral("getSchoolExamList") << QStringLiteral("school_id=SC%201%262%2B");
        // A school id of only blanks, or none, counts as no school: the request is
        // getInstructorExamList with adminId set to the percent-encoded uid, where a CJK character
        // becomes its three UTF-8 bytes.
        QTest::newRow("school id of blanks") << QStringLiteral("   ") << QStringLiteral("U+1")
                                             << QStringLiteral("getInstructorExamList") << QStringLiteral("adminId=U%2B1");
        QTest::newRow("no school") << QString() << QStringLiteral("王")
                                   << QStringLiteral("getInstructorExamList") << QStringLiteral("adminId=%E7%8E%8B");
        // Blanks around other characters are kept and sent as %20.
        QTest::newRow("school id with blanks around") << QStringLiteral(" SC1 ") << QStringLiteral("U1")
                                                      << QStringLiteral("getSchoolExamList")
                                                      << QStringLiteral("school_id=%20SC1%20");
    }

    void requestUrls()
    {
        QFETCH(QString, schoolId);
        QFETCH(QString, uid);
        QFETCH(QString, method);
        QFETCH(QString, query);
        LoginUserInfo user = GlobalData::loginUser();
        user.schoolId = schoolId;
        user.uid = uid;
        GlobalData::setLoginUser(user);

        // One fetch must record exactly one request at the fake service.
        QVERIFY(fetchList());
        const QJsonArray requests = m_fx.service.requests();
        QCOMPARE(requests.size(), 1);
        const QJsonObject request = requests.first().toObject();
        QVERIFY(request.value(QStringLiteral("path")).toString().endsWith(method));
        QCOMPARE(request.value(QStringLiteral("query")).toString(), query);
        const QJsonObject headers = request.value(QStringLiteral("headers")).toObject();
        QCOMPARE(headers.value(QStringLiteral("sessionKey")).toString(), QStringLiteral("sk-1"));
        QCOMPARE(headers.value(QStringLiteral("sessionVal")).toString(), QStringLiteral("sv-1"));
    }

    // A failing row leaves none of the batch behind, and the chooser still
    // opens with the list.
    void failedInsertRollsBack()
    {
        // Inserts fail once two rows are in the table, so the third subject row of the two-exam
        // reply fails.
        QVERIFY(m_fx.db->failOn(QStringLiteral("insert on ExamInfo when (select count(*) from ExamInfo) >= 2")));
        QVERIFY(m_fx.service.setReply(QStringLiteral("getSchoolExamList"), kTwoExams));
        QVERIFY(fetchList());
        // No rows remain, so the first two inserts are rolled back as well, while the in-memory
        // list still holds both exams and one error is logged.
        QCOMPARE(examRows(), QStringList());
        QCOMPARE(examList().size(), 2);
        QCOMPARE(logLines("[Error]\t[JVMainWindows::SaveExamInfoToDataBase]"), 1);
    }

    // The timer reports the network error once; the late reply is still
    // handled as usual.
    void lateReplyAfterTheTimer()
    {
        // The limits set here let the window's timer fire before a reply delayed by 600 ms; that
        // reply is still handled afterwards.
        m_fx.window->setTimeLimits(10000, 200, 2000);
        QVERIFY(m_fx.service.setDelay(QStringLiteral("getSchoolExamList"), 600));
        QStringList events;
        connect(m_fx.window.get(), &JVMainWindows::sing_NetError, this, [&events] { events << "net error"; });
        connect(m_fx.window.get(), &JVMainWindows::SigGetExamInfo, this,
                [&events] { events << QStringLiteral("list of %1").arg(GlobalData::g_examList.size()); });
        QVERIFY(fetchList());
        // Order and count both matter: one network error, then one list signal carrying the
        // default one-exam list.
        QCOMPARE(events, (QStringList{"net error", "list of 1"}));
        QCOMPARE(examRows(), QStringList{"E1|期中考试|S1|数学|SH1"});
    }

    void networkErrorTouchesNothing()
    {
        QVERIFY(fetchList());
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("delete from ExamInfo")));
        // Status 500 with a valid body, so only the status can make the request fail.
        QVERIFY(m_fx.service.setStatus(QStringLiteral("getSchoolExamList"), 500));
        QVERIFY(m_fx.service.setReply(QStringLiteral("getSchoolExamList"), kTwoExams));
        QSignalSpy netError(m_fx.window.get(), &JVMainWindows::sing_NetError);
        QSignalSpy listed(m_fx.window.get(), &JVMainWindows::SigGetExamInfo);
        m_fx.window->GetSchoolExam();
        QVERIFY(netError.wait(10000));
        // Gives a late list signal time to arrive before checking there was none.
        QTest::qWait(100);
        QCOMPARE(listed.count(), 0);
        QCOMPARE(examList(), QStringList{"E1|期中考试|1|S1"});
        // Unlike a refused reply, a network error writes nothing back: the table stays empty and
        // the earlier list stays in memory.
        QCOMPARE(examRows(), QStringList());
        QCOMPARE(logLines("[Error]\t[JVMainWindows::SlotExam]:found error ....code:500"), 1);
    }

    void standardAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<double>("score1"); // full score of item 1 afterwards
        // Item 1 is expected to score 2.0 in each row, including the rows whose reply is not used.
        QTest::newRow("sample") << WebFixture::sampleData(QStringLiteral("getSheetScore")) << 0 << true << 2.0;
        QTest::newRow("refused reply") << QByteArray("not json") << 0 << true << 2.0;
        // Delayed 1000 ms against the 200 ms transfer time-out set on the request, so the transfer
        // is aborted.
        QTest::newRow("beyond the time-out") << WebFixture::sampleData(QStringLiteral("getSheetScore")) << 1000
                                             << false << 2.0;
    }

    // The console scores from the reply and hands the same bytes to the
    // server; a reply that never came is reported instead.
    void standardAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, delayMs);
        QFETCH(bool, forwarded);
        QFETCH(double, score1);

        const QString method = QStringLiteral("getSheetScore");
        QVERIFY(m_fx.service.setReply(method, reply));
        QVERIFY(m_fx.service.setDelay(method, delayMs));
        if (QTest::currentDataTag() == QLatin1String("sample"))
            QVERIFY(subjectInfo().scoreUtil.answers().isEmpty());

        QNetworkAccessManager manager;
        // Connected before the spy, so SlotGetScore runs before finished is recorded.
        connect(&manager, &QNetworkAccessManager::finished, m_fx.window.get(), &JVMainWindows::SlotGetScore);
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        QSignalSpy popups(m_fx.window.get(), &JVMainWindows::sing_ShowPopWindows);
        QNetworkRequest request(QUrl(GlobalData::getSheetScore()));
        request.setTransferTimeout(200);
        manager.get(request);
        QVERIFY(finished.wait(5000));
        // Lets work posted by the slot, such as the frame to the server, finish before the checks.
        QTest::qWait(50);

        const QList<PeerWindow::Frame> frames = m_fx.framesOf(WindowProtocol::ToServer::SetRightAnswer);
        QCOMPARE(frames.size(), forwarded ? 1 : 0);
        if (forwarded) {
            // The server receives the reply bytes unchanged, even the refused not-json text.
            QCOMPARE(frames.first().data, reply);
            QCOMPARE(popups.count(), 0);
        } else {
            QCOMPARE(popups.count(), 1);
            // A reply that never arrived shows popup kind 5 with the network message instead of
            // being forwarded.
            QCOMPARE(popups.first().at(0).toInt(), 5);
            QCOMPARE(popups.first().at(1).toString(), QStringLiteral("获取标准答案失败，请检查网络后重新选择考试"));
        }
        QCOMPARE(subjectInfo().scoreUtil.getScore(1, QStringLiteral("0")), score1);
        if (QTest::currentDataTag() == QLatin1String("refused reply"))
            QCOMPARE(logLines("[Error]\t[JVMainWindows::SlotGetScore]:standard answers refused"), 1);
    }
};

DESK_TEST_MAIN(ExamListTest)
#include "tst_examlist.moc"
