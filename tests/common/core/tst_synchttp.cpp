#include "ExamServiceStandIn.h"
#include "SyncHttp.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

class TestSyncHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void getSendsHeadersAndReturnsBody();
    void postSendsBodyWithContentType_data();
    void postSendsBodyWithContentType();
    void errorStatusIsReported_data();
    void errorStatusIsReported();
    void slowReplyTimesOut();
    void refusedConnectionIsANetworkError();

private:
    // Joins the method onto baseUrl() by plain string concatenation, so any separator must already
    // be part of the base URL.
    QUrl url(const QString &method) const { return QUrl(m_service.baseUrl() + method); }

    ExamServiceStandIn m_service;
};

void TestSyncHttp::initTestCase()
{
    // Started once for the whole case; a failure here fails every test because none can reach the
    // service.
    QVERIFY(m_service.start());
}

void TestSyncHttp::init()
{
    // Runs before each data row as well, so requestsFor() counts only the current row's requests.
    QVERIFY(m_service.reset());
}

void TestSyncHttp::getSendsHeadersAndReturnsBody()
{
    QVERIFY(m_service.setReply(QStringLiteral("getList"), QByteArrayLiteral("{\"code\":0,\"data\":[1,2]}")));
    const SyncHttp::Result r = SyncHttp::get(QUrl(m_service.baseUrl() + QStringLiteral("getList?page=2")),
                                             {{"sessionKey", "k"}, {"X-Extra", "two words"}}, 5000);
    QVERIFY(r.ok());
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.error, QNetworkReply::NoError);
    QVERIFY(!r.timedOut);
    QCOMPARE(r.body, QByteArrayLiteral("{\"code\":0,\"data\":[1,2]}"));

    const QJsonArray requests = m_service.requestsFor(QStringLiteral("getList"));
    // Exactly one recorded request shows SyncHttp sent the GET once, with no retry.
    QCOMPARE(requests.size(), 1);
    const QJsonObject sent = requests.first().toObject();
    QCOMPARE(sent.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(sent.value("query").toString(), QStringLiteral("page=2"));
    const QJsonObject headers = sent.value("headers").toObject();
    QCOMPARE(headers.value("sessionKey").toString(), QStringLiteral("k"));
    QCOMPARE(headers.value("X-Extra").toString(), QStringLiteral("two words"));
}

void TestSyncHttp::postSendsBodyWithContentType_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The %26 must arrive as written, so the body bytes are sent as given and not re-encoded.
    QTest::newRow("form") << QByteArrayLiteral("application/x-www-form-urlencoded")
                          << QByteArrayLiteral("account=t1&password=a%26b");
    QTest::newRow("json") << QByteArrayLiteral("application/json") << QByteArrayLiteral("{\"name\":\"考试\"}");
    // An empty body must still go out as a POST with its Content-Type header.
    QTest::newRow("empty") << QByteArrayLiteral("application/json") << QByteArray();
}

void TestSyncHttp::postSendsBodyWithContentType()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    const SyncHttp::Result r = SyncHttp::post(url(QStringLiteral("getScanConfig")), {{"Content-Type", contentType}},
                                              body, 5000);
    QVERIFY(r.ok());
    QVERIFY(r.body.contains("\"code\":0"));

    const QJsonArray requests = m_service.requestsFor(QStringLiteral("getScanConfig"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject sent = requests.first().toObject();
    QCOMPARE(sent.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(sent.value("headers").toObject().value("Content-Type").toString(), QString::fromLatin1(contentType));
    QCOMPARE(sent.value("body").toString().toUtf8(), body);
}

void TestSyncHttp::errorStatusIsReported_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("error");
    QTest::newRow("server error") << QStringLiteral("getScanConfig") << 500 << 500
                                  << int(QNetworkReply::InternalServerError);
    QTest::newRow("not found") << QStringLiteral("noSuchMethod") << 0 << 404 << int(QNetworkReply::ContentNotFoundError);
}

void TestSyncHttp::errorStatusIsReported()
{
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(int, expected);
    QFETCH(int, error);
    if (status)
        QVERIFY(m_service.setStatus(method, status));
    const SyncHttp::Result r = SyncHttp::get(url(method), {}, 5000);
    // An HTTP error status makes ok() false even though a full reply arrived, and httpStatus still
    // carries the code.
    QVERIFY(!r.ok());
    QVERIFY(!r.timedOut);
    QCOMPARE(r.httpStatus, expected);
    QCOMPARE(int(r.error), error);
    QVERIFY(!r.errorString.isEmpty());
    // The error page still arrives: callers decide whether to use it.
    QVERIFY(!r.body.isEmpty());
}

void TestSyncHttp::slowReplyTimesOut()
{
    // The 5000 ms delay is far beyond the 300 ms time-out passed to post below.
    QVERIFY(m_service.setDelay(QStringLiteral("getScanConfig"), 5000));
    QElapsedTimer clock;
    clock.start();
    const SyncHttp::Result r = SyncHttp::post(url(QStringLiteral("getScanConfig")),
                                              {{"Content-Type", "application/json"}}, "{}", 300);
    // Under 4000 ms shows SyncHttp gave up at its own time-out instead of waiting out the delay.
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY(r.timedOut);
    QVERIFY(!r.ok());
    // A timed-out call reports status 0 and no body, unlike the error-status case, which keeps the
    // error page.
    QCOMPARE(r.httpStatus, 0);
    QVERIFY(r.body.isEmpty());

    // A reply inside the time-out is not one.
    QVERIFY(m_service.setDelay(QStringLiteral("getScanConfig"), 100));
    // A 100 ms delay against a 5000 ms time-out must complete normally.
    const SyncHttp::Result late = SyncHttp::get(url(QStringLiteral("getScanConfig")), {}, 5000);
    QVERIFY(late.ok());
    QVERIFY(!late.timedOut);
}

void TestSyncHttp::refusedConnectionIsANetworkError()
{
    // A port that was free a moment ago and has no listener now.
    QTcpServer probe;
    // Listening on the default port lets the system pick a free one; closing it leaves that port
    // with no listener.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    const SyncHttp::Result r = SyncHttp::get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), {}, 5000);
    // A refusal ends at once with ConnectionRefusedError, which is kept apart from a time-out.
    QVERIFY(!r.timedOut);
    QCOMPARE(r.error, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(r.httpStatus, 0);
    QVERIFY(r.body.isEmpty());
}

// A core application without GUI provides the event loop that the network calls run in.
QTEST_GUILESS_MAIN(TestSyncHttp)
#include "tst_synchttp.moc"
