#include "PackageDownloader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QtDebug>

namespace {
int g_idleTimeoutMs = 30000;
}

PackageDownloader::PackageDownloader(QObject *parent)
    : QObject(parent)
    , m_pManager(new QNetworkAccessManager(this))
    , m_pReply(nullptr)
{
    connect(m_pManager, &QNetworkAccessManager::finished, this, &PackageDownloader::onDownloadFinished);
}

int PackageDownloader::idleTimeout()
{
    return g_idleTimeoutMs;
}

void PackageDownloader::setIdleTimeout(int ms)
{
    g_idleTimeoutMs = ms;
}

void PackageDownloader::start(const QUrl &url, const QString &targetPath)
{
    m_strTargetPath = targetPath;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(g_idleTimeoutMs);
    m_pReply = m_pManager->get(request);
    if (m_pReply)
        connect(m_pReply, &QNetworkReply::downloadProgress, this, &PackageDownloader::downloadProgress);
}

void PackageDownloader::onDownloadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply == m_pReply)
        m_pReply = nullptr;
    emit finished(save(reply));
}

bool PackageDownloader::save(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "[PackageDownloader::onDownloadFinished]: download failed:" << reply->errorString();
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        qWarning() << "[PackageDownloader::onDownloadFinished]: HTTP status" << status;
        return false;
    }
    QSaveFile file(m_strTargetPath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "[PackageDownloader::onDownloadFinished]: cannot create" << m_strTargetPath;
        return false;
    }
    const QByteArray package = reply->readAll();
    if (file.write(package) != package.size() || !file.commit()) {
        qWarning() << "[PackageDownloader::onDownloadFinished]: cannot write" << m_strTargetPath;
        return false;
    }
    return true;
}
