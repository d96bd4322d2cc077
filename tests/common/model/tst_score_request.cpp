/*
 * Checks how RWScoreUtil fetches its standard-answer table over HTTP from m_service, and when it
 * keeps, replaces or forgets that table. initTestCase points GlobalData at the service and sets
 * the session pair once. init resets the service and restores exam E1 and subject S1, so request
 * counts in each test start from zero. Tests either call getStandardAnswer directly or let
 * getScore and getObjectScore fetch on demand, then count what the service recorded for
 * getSheetScore. The last tests read from other threads, to check that only the main thread
 * fetches and that a replaced table is never seen half written.
 */
#include "ExamServiceStandIn.h"
#include "GlobalData.h"
#include "RWScoreUtil.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

const QString kMethod = QStringLiteral("getSheetScore");

// Builds a code-0 reply with one SingleChoice entry per ix, whose num equals its ix; e.g.
// replyWith({1, 2}, 3) gives two entries, which setRightAnswer stores under keys "1" and "2", each
// with score 3.
QByteArray replyWith(const QList<int> &ixs, int score)
{
    QByteArray data;
    for (int ix : ixs) {
        // A comma goes only between entries, so a single ix gives an array with no trailing comma.
        if (!data.isEmpty())
            data += ',';
        data += QStringLiteral(R"({"ix":%1,"num":%1,"score":%2,"type":"SingleChoice","val":1})").arg(ix).arg(score).toUtf8();
    }
    return R"({"code":0,"data":[)" + data + "]}";
}

// Runs `work` on a thread of its own and waits for it.
template<typename Work>
void onOtherThread(Work work)
{
    QThread *thread = QThread::create(work);
    thread->start();
    QVERIFY(thread->wait(10000));
    delete thread;
}

} // namespace

class TestScoreRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fetchesStandardAnswers();
    void emptyTableIsFetchedOnce();
    void timeoutLeavesTable();
    void errorReplyLeavesTable();
    void newSubjectForgetsOldAnswers();
    void failingServiceAskedOncePerInterval();
    void otherThreadsNeverRequest();
    void replaceWhileReading();

private:
    ExamServiceStandIn m_service;
};

void TestScoreRequest::initTestCase()
{
    // The service is started before baseUrl() is read; the session pair set below is what
    // fetchesStandardAnswers expects in the request headers.
    QVERIFY(m_service.start());
    GlobalData::setBaseUrl(m_service.baseUrl());
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("value-1"));
}

void TestScoreRequest::init()
{
    // Resetting here makes every request count local to one test; the exam and subject set next
    // are the two values that appear in the query string.
    QVERIFY(m_service.reset());
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("S1"), QStringLiteral("SC1"), QString()});
}

void TestScoreRequest::fetchesStandardAnswers()
{
    RWScoreUtil util;
    util.getStandardAnswer();

    // Each recorded request is a JSON object carrying method, query and headers, which the checks
    // below read.
    const QJsonArray requests = m_service.requestsFor(kMethod);
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(request.value("query").toString(), QStringLiteral("exam_id=E1&subject_id=S1"));
    const QJsonObject headers = request.value("headers").toObject();
    QCOMPARE(headers.value("sessionKey").toString(), QStringLiteral("key-1"));
    QCOMPARE(headers.value("sessionVal").toString(), QStringLiteral("value-1"));

    // The sample answers of the fixture card.
    QCOMPARE(util.answers().size(), 18);
    // These values come from the service's default reply: part "1" of ix 17 scores 20, and
    // objective items 7 and 5 score 3 and 2 for the masks given.
    QCOMPARE(util.getScore(17, "1"), 20.0);
    QCOMPARE(util.getObjectScore(7, QString(), 5), 3.0);
    QCOMPARE(util.getObjectScore(5, QString(), 0), 2.0);
}

