#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// Downloads the package straight into the target file as it arrives, so the
// package is never held in memory. Only a reply with HTTP status 200 counts;
// redirects are not followed. The download fails, and the target is left as
// it was, when nothing arrives, when the received byte count differs from the
// announced Content-Length (a malformed or negative one fails at once), or
// when the package would exceed maxPackageSize(). The package is asked for
// as it is stored (no content encoding), so the cap counts the very bytes
// written; a reply that comes encoded anyway fails at once. A download that
// receives nothing for idleTimeout() ms is given up, and so is one that has
// not ended within deadline() ms.
class PackageDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMaxPackageSize = qint64(1) << 30;
    static constexpr int kDefaultDeadlineMs = 60 * 60 * 1000;

    explicit PackageDownloader(QObject *parent = nullptr);
    ~PackageDownloader() override;

    static int idleTimeout();
    // Applies to downloads started afterwards.
    static void setIdleTimeout(int ms);

    qint64 maxPackageSize() const { return m_maxPackageSize; }
    // Applies to downloads started afterwards; 0 or less restores the default.
    void setMaxPackageSize(qint64 bytes);

    int deadline() const { return m_deadlineMs; }
    // Applies to downloads started afterwards; 0 or less restores the default.
    void setDeadline(int ms);

    // Sends the request; finished() follows, also for an empty or bad address.
    void start(const QUrl &url, const QString &targetPath);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // `saved`: the package was received whole and written to the target path.
    void finished(bool saved);

private slots:
    void onMetaDataChanged();
    void onReadyRead();
    void onReplyFinished();
    void onDeadline();

private:
    bool acceptHeaders();
    bool writeAvailable();
    bool commit();
    void fail(const QString &reason);

    QNetworkAccessManager *m_pManager;
    QNetworkReply *m_pReply;
    QTimer *m_pDeadline;
    std::unique_ptr<QSaveFile> m_pFile;
    QString m_strTargetPath;
    qint64 m_maxPackageSize;
    int m_deadlineMs;
    qint64 m_expectedSize;
    qint64 m_received;
    bool m_failed;
};
