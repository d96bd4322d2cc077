/*
 * Streams an HTTP download into a QSaveFile under size, header and time limits. start() issues the
 * request and wires up the reply: header changes go to acceptHeaders(), arriving data to
 * writeAvailable(), and the end of the reply to onReplyFinished(). That last handler repeats both
 * checks, commits and emits finished(). A failed check calls fail(), which sets m_failed, drops
 * the temporary file and aborts the reply. m_failed then silences later handlers, and the abort's
 * finished signal reports the failure.
 */
#include "PackageDownloader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QtDebug>

namespace {
// Shared by all downloaders, not kept per object.
int g_idleTimeoutMs = 30000;
// What the reply may hold in memory before the socket is no longer read.
constexpr qint64 kReadBufferSize = qint64(1) << 20;
constexpr qint64 kChunkSize = 64 * 1024;
}

PackageDownloader::PackageDownloader(QObject *parent)
    : QObject(parent)
    , m_pManager(new QNetworkAccessManager(this))
    , m_pReply(nullptr)
    , m_pDeadline(new QTimer(this))
    , m_maxPackageSize(kDefaultMaxPackageSize)
    , m_deadlineMs(kDefaultDeadlineMs)
    , m_expectedSize(-1)
    , m_received(0)
    , m_failed(false)
{
    m_pDeadline->setSingleShot(true);
    connect(m_pDeadline, &QTimer::timeout, this, &PackageDownloader::onDeadline);
}

PackageDownloader::~PackageDownloader() = default;

int PackageDownloader::idleTimeout()
{
    return g_idleTimeoutMs;
}

void PackageDownloader::setIdleTimeout(int ms)
{
    g_idleTimeoutMs = ms;
}

void PackageDownloader::setMaxPackageSize(qint64 bytes)
{
    m_maxPackageSize = bytes > 0 ? bytes : kDefaultMaxPackageSize;
}

void PackageDownloader::setDeadline(int ms)
{
    m_deadlineMs = ms > 0 ? ms : kDefaultDeadlineMs;
}

void PackageDownloader::start(const QUrl &url, const QString &targetPath)
{
    m_strTargetPath = targetPath;
    m_pFile.reset();
    m_expectedSize = -1;
    m_received = 0;
    m_failed = false;
    QNetworkRequest request(url);
    // A redirect comes back as the 3xx reply itself, which acceptHeaders() then refuses because
    // only 200 passes.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt aborts the reply after this many ms without data, and the reply ends with an error. The
    // single-shot deadline timer bounds the whole download instead.
    request.setTransferTimeout(g_idleTimeoutMs);
    // Asking for an encoding of our own also keeps Qt from inflating the
    // body in memory, where neither the read buffer nor the cap holds it.
    request.setRawHeader("Accept-Encoding", "identity");
    m_pReply = m_pManager->get(request);
    m_pReply->setReadBufferSize(kReadBufferSize);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &PackageDownloader::downloadProgress);
    connect(m_pReply, &QNetworkReply::metaDataChanged, this, &PackageDownloader::onMetaDataChanged);
    connect(m_pReply, &QNetworkReply::readyRead, this, &PackageDownloader::onReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &PackageDownloader::onReplyFinished);
    m_pDeadline->start(m_deadlineMs);
}

void PackageDownloader::onMetaDataChanged()
{
    if (!m_failed && m_pReply)
        acceptHeaders();
}

void PackageDownloader::onReadyRead()
{
    if (!m_failed && m_pReply)
        writeAvailable();
}

void PackageDownloader::onReplyFinished()
{
    QNetworkReply *reply = m_pReply;
    if (!reply)
        return;
    m_pDeadline->stop();
    if (!m_failed) {
        // The last bytes can still sit in the reply's buffer, so they are written here before
        // commit() compares the final byte count.
        if (reply->error() != QNetworkReply::NoError)
            fail(QStringLiteral("download failed: ") + reply->errorString());
        else if (acceptHeaders() && writeAvailable())
            commit();
    }
    m_pReply = nullptr;
    reply->deleteLater();
    // Still set only when the download was not committed. cancelWriting() makes QSaveFile discard
    // its temporary file, so the target stays as it was.
    if (m_pFile)
        m_pFile->cancelWriting();
    m_pFile.reset();
    emit finished(!m_failed);
}

