/*
 * Builds the version-check address and writes the launcher's keys to an INI file. The address
 * takes its host from conf/conf.json when that file names one. writeValues restricts the file
 * before each write and syncs it at the end.
 */
#include "LaunchConfig.h"

#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {
const char kVersionPath[] = "/exam-scan-webapp/api/scan/getClientVersion";

QString configuredHost()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/conf/conf.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("VersionHost"));
    // A missing file, bad JSON, a missing key or a non-string value each give an empty string,
    // which versionUrl treats as having no host.
    return value.isString() ? value.toString() : QString();
}

void writeValues(const QString &iniPath, std::initializer_list<std::pair<const char *, QString>> values)
{
    // The console's settings file: private before the first write.
    PrivateFiles::restrictFile(iniPath, true);
    QSettings settings(iniPath, QSettings::IniFormat);
    for (const auto &value : values)
        settings.setValue(QLatin1String(value.first), value.second);
    settings.sync();
}
}

QUrl LaunchConfig::versionUrl(const QString &serviceUri)
{
    QUrl host(configuredHost());
    if (!host.isValid() || host.host().isEmpty())
        host = QUrl(serviceUri);
    QUrl url;
    url.setScheme(host.scheme());
    url.setHost(host.host());
    // port() is -1 when the host names none, and setPort(-1) leaves the URL without a port.
    url.setPort(host.port());
    url.setPath(QLatin1String(kVersionPath));
    return url;
}

void LaunchConfig::writeVersionDesc(const QString &iniPath, const QString &versionDesc)
{
    if (!QFile::exists(iniPath))
        writeValues(iniPath, {{"isShowScanDrive", QStringLiteral("false")}});
    writeValues(iniPath, {{"versionDesc", versionDesc}});
}

void LaunchConfig::writeVersionPackage(const QString &iniPath, const QString &url, const QString &md5)
{
    writeValues(iniPath, {{"versionUrl", url}, {"versionMD5", md5}});
}