void TestScoreRequest::emptyTableIsFetchedOnce()
{
    RWScoreUtil util;
    // The table starts empty, so the first getScore fetches it; the later calls, including ix 99,
    // which is absent and gives -1, read the table without a new request.
    QCOMPARE(util.getScore(1, "0"), 2.0);
    QCOMPARE(util.getScore(6, "0"), 4.0);
    QCOMPARE(util.getScore(99, "0"), -1.0);
    QCOMPARE(m_service.requestsFor(kMethod).size(), 1);
}

void TestScoreRequest::timeoutLeavesTable()
{
    // The service holds its reply for 5000 ms while the client waits only 300 ms, so the
    // elapsed-time check shows that the wait ends on the timeout.
    QVERIFY(m_service.setDelay(kMethod, 5000));
    RWScoreUtil util;
    QVERIFY(util.setRightAnswer(replyWith({1}, 3)));
    util.setRequestTimeout(300);
    QElapsedTimer clock;
    clock.start();
    util.getStandardAnswer();
    QVERIFY(clock.elapsed() < 4000);
    // What reaches setRightAnswer after the timeout is no JSON object, so errorText holds that
    // message, and the table set before the fetch stays.
    QCOMPARE(util.errorText(), QStringLiteral("setRightAnswer --> !json_doc.isObject()"));
    QCOMPARE(util.answers().keys(), QList<QString>{"1"});
    QCOMPARE(util.getScore(1, "0"), 3.0);
}

void TestScoreRequest::errorReplyLeavesTable()
{
    // A 500 status still counts as one request, and the table set beforehand keeps keys 1 and 2.
    QVERIFY(m_service.setStatus(kMethod, 500));
    RWScoreUtil util;
    QVERIFY(util.setRightAnswer(replyWith({1, 2}, 3)));
    util.getStandardAnswer();
    QCOMPARE(m_service.requestsFor(kMethod).size(), 1);
    QCOMPARE(util.answers().keys(), (QList<QString>{"1", "2"}));

    // A reply the service itself refuses.
    QVERIFY(m_service.setStatus(kMethod, 200));
    // HTTP 200 with code 401 fails the code check, so the table again stays as it was.
    QVERIFY(m_service.setReply(kMethod, R"({"code":401,"msg":"not logged in"})"));
    util.getStandardAnswer();
    QCOMPARE(util.answers().keys(), (QList<QString>{"1", "2"}));
}

void TestScoreRequest::newSubjectForgetsOldAnswers()
{
    RWScoreUtil util;
    QVERIFY(m_service.setReply(kMethod, replyWith({1, 2, 3}, 2)));
    QCOMPARE(util.getScore(1, "0"), 2.0);

    // The second subject's service fails: the first subject's scores are gone.
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("S2"), QStringLiteral("SC1"), QString()});
    QVERIFY(m_service.setStatus(kMethod, 500));
    // Changing the subject makes the next lookup fetch for S2, and the failed fetch leaves the
    // table empty: getScore gives -1 and getObjectScore gives 0.
    QCOMPARE(util.getScore(1, "0"), -1.0);
    QCOMPARE(util.getObjectScore(1, QString(), 1), 0.0);
    QVERIFY(util.answers().isEmpty());

    // A third subject's reply holds only its own keys.
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("S3"), QStringLiteral("SC1"), QString()});
    QVERIFY(m_service.setStatus(kMethod, 200));
    QVERIFY(m_service.setReply(kMethod, replyWith({4}, 5)));
    QCOMPARE(util.getScore(4, "0"), 5.0);
    QCOMPARE(util.getScore(1, "0"), -1.0);
    QCOMPARE(util.answers().keys(), QList<QString>{"4"});

    const QJsonArray requests = m_service.requestsFor(kMethod);
    // There are three requests in all, one per subject, so the two lookups under S2 shared one
    // request; the last query carries subject S3.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(2).toObject().value("query").toString(), QStringLiteral("exam_id=E1&subject_id=S3"));
}

