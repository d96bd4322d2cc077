#include "ExamServiceStandIn.h"
#include "GlobalData.h"
#include "WebRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

class TestWebRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void requestsCarrySessionAndContentType_data();
    void requestsCarrySessionAndContentType();
    void syncHeadersPutTheContentTypeFirst();
    void repliesReadIntoObjectOrFailure_data();
    void repliesReadIntoObjectOrFailure();
    void refusedConnectionIsANetworkError();
    void stalledTransferEndsInANetworkError();

private:
    // Sends the request (a post when body is not null) and reads its reply.
    WebRequest::Reply exchange(const QNetworkRequest &request, const QByteArray &body = QByteArray());

    ExamServiceStandIn m_service;
    // One manager is shared by all tests; each reply it creates is deleted inside exchange().
    QNetworkAccessManager m_manager;
};

void TestWebRequest::initTestCase()
{
    QVERIFY(m_service.start());
}

void TestWebRequest::init()
{
    QVERIFY(m_service.reset());
    // The value holds '+', '/' and '=' to check that it travels in the header without being
    // encoded.
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("val+/=1"));
}

// The reply is held by a unique_ptr and deleted on return, after read() has built the Reply from
// it. The isFinished check avoids waiting for a finished signal that has already been emitted.
WebRequest::Reply TestWebRequest::exchange(const QNetworkRequest &request, const QByteArray &body)
{
    // A null body means GET; a QByteArray("") is empty but not null and would still be posted.
    const std::unique_ptr<QNetworkReply> reply(body.isNull() ? m_manager.get(request)
                                                             : m_manager.post(request, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    return WebRequest::read(reply.get());
}

void TestWebRequest::requestsCarrySessionAndContentType_data()
{
    // The content kind is carried as an int and cast back with WebRequest::Content(content).
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("contentType");

    QTest::newRow("get") << int(WebRequest::Content::None) << true << QByteArray() << QString();
    QTest::newRow("json post") << int(WebRequest::Content::Json) << true
                               << QByteArray(R"({"name":"考试 a+b"})") << QStringLiteral("application/json");
    // With the session withheld, the session headers must be missing, not merely empty, as checked
    // below.
    QTest::newRow("form post, no session yet")
        << int(WebRequest::Content::Form) << false << QByteArray("account=t1&psw=a%26b%2B%E8%80%83")
        << QStringLiteral("application/x-www-form-urlencoded");
}

void TestWebRequest::requestsCarrySessionAndContentType()
{
    QFETCH(int, content);
    QFETCH(bool, withSession);
    QFETCH(QByteArray, body);
    QFETCH(QString, contentType);

    // The query is already percent-encoded, and the check on the query field shows make() passes
    // it on without decoding or re-encoding.
    const QUrl url(m_service.baseUrl() + QStringLiteral("getSchools?exam_id=a%2Bb%26c"));
    const QNetworkRequest request =
        WebRequest::make(url, WebRequest::Content(content), 5000,
                         withSession ? WebRequest::Session::Sent : WebRequest::Session::Withheld);
    // make() stores the time-out as the request's transfer time-out, which QNetworkAccessManager
    // applies to a stalled transfer.
    QCOMPARE(request.transferTimeout(), 5000);
    QVERIFY(exchange(request, body).ok());

    const QJsonArray recorded = m_service.requestsFor(QStringLiteral("getSchools"));
    QCOMPARE(recorded.size(), 1);
    const QJsonObject seen = recorded.at(0).toObject();
    QCOMPARE(seen.value("method").toString(), body.isNull() ? QStringLiteral("GET") : QStringLiteral("POST"));
    QCOMPARE(seen.value("query").toString(), QStringLiteral("exam_id=a%2Bb%26c"));
    // A GET is recorded with an empty body string, so a null body is compared against "".
    QCOMPARE(seen.value("body").toString().toUtf8(), body.isNull() ? QByteArray("") : body);
    // header() yields an empty QString for an absent header, so the GET row proves no Content-Type
    // was sent.
    QCOMPARE(ExamServiceStandIn::header(seen, QStringLiteral("Content-Type")), contentType);
    QCOMPARE(ExamServiceStandIn::header(seen, QStringLiteral("sessionKey")),
             withSession ? QStringLiteral("key-1") : QString());
    QCOMPARE(ExamServiceStandIn::header(seen, QStringLiteral("sessionVal")),
             withSession ? QStringLiteral("val+/=1") : QString());
}

void TestWebRequest::syncHeadersPutTheContentTypeFirst()
{
    // QCOMPARE on the list compares element by element, so the order Content-Type, sessionKey,
    // sessionVal is part of the contract.
    const SyncHttp::Headers expected{
        {"Content-Type", "application/json"}, {"sessionKey", "k"}, {"sessionVal", "v=1"}};
    QCOMPARE(WebRequest::headers(WebRequest::Content::Json, QStringLiteral("k"), QStringLiteral("v=1")), expected);
    // With Content::None the content type is dropped and only the two session headers are left.
    QCOMPARE(WebRequest::headers(WebRequest::Content::None, QStringLiteral("k"), QStringLiteral("v=1")).size(), 2);
}

void TestWebRequest::repliesReadIntoObjectOrFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("code");

    using Outcome = WebRequest::Reply::Outcome;
    // The code must be a JSON number equal to 0: 0.0 passes, while "0", 0.5 and a missing code are
    // failures with code -1. Bodies that are not a JSON object (HTML, an array, empty) are
    // NotJson. A 500 status is a NetworkError even with a code 0 body.
    QTest::newRow("code 0") << 0 << QByteArray(R"({"code":0,"data":[1]})") << int(Outcome::Ok) << 0;
    QTest::newRow("code 0 as a fraction") << 0 << QByteArray(R"({"code":0.0})") << int(Outcome::Ok) << 0;
    QTest::newRow("failure code") << 0 << QByteArray(R"({"code":3,"msg":"忙"})") << int(Outcome::FailureCode) << 3;
    QTest::newRow("code as text") << 0 << QByteArray(R"({"code":"0"})") << int(Outcome::FailureCode) << -1;
    QTest::newRow("code 0.5") << 0 << QByteArray(R"({"code":0.5})") << int(Outcome::FailureCode) << -1;
    QTest::newRow("no code") << 0 << QByteArray(R"({"data":{}})") << int(Outcome::FailureCode) << -1;
    QTest::newRow("html") << 0 << QByteArray("<html>\"code\":0</html>") << int(Outcome::NotJson) << -1;
    QTest::newRow("an array") << 0 << QByteArray(R"([{"code":0}])") << int(Outcome::NotJson) << -1;
    QTest::newRow("empty") << 0 << QByteArray("") << int(Outcome::NotJson) << -1;
    QTest::newRow("server error with code 0") << 500 << QByteArray(R"({"code":0})") << int(Outcome::NetworkError)
                                              << -1;
}

void TestWebRequest::repliesReadIntoObjectOrFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(int, code);

    QVERIFY(m_service.setReply(QStringLiteral("getSchools"), body));
    if (status)
        QVERIFY(m_service.setStatus(QStringLiteral("getSchools"), status));
    // Only the URL is given, so the content kind, time-out and session come from make()'s
    // defaults.
    const WebRequest::Reply reply =
        exchange(WebRequest::make(QUrl(m_service.baseUrl() + QStringLiteral("getSchools"))));
    QCOMPARE(int(reply.outcome), outcome);
    QCOMPARE(reply.code, code);
    // ok() must hold for Outcome::Ok alone, and hasObject() must agree with whether object holds
    // anything.
    QCOMPARE(reply.ok(), outcome == int(WebRequest::Reply::Outcome::Ok));
    QCOMPARE(reply.hasObject(), !reply.object.isEmpty());
    // When the reply arrived, parse() on the bare body must reach the same outcome as read() on
    // the reply. Otherwise, as in the 500 row, the object stays empty even though the body had
    // code 0.
    if (reply.arrived()) {
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.error, QNetworkReply::NoError);
        // A body alone reads the same.
        QCOMPARE(int(WebRequest::parse(body).outcome), outcome);
    } else {
        QCOMPARE(reply.httpStatus, status);
        QCOMPARE(reply.error, QNetworkReply::InternalServerError);
        QVERIFY(!reply.errorString.isEmpty());
        QVERIFY(reply.object.isEmpty());
    }
}

void TestWebRequest::refusedConnectionIsANetworkError()
{
    // A port that was free a moment ago and has no listener now.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    const WebRequest::Reply reply =
        exchange(WebRequest::make(QUrl(QStringLiteral("http://127.0.0.1:%1/getSchools").arg(port))));
    QVERIFY(!reply.arrived());
    QCOMPARE(reply.error, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(reply.httpStatus, 0);
}

void TestWebRequest::stalledTransferEndsInANetworkError()
{
    QVERIFY(m_service.setDelay(QStringLiteral("getSchools"), 5000));
    const WebRequest::Reply reply = exchange(
        WebRequest::make(QUrl(m_service.baseUrl() + QStringLiteral("getSchools")), WebRequest::Content::None, 200));
    QVERIFY(!reply.arrived());
    // Qt aborts a stalled transfer, and read() reports that as OperationCanceledError, not as a
    // time-out of its own.
    QCOMPARE(reply.error, QNetworkReply::OperationCanceledError);
}

QTEST_GUILESS_MAIN(TestWebRequest)
#include "tst_webrequest.moc"
