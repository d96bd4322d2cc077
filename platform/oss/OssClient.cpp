/*
 * Sends one PUT of an object to the store and turns its reply into a PutObjectOutcome. PutObject
 * builds the path from the percent-encoded key, names the bucket in the Host header, and signs the
 * request through authorization() with the same Content-MD5, Content-Type and Date it sends. It
 * then runs a local event loop until the reply finishes or the configured time-out fires.
 * Transport failures get our own codes; non-2xx replies take the store's XML Code and Message.
 */
#include "OssClient.h"

#include "OssSdk.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QXmlStreamReader>

namespace Oss {

namespace {

QUrl endpointUrl(const QString &endpoint)
{
    const QString trimmed = endpoint.trimmed();
    return QUrl(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed);
}

QString encodedKey(const QString &key)
{
    // Each segment is encoded on its own so the slashes stay path separators: "a b/c.png" becomes
    // "a%20b/c.png".
    QStringList segments = key.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

// Code and Message of the store's XML error reply.
OssError storeError(int status, const QByteArray &body)
{
    OssError error;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Code"))
            error.code = xml.readElementText();
        else if (xml.name() == QLatin1String("Message"))
            error.message = xml.readElementText();
    }
    // A reply without a Code element, such as an empty body, still gets a code: status 502 gives
    // "HttpStatus502".
    if (error.code.isEmpty())
        error.code = QStringLiteral("HttpStatus%1").arg(status);
    return error;
}

} // namespace

OssClient::OssClient(const QString &endpoint, const QString &accessKeyId, const QString &accessKeySecret,
                     const ClientConfiguration &configuration)
    : m_endpoint(endpointUrl(endpoint))
    , m_accessKeyId(accessKeyId.toUtf8())
    , m_accessKeySecret(accessKeySecret.toUtf8())
    , m_configuration(configuration)
{
}

PutObjectOutcome OssClient::PutObject(const PutObjectRequest &request) const
{
    const QByteArray body = request.body();
    const QByteArray contentType = request.contentType();
    // The C locale keeps day and month names in English whatever the system locale, and the same
    // bytes are both sent and signed.
    const QByteArray date =
        QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
    const QByteArray resource = (QLatin1Char('/') + request.bucket() + QLatin1Char('/') + request.key()).toUtf8();

    QUrl url = m_endpoint;
    // Not the decoded mode, so the percent signs from encodedKey() are kept instead of being
    // encoded a second time.
    url.setPath(QLatin1Char('/') + encodedKey(request.key()), QUrl::StrictMode);
    QString host = request.bucket() + QLatin1Char('.') + m_endpoint.host();
    // port() is -1 when the endpoint names no port, so the Host header carries a port only when
    // one was given.
    if (m_endpoint.port() > 0)
        host += QLatin1Char(':') + QString::number(m_endpoint.port());

    QNetworkRequest http(url);
    http.setRawHeader("Host", host.toUtf8());
    http.setRawHeader("Date", date);
    http.setRawHeader("Content-MD5", request.contentMd5());
    http.setRawHeader("Content-Type", contentType);
    http.setRawHeader("Authorization", authorization(m_accessKeyId, m_accessKeySecret, "PUT", request.contentMd5(),
                                                     contentType, date, resource));

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.put(http, body);
    // Qt's text for a refused certificate does not say what was wrong with it.
    QStringList certificateErrors;
    QObject::connect(reply, &QNetworkReply::sslErrors, [&certificateErrors](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            certificateErrors << error.errorString();
    });
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_configuration.requestTimeoutMs);
    // When the reply has already finished, its finished signal is past and exec() would only end
    // at the time-out.
    if (!reply->isFinished())
        loop.exec();

    if (!reply->isFinished()) {
        reply->abort();
        return PutObjectOutcome(OssError{QStringLiteral("RequestTimeout"),
                                         QStringLiteral("no reply within %1 ms").arg(m_configuration.requestTimeoutMs)});
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No HTTP status means no reply was read at all, such as a refused connection or a failed TLS
    // handshake.
    if (status == 0) {
        QString message = reply->errorString();
        if (!certificateErrors.isEmpty())
            message += QStringLiteral(" (") + certificateErrors.join(QStringLiteral("; ")) + QLatin1Char(')');
        return PutObjectOutcome(OssError{QStringLiteral("NetworkError"), message});
    }
    if (status < 200 || status >= 300)
        return PutObjectOutcome(storeError(status, reply->readAll()));
    return PutObjectOutcome();
}

} // namespace Oss