void TestScoreRequest::failingServiceAskedOncePerInterval()
{
    // With a 503 status, ten lookups (two per ix for five ixs) cause only one request, because
    // after a failure the service is not asked again within the retry interval.
    QVERIFY(m_service.setStatus(kMethod, 503));
    RWScoreUtil util;
    for (int ix = 1; ix <= 5; ++ix) {
        QCOMPARE(util.getScore(ix, "0"), -1.0);
        QCOMPARE(util.getObjectScore(ix, QString(), 1), 0.0);
    }
    QCOMPARE(m_service.requestsFor(kMethod).size(), 1);

    // A reply without answers counts as a failure too.
    QVERIFY(m_service.reset());
    QVERIFY(m_service.setReply(kMethod, R"({"code":0,"data":[]})"));
    // A 200 ms interval and a 300 ms wait let the next lookup ask again; the empty data array
    // fails, so the second lookup just after it makes no request.
    util.setRetryInterval(200);
    QTest::qWait(300);
    QCOMPARE(util.getScore(1, "0"), -1.0);
    QCOMPARE(util.getScore(2, "0"), -1.0);
    QCOMPARE(m_service.requestsFor(kMethod).size(), 1);

    // Waiting past the interval again allows a second request, which now succeeds and fills ix 1
    // with score 2.
    QTest::qWait(300);
    QVERIFY(m_service.setReply(kMethod, replyWith({1}, 2)));
    QCOMPARE(util.getScore(1, "0"), 2.0);
    QCOMPARE(m_service.requestsFor(kMethod).size(), 2);
}

void TestScoreRequest::otherThreadsNeverRequest()
{
    RWScoreUtil util;
    double score = 0;
    // On another thread with an empty table, getScore gives -1 and getObjectScore gives 0, summing
    // to -1, and the service sees no request.
    onOtherThread([&] { score = util.getScore(1, "0") + util.getObjectScore(1, QString(), 1); });
    QCOMPARE(score, -1.0);
    QCOMPARE(m_service.requestsFor(kMethod).size(), 0);

    // Once the table is there, the other thread reads it.
    QVERIFY(util.setRightAnswer(replyWith({1}, 2)));
    // Once the main thread has installed the table, the worker reads 2 for mask 1 on the val 1
    // entry, still without a request.
    onOtherThread([&] { score = util.getObjectScore(1, QString(), 1); });
    QCOMPARE(score, 2.0);
    QCOMPARE(m_service.requestsFor(kMethod).size(), 0);
}

void TestScoreRequest::replaceWhileReading()
{
    // Two tables whose scores always sum to 10 at ix 1 + ix 2, or are absent.
    const QByteArray first = R"({"code":0,"data":[{"ix":1,"score":3},{"ix":2,"score":7}]})";
    const QByteArray second = R"({"code":0,"data":[{"ix":1,"score":6},{"ix":2,"score":4}]})";
    RWScoreUtil util;
    QVERIFY(util.setRightAnswer(first));
    // stop ends the reader loop; mixed counts reads whose two scores do not sum to 10, which would
    // mean answers() saw a table half replaced.
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    QThread *reader = QThread::create([&] {
        while (!stop) {
            // Taking the table into one local map makes both scores come from the same answers()
            // call.
            const QMap<QString, RightAnswerInfo> table = util.answers();
            if (table.value("1").score + table.value("2").score != 10.0f)
                ++mixed;
            util.getScore(1, "0");
        }
    });
    reader->start();
    // Alternating the two replies 2000 times while the reader runs gives many chances for a read
    // to overlap a replacement.
    for (int i = 0; i < 2000; ++i)
        QVERIFY(util.setRightAnswer(i % 2 ? first : second));
    // The reader is stopped and joined before mixed is compared, so its count is final.
    stop = true;
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(mixed.load(), 0);
}

QTEST_MAIN(TestScoreRequest)
#include "tst_score_request.moc"
