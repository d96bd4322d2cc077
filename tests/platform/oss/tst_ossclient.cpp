// The object-store client and the object-store stand-in, each checked
// against the other and against fixed values of the protocol.
#include "ClientConfiguration.h"
#include "ObjectStoreStandIn.h"
#include "OssClient.h"
#include "OssSdk.h"
#include "PutObjectRequest.h"
#include "TestHttp.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTcpSocket>
#include <QtTest>

#include <sstream>

namespace {

// The store is built with this same pair, so signatures made with it are accepted and other ids or
// secrets are refused.
const char kKeyId[] = "LTAIkeyid4711abc";
const char kKeySecret[] = "secret-30-letters-and-digits00";

// Copies the bytes into a stringstream that serves as the request body.
std::shared_ptr<std::iostream> streamOf(const QByteArray &bytes)
{
    auto stream = std::make_shared<std::stringstream>();
    stream->write(bytes.constData(), bytes.size());
    return stream;
}

QByteArray httpDate(const QDateTime &utc)
{
    // The C locale keeps day and month names in English whatever the system locale is, as an HTTP
    // Date header needs.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

QByteArray contentMd5(const QByteArray &bytes)
{
    // Returns the base64 MD5 digest, as the 24-character values in signatureAndDigest show.
    return Oss::ComputeContentMd5(bytes.constData(), size_t(bytes.size()));
}

} // namespace

class TestOssClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signatureAndDigest();
    void refusedRequests_data();
    void refusedRequests();
    void keyLeavingTheBucket();
    void putThenGetAtPublicUrl();
    void storeErrorsReachTheOutcome_data();
    void storeErrorsReachTheOutcome();
    void heldRequestTimesOut();

private:
    Oss::PutObjectOutcome put(const QString &key, const QByteArray &bytes, const QString &secret = kKeySecret,
                              int timeoutMs = 10000);

    // Built with the same key pair that put() uses by default. initTestCase starts it and init
    // resets it before each test.
    ObjectStoreStandIn m_store{kKeyId, kKeySecret};
};

void TestOssClient::initTestCase()
{
    // A failed SDK start is tolerated only where Qt has no SSL support.
    QVERIFY(Oss::InitializeSdk() || !QSslSocket::supportsSsl());
    QVERIFY(m_store.start());
}

void TestOssClient::init()
{
    // Resetting before each test means object(), keys() and requests() see only that test's
    // traffic.
    QVERIFY(m_store.reset());
}

Oss::PutObjectOutcome TestOssClient::put(const QString &key, const QByteArray &bytes, const QString &secret,
                                         int timeoutMs)
{
    // A new client is made for each call, so each put carries its own request timeout.
    Oss::ClientConfiguration configuration;
    configuration.requestTimeoutMs = timeoutMs;
    const Oss::OssClient client(m_store.endpoint(), QLatin1String(kKeyId), secret, configuration);
    Oss::PutObjectRequest request(QLatin1String(ObjectStoreStandIn::kBucket), key, streamOf(bytes));
    // Content-MD5 is always taken from the body that is sent, so the store's digest check passes
    // for every put.
    request.setContentMd5(contentMd5(bytes));
    return client.PutObject(request);
}

// Values worked out apart from this code, so client and stand-in cannot
// agree on a wrong form.
void TestOssClient::signatureAndDigest()
{
    // The second line is the digest of no bytes at all.
    QCOMPARE(contentMd5("hello world"), QByteArray("XrO7r+Li9tMPdlH3m4xHfn=="));
    QCOMPARE(contentMd5(""), QByteArray("1B2M2Y8AsgTpgAmY7PhCfg=="));
    // The inputs are the key id, secret, verb, Content-MD5, content type, Date and resource path.
    // The expected value has the form "OSS <key id>:<signature>".
    QCOMPARE(Oss::authorization(kKeyId, kKeySecret, "PUT", "XrO7r+Li9tMPdlH3m4xHfn==", "image/jpeg",
                                "Sat, 12 Dec 2026 16:30:32 GMT", "/velmo-online/2026/12/12/12/3/7/A.jpg"),
             QByteArray("OSS LTAIkeyid4711abc:FOlI/VnXtA1ZVJd8f95n4Z8Kyn4="));
}

