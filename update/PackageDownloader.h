#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Downloads the package into memory and saves it in one piece. Only a reply
// with HTTP status 200 counts; redirects are not followed. A download that
// receives nothing for idleTimeout() ms is given up; the whole download has
// no time limit.
class PackageDownloader : public QObject
{
    Q_OBJECT
public:
    explicit PackageDownloader(QObject *parent = nullptr);

    static int idleTimeout();
    // Applies to downloads started afterwards.
    static void setIdleTimeout(int ms);

    // Sends the request; finished() follows, also for an empty or bad address.
    void start(const QUrl &url, const QString &targetPath);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // `saved`: the package was received whole and written to the target path.
    void finished(bool saved);

private slots:
    void onDownloadFinished(QNetworkReply *reply);

private:
    bool save(QNetworkReply *reply);

    QNetworkAccessManager *m_pManager;
    QNetworkReply *m_pReply;
    QString m_strTargetPath;
};
