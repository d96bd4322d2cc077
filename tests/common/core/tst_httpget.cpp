/*
 * Runs RWZadeVudiConf::httpGet against a local ExamServiceStandIn that is started once and reset
 * before each test. The service records each request's method, query and headers, and can be told
 * to delay a method or answer it with a given status. The tests check both what httpGet sends and
 * that a timeout, an error status or an unknown method gives an empty body.
 */
#include "ExamServiceStandIn.h"
#include "RWZadeVudiConf.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

class TestHttpGet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void replyWithSessionHeaders();
    void delayedPastTimeoutIsEmpty();
    void errorStatusIsEmpty();

private:
    // Shared by all tests in this object; reset() runs before each test so that one test's delay
    // or status does not carry into the next.
    ExamServiceStandIn m_service;
};

void TestHttpGet::initTestCase()
{
    QVERIFY(m_service.start());
}

void TestHttpGet::init()
{
    QVERIFY(m_service.reset());
}

void TestHttpGet::replyWithSessionHeaders()
{
    // The two string arguments must arrive as the sessionKey and sessionVal headers, together with
    // a JSON Content-Type.
    const QString body = RWZadeVudiConf::httpGet(m_service.baseUrl() + QStringLiteral("getScanConfig?account=t1"),
                                                 QStringLiteral("key-1"), QStringLiteral("val-1"));
    QVERIFY(body.contains(QStringLiteral("\"code\":0")));
    RWZadeVudiConf conf;
    QVERIFY(conf.parseScanConfig(body.toUtf8()));

    // Exactly one request is expected, so httpGet must not retry a successful call.
    const QJsonArray requests = m_service.requestsFor(QStringLiteral("getScanConfig"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject r = requests.first().toObject();
    QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(r.value("query").toString(), QStringLiteral("account=t1"));
    const QJsonObject headers = r.value("headers").toObject();
    QCOMPARE(headers.value("sessionKey").toString(), QStringLiteral("key-1"));
    QCOMPARE(headers.value("sessionVal").toString(), QStringLiteral("val-1"));
    QCOMPARE(headers.value("Content-Type").toString(), QStringLiteral("application/json"));
}

void TestHttpGet::delayedPastTimeoutIsEmpty()
{
    // The service waits 5000 ms while httpGet allows only 500 ms. The body must be empty, and the
    // 4000 ms bound shows httpGet stopped waiting well before the reply.
    QVERIFY(m_service.setDelay(QStringLiteral("getScanConfig"), 5000));
    QElapsedTimer clock;
    clock.start();
    const QString body = RWZadeVudiConf::httpGet(m_service.baseUrl() + QStringLiteral("getScanConfig"),
                                                 QString(), QString(), 500);
    QVERIFY(body.isEmpty());
    QVERIFY(clock.elapsed() < 4000);
    // A 100 ms delay within a 3000 ms timeout must still give a body, which shows the earlier
    // empty result came from the timeout.
    QVERIFY(m_service.setDelay(QStringLiteral("getScanConfig"), 100));
    QVERIFY(!RWZadeVudiConf::httpGet(m_service.baseUrl() + QStringLiteral("getScanConfig"), QString(), QString(), 3000)
                 .isEmpty());
}

void TestHttpGet::errorStatusIsEmpty()
{
    // A 500 status gives an empty body, as does a method name the service does not know.
    QVERIFY(m_service.setStatus(QStringLiteral("getScanConfig"), 500));
    QVERIFY(RWZadeVudiConf::httpGet(m_service.baseUrl() + QStringLiteral("getScanConfig"), QString(), QString())
                .isEmpty());
    QVERIFY(RWZadeVudiConf::httpGet(m_service.baseUrl() + QStringLiteral("noSuchMethod"), QString(), QString())
                .isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