// Raw PUTs, each spoiled in one way: refused with the store's status and
// code, and nothing stored.
void TestOssClient::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("keyId");
    QTest::addColumn<QByteArray>("secret");
    // Seconds added to the current time to make the Date header.
    QTest::addColumn<int>("dateOffsetSecs");
    // The bytes whose digest goes into Content-MD5. A null array leaves the header out.
    QTest::addColumn<QByteArray>("md5Of");
    QTest::addColumn<bool>("withSignature");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    const QByteArray body = "image bytes";
    const QString path = QStringLiteral("/velmo-online/a/b.jpg");
    QTest::newRow("no signature") << QByteArray(kKeyId) << QByteArray(kKeySecret) << 0 << body << false << path
                                  << 403 << "AccessDenied";
    QTest::newRow("wrong signature") << QByteArray(kKeyId) << QByteArray("another-secret") << 0 << body << true
                                     << path << 403 << "SignatureDoesNotMatch";
    QTest::newRow("unknown key id") << QByteArray("LTAIunknown00000") << QByteArray(kKeySecret) << 0 << body << true
                                    << path << 403 << "InvalidAccessKeyId";
    // Sixteen minutes in either direction is past the clock skew the store accepts.
    QTest::newRow("stale Date") << QByteArray(kKeyId) << QByteArray(kKeySecret) << -16 * 60 << body << true << path
                                << 403 << "RequestTimeTooSkewed";
    QTest::newRow("Date ahead") << QByteArray(kKeyId) << QByteArray(kKeySecret) << 16 * 60 << body << true << path
                                << 403 << "RequestTimeTooSkewed";
    // The digest of different bytes from the body.
    QTest::newRow("wrong Content-MD5") << QByteArray(kKeyId) << QByteArray(kKeySecret) << 0
                                       << QByteArray("other bytes") << true << path << 400 << "InvalidDigest";
    QTest::newRow("no Content-MD5") << QByteArray(kKeyId) << QByteArray(kKeySecret) << 0 << QByteArray() << true
                                    << path << 400 << "MissingContentMD5";
    // The signature still names the store's bucket (see refusedRequests), so only the bucket in
    // the path is wrong.
    QTest::newRow("other bucket") << QByteArray(kKeyId) << QByteArray(kKeySecret) << 0 << body << true
                                  << QStringLiteral("/other-bucket/a/b.jpg") << 404 << "NoSuchBucket";
}

void TestOssClient::refusedRequests()
{
    QFETCH(QByteArray, keyId);
    QFETCH(QByteArray, secret);
    QFETCH(int, dateOffsetSecs);
    QFETCH(QByteArray, md5Of);
    QFETCH(bool, withSignature);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, code);

    const QByteArray body = "image bytes";
    // isNull rather than isEmpty: only the row that passes QByteArray() has no digest.
    const QByteArray md5 = md5Of.isNull() ? QByteArray() : contentMd5(md5Of);
    const QByteArray date = httpDate(QDateTime::currentDateTimeUtc().addSecs(dateOffsetSecs));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(m_store.port()).arg(path), QUrl::StrictMode);
    // mid(13) drops the first 13-character path segment and puts the store's bucket in its place.
    // So "/other-bucket/a/b.jpg" is signed as the store's bucket plus "/a/b.jpg", with any
    // percent-encoding decoded.
    const QByteArray resource = "/velmo-online" + QUrl::fromPercentEncoding(path.mid(13).toUtf8()).toUtf8();
    TestHttp::Headers headers{{"Date", date}, {"Content-Type", "image/jpeg"}};
    if (!md5.isEmpty())
        headers.append({"Content-MD5", md5});
    if (withSignature)
        headers.append({"Authorization", Oss::authorization(keyId, secret, "PUT", md5, "image/jpeg", date, resource)});

    const TestHttp::Reply reply = TestHttp::send("PUT", url, headers, body);
    QVERIFY(reply.answered);
    QCOMPARE(reply.status, status);
    // The store's error body is XML with a Code and a Message element. The body is printed if the
    // expected code is missing.
    QVERIFY2(reply.body.contains("<Code>" + code.toUtf8() + "</Code>"), reply.body.constData());
    QVERIFY(reply.body.contains("<Message>"));
    QVERIFY(m_store.object(QStringLiteral("a/b.jpg")).isNull());
    const QJsonArray requests = m_store.requests();
    // Refused requests are still recorded, along with the status they got.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).toObject().value(QLatin1String("status")).toInt(), status);
}

