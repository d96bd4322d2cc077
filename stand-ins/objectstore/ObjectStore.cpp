#include "ObjectStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QStringList>

#include <chrono>
#include <thread>

namespace {

// Parsed through the C locale, so English day and month names match regardless of the system
// locale.
const char kDateFormat[] = "ddd, dd MMM yyyy HH:mm:ss 'GMT'";
// Fifteen minutes either way, i.e. 900 seconds.
const qint64 kAllowedSkewSecs = 15 * 60;

QByteArray header(const httplib::Request &req, const char *name)
{
    return QByteArray::fromStdString(req.get_header_value(name));
}

QString hostName(const httplib::Request &req)
{
    const QString host = QString::fromStdString(req.get_header_value("Host"));
    // Drops a port after the last colon, so a Host of "name:9000" gives "name".
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? host : host.left(colon);
}

// Builds the XML error body with code, message and request id.
std::string errorXml(const char *code, const std::string &message, int requestId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + std::string(code) + "</Code>\n  <Message>"
        + message + "</Message>\n  <RequestId>" + std::to_string(requestId) + "</RequestId>\n</Error>\n";
}

} // namespace

ObjectStore::ObjectStore(const QString &root, const QByteArray &keyId, const QByteArray &keySecret,
                         const QString &bucket)
    : m_root(root)
    , m_keyId(keyId)
    , m_keySecret(keySecret)
    , m_bucket(bucket)
{
    m_server.Get("/__control/([a-z]+)", [this](const httplib::Request &req, httplib::Response &res) { control(req, res); });
    m_server.Post("/__control/([a-z]+)", [this](const httplib::Request &req, httplib::Response &res) { control(req, res); });
    m_server.Put("/.*", [this](const httplib::Request &req, httplib::Response &res) { put(req, res); });
    m_server.Get("/.*", [this](const httplib::Request &req, httplib::Response &res) { get(req, res); });
}

int ObjectStore::bind(int port)
{
    if (port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : -1;
}

void ObjectStore::run()
{
    m_server.listen_after_bind();
}

// A Host starting with "<bucket>." means the whole path is the key. Otherwise the first path
// segment is the bucket and the rest is the key, so "/b/x/y" names key "x/y" in bucket "b". Keys
// with empty, "." or ".." segments or backslashes are refused so the file path stays inside the
// bucket folder; an empty key is refused as one empty segment.
bool ObjectStore::objectOf(const httplib::Request &req, QString *key, Refusal *refusal) const
{
    const QString path = QString::fromStdString(req.path).mid(1);
    const QString host = hostName(req);
    QString bucket;
    if (host.startsWith(m_bucket + QLatin1Char('.'))) {
        bucket = m_bucket;
        *key = path;
    } else {
        bucket = path.section(QLatin1Char('/'), 0, 0);
        *key = path.section(QLatin1Char('/'), 1);
    }
    if (bucket != m_bucket) {
        *refusal = {404, "NoSuchBucket", "The specified bucket does not exist."};
        return false;
    }
    const QStringList segments = key->split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('\\'))) {
            *refusal = {400, "InvalidObjectName", "The specified object name is not valid."};
            return false;
        }
    }
    return true;
}

// Checks run in order: header form, key id, date and skew, signature, then Content-MD5 presence
// and value. The first failure is returned, and an empty Refusal, whose code tests false in put,
// means success.
ObjectStore::Refusal ObjectStore::checkPut(const httplib::Request &req, const QString &key) const
{
    const QByteArray authorization = header(req, "Authorization");
    if (!authorization.startsWith("OSS ") || !authorization.contains(':'))
        return {403, "AccessDenied", "The request carries no OSS signature."};
    const QByteArray credentials = authorization.mid(4);
    // Everything before the first colon is the key id, and everything after it is the signature.
    const int colon = credentials.indexOf(':');
    if (credentials.left(colon) != m_keyId)
        return {403, "InvalidAccessKeyId", "The access key id does not exist."};

    const QByteArray date = header(req, "Date");
    QDateTime sent = QLocale::c().toDateTime(QString::fromLatin1(date), QLatin1String(kDateFormat));
    if (!sent.isValid())
        return {403, "AccessDenied", "The Date header is missing or not in RFC 1123 form."};
    // The parsed time carries no zone, so it is marked UTC to match the GMT header before the skew
    // comparison.
    sent.setTimeSpec(Qt::UTC);
    if (qAbs(sent.secsTo(QDateTime::currentDateTimeUtc())) > kAllowedSkewSecs)
        return {403, "RequestTimeTooSkewed", "The difference between the request time and the server's time is too large."};

    const QByteArray contentMd5 = header(req, "Content-MD5");
    // Verb, Content-MD5, Content-Type and Date joined by newlines, followed by "/bucket/key"; the
    // result is signed with HMAC-SHA1 and base64-encoded.
    const QByteArray stringToSign = "PUT\n" + contentMd5 + '\n' + header(req, "Content-Type") + '\n' + date + "\n/"
        + m_bucket.toUtf8() + '/' + key.toUtf8();
    const QByteArray expected =
        QMessageAuthenticationCode::hash(stringToSign, m_keySecret, QCryptographicHash::Sha1).toBase64();
    if (credentials.mid(colon + 1) != expected)
        return {403, "SignatureDoesNotMatch", "The request signature we calculated does not match the signature you provided."};

    // Presence is tested only after the signature, so a request signed over an empty MD5 line
    // reaches this 400.
    if (contentMd5.isEmpty())
        return {400, "MissingContentMD5", "The Content-MD5 header is required."};
    const QByteArray body = QByteArray::fromStdString(req.body);
    if (contentMd5 != QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64())
        return {400, "InvalidDigest", "The Content-MD5 you specified is not valid."};
    return {};
}