void PackageDownloader::onDeadline()
{
    if (m_pReply)
        fail(QStringLiteral("the download did not end within %1 ms").arg(m_deadlineMs));
}

// Status, encoding and announced length are checked before the first byte is written.
bool PackageDownloader::acceptHeaders()
{
    // A missing status, as for a non-HTTP reply, reads as 0 and fails.
    const int status = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return false;
    }
    const QByteArray encoding = m_pReply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        fail(QStringLiteral("the package came with Content-Encoding ") + QString::fromLatin1(encoding.left(40)));
        return false;
    }
    // Without a length, only the cap in writeAvailable() limits the body, and m_expectedSize stays
    // -1.
    if (!m_pReply->hasRawHeader("Content-Length"))
        return true;
    bool valid = false;
    const qint64 announced = m_pReply->rawHeader("Content-Length").trimmed().toLongLong(&valid);
    if (!valid || announced < 0) {
        fail(QStringLiteral("malformed Content-Length ")
             + QString::fromLatin1(m_pReply->rawHeader("Content-Length").left(40)));
        return false;
    }
    if (announced > m_maxPackageSize) {
        fail(QStringLiteral("the package of %1 bytes exceeds the limit of %2 bytes")
                 .arg(announced)
                 .arg(m_maxPackageSize));
        return false;
    }
    m_expectedSize = announced;
    return true;
}

bool PackageDownloader::writeAvailable()
{
    if (!m_pFile) {
        // QSaveFile writes to a temporary file, and the target is replaced only by its commit().
        m_pFile.reset(new QSaveFile(m_strTargetPath));
        if (!m_pFile->open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot create ") + m_strTargetPath);
            return false;
        }
    }
    while (m_pReply->bytesAvailable() > 0) {
        const QByteArray chunk = m_pReply->read(kChunkSize);
        m_received += chunk.size();
        // Both limits are tested before the chunk is written. With 1000 bytes announced, 960
        // received and a 64-byte chunk, the count reaches 1024 and the chunk is never written.
        if (m_received > m_maxPackageSize) {
            fail(QStringLiteral("the package exceeds the limit of %1 bytes").arg(m_maxPackageSize));
            return false;
        }
        if (m_expectedSize >= 0 && m_received > m_expectedSize) {
            fail(QStringLiteral("more bytes than the announced %1").arg(m_expectedSize));
            return false;
        }
        if (m_pFile->write(chunk) != chunk.size()) {
            fail(QStringLiteral("cannot write ") + m_strTargetPath);
            return false;
        }
    }
    return true;
}

bool PackageDownloader::commit()
{
    if (m_received == 0) {
        fail(QStringLiteral("nothing was received"));
        return false;
    }
    if (m_expectedSize >= 0 && m_received != m_expectedSize) {
        fail(QStringLiteral("received %1 of the announced %2 bytes").arg(m_received).arg(m_expectedSize));
        return false;
    }
    if (!m_pFile->commit()) {
        fail(QStringLiteral("cannot write ") + m_strTargetPath);
        return false;
    }
    // Reset after committing, so onReplyFinished() finds no file to cancel.
    m_pFile.reset();
    return true;
}

// Ends the download: the partly written file is dropped, and aborting the
// reply brings its finished signal, which reports the failure.
void PackageDownloader::fail(const QString &reason)
{
    // Only the first failure is logged and acted on.
    if (m_failed)
        return;
    m_failed = true;
    qWarning().noquote() << "[PackageDownloader]:" << reason;
    if (m_pFile)
        m_pFile->cancelWriting();
    // Inside onReplyFinished() the reply is no longer running, so nothing is aborted, and that
    // handler itself emits the result.
    if (m_pReply && m_pReply->isRunning())
        m_pReply->abort();
}