// Sent as raw text: a URL class would resolve the dot segments first.
void TestOssClient::keyLeavingTheBucket()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_store.port()));
    QVERIFY(socket.waitForConnected(5000));
    // Connection: close makes the store end the connection after its answer, which ends the read
    // loop below. Otherwise the loop stops after 5 s without data.
    socket.write("PUT /velmo-online/a/../../escape.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n"
                 "Connection: close\r\n\r\nx");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
    QVERIFY(reply.contains("<Code>InvalidObjectName</Code>"));
}

void TestOssClient::putThenGetAtPublicUrl()
{
    QByteArray bytes;
    // char(i * 7) cycles through all 256 byte values, and 70000 bytes is more than 64 KiB.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7));
    const QString key = QStringLiteral("2026/12/12/12/3/7/%1.jpg").arg(QLatin1String("ABCDEF"));

    const Oss::PutObjectOutcome outcome = put(key, bytes);
    QVERIFY2(outcome.isSuccess(), qPrintable(outcome.error().code + QLatin1Char(' ') + outcome.error().message));
    QCOMPARE(m_store.object(key), bytes);

    // Fetched without a signature, through the public URL prefix.
    const TestHttp::Reply reply = TestHttp::send("GET", QUrl(m_store.publicUrlPrefix() + key));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, bytes);

    const QJsonArray requests = m_store.requests();
    // Only the PUT appears in the record; the public GET is not counted.
    QCOMPARE(requests.size(), 1);
    const QJsonObject recorded = requests.at(0).toObject();
    QCOMPARE(recorded.value(QLatin1String("key")).toString(), key);
    QCOMPARE(recorded.value(QLatin1String("md5")).toString(), QString::fromLatin1(contentMd5(bytes)));
    QCOMPARE(recorded.value(QLatin1String("status")).toInt(), 200);

    // The same bytes again land on the same object.
    QVERIFY(put(key, bytes).isSuccess());
    // A second put on the same key leaves one key, not two.
    QCOMPARE(m_store.keys(), QStringList{key});
}

void TestOssClient::storeErrorsReachTheOutcome_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("failStatus");
    QTest::addColumn<QString>("code");

    QTest::newRow("refused signature") << QStringLiteral("wrong-secret") << 0 << "SignatureDoesNotMatch";
    // setFail makes the store answer one request with 503, which this row expects to be reported
    // as InternalError.
    QTest::newRow("store failure") << QString::fromLatin1(kKeySecret) << 503 << "InternalError";
}

void TestOssClient::storeErrorsReachTheOutcome()
{
    QFETCH(QString, secret);
    QFETCH(int, failStatus);
    QFETCH(QString, code);

    if (failStatus)
        QVERIFY(m_store.setFail(1, failStatus));
    // Goes through the client, so the code checked is the one it parsed from the store's answer.
    const Oss::PutObjectOutcome outcome = put(QStringLiteral("a/b.jpg"), "bytes", secret);
    QVERIFY(!outcome.isSuccess());
    QCOMPARE(outcome.error().code, code);
    QVERIFY(!outcome.error().message.isEmpty());
    QVERIFY(m_store.object(QStringLiteral("a/b.jpg")).isNull());
}

void TestOssClient::heldRequestTimesOut()
{
    // The store holds each answer for 5 s, while the client waits only 200 ms.
    QVERIFY(m_store.setDelay(5000));
    QElapsedTimer elapsed;
    elapsed.start();
    const Oss::PutObjectOutcome outcome = put(QStringLiteral("a/held.jpg"), "bytes", kKeySecret, 200);
    // Well under the 5 s delay, so the client gave up on its own timeout rather than waiting for
    // the store's answer.
    QVERIFY(elapsed.elapsed() < 4000);
    QVERIFY(!outcome.isSuccess());
    QCOMPARE(outcome.error().code, QStringLiteral("RequestTimeout"));
}

QTEST_GUILESS_MAIN(TestOssClient)
#include "tst_ossclient.moc"