// Counts itself as in progress before the delay so that reset waits for it; every path through
// this method ends in record, which decrements the count.
void ObjectStore::put(const httplib::Request &req, httplib::Response &res)
{
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_putsInProgress;
        delayMs = m_delayMs;
    }
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

    QString key;
    Refusal refusal;
    if (objectOf(req, &key, &refusal))
        refusal = checkPut(req, key);
    // Forced failures are consumed only by PUTs that passed every check. After fail?count=2, the
    // next two valid PUTs get InternalError with m_failStatus and the third is stored.
    if (!refusal.code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failCount > 0) {
            --m_failCount;
            refusal = {m_failStatus, "InternalError", "We encountered an internal error. Please try again."};
        }
    }
    if (!refusal.code) {
        const QString path = m_root + QLatin1Char('/') + m_bucket + QLatin1Char('/') + key;
        // Creates the bucket folder and any folders named by the key's segments.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Written to a temporary file and renamed, so a reader never meets half an object.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(req.body.data(), qint64(req.body.size())) < 0
            || !file.commit())
            refusal = {500, "InternalError", "The object could not be written."};
    }
    if (refusal.code) {
        refuse(res, refusal);
    } else {
        // The ETag is the body's MD5 in uppercase hex, wrapped in quotes.
        const QByteArray etag = QCryptographicHash::hash(QByteArray::fromStdString(req.body), QCryptographicHash::Md5)
                                    .toHex()
                                    .toUpper();
        res.set_header("ETag", "\"" + etag.toStdString() + "\"");
        res.status = 200;
    }
    // Refused PUTs are recorded as well, with their error status.
    record(req, key, res.status);
}

// Reads need no signature. A file that is absent or cannot be opened gives NoSuchKey.
void ObjectStore::get(const httplib::Request &req, httplib::Response &res)
{
    QString key;
    Refusal refusal;
    if (!objectOf(req, &key, &refusal)) {
        refuse(res, refusal);
        return;
    }
    QFile file(m_root + QLatin1Char('/') + m_bucket + QLatin1Char('/') + key);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(res, {404, "NoSuchKey", "The specified key does not exist."});
        return;
    }
    res.set_content(file.readAll().toStdString(), "application/octet-stream");
}

// Each refusal takes the next request id under the lock, starting from 1.
void ObjectStore::refuse(httplib::Response &res, const Refusal &refusal)
{
    int requestId = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        requestId = ++m_requestCounter;
    }
    res.status = refusal.status;
    res.set_content(errorXml(refusal.code, refusal.message, requestId), "application/xml");
}

// Logs the key, the Content-MD5 header and the status with a UTC time in milliseconds. Notifying
// after the unlock lets a waiting reset re-check the count.
void ObjectStore::record(const httplib::Request &req, const QString &key, int status)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({key.toStdString(), req.get_header_value("Content-MD5"), status, time.toStdString()});
        --m_putsInProgress;
    }
    m_putsDone.notify_all();
}

void ObjectStore::control(const httplib::Request &req, httplib::Response &res)
{
    const std::string what = req.matches[1];
    std::unique_lock<std::mutex> lock(m_mutex);
    // requests answers only GET; reset, fail and delay respond to either method.
    if (what == "requests" && req.method == "GET") {
        res.set_content(requestsJson(), "application/json");
    } else if (what == "reset") {
        // A PUT its client gave up on, still held or handled, must not be
        // recorded after the reset.
        if (!m_putsDone.wait_for(lock, std::chrono::seconds(20), [this] { return m_putsInProgress == 0; })) {
            res.status = 503;
            return;
        }
        m_failCount = 0;
        m_failStatus = 500;
        m_delayMs = 0;
        m_requests.clear();
    } else if (what == "fail") {
        // A missing count becomes 0 through atoi, which clears pending failures. The status
        // defaults to 500.
        m_failCount = std::atoi(req.get_param_value("count").c_str());
        m_failStatus = req.has_param("status") ? std::atoi(req.get_param_value("status").c_str()) : 500;
    } else if (what == "delay") {
        m_delayMs = std::atoi(req.get_param_value("ms").c_str());
    } else {
        res.status = 404;
    }
}

// control calls this with m_mutex held.
std::string ObjectStore::requestsJson()
{
    QJsonArray requests;
    for (const Recorded &r : m_requests) {
        requests.append(QJsonObject{{QStringLiteral("key"), QString::fromStdString(r.key)},
                                    {QStringLiteral("md5"), QString::fromStdString(r.md5)},
                                    {QStringLiteral("status"), r.status},
                                    {QStringLiteral("time"), QString::fromStdString(r.time)}});
    }
    return QJsonDocument(requests).toJson(QJsonDocument::Compact).toStdString();
}
