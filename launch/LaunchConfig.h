#pragma once

#include <QString>
#include <QUrl>

// The launcher's settings files: where the version check asks, and the keys
// it leaves in "./config.ini" for the console and the updater. Every write
// is on disk when the call returns, because the launcher may end at once.
class LaunchConfig
{
public:
    // The address of "getClientVersion": scheme, host and port of the
    // top-level member "VersionHost" of conf/conf.json below the program
    // folder when that is a URL with a host, else those of `serviceUri`.
    static QUrl versionUrl(const QString &serviceUri);

    // After a successful check: `isShowScanDrive` "false" when the file is
    // new, then `versionDesc` (also when empty).
    static void writeVersionDesc(const QString &iniPath, const QString &versionDesc);

    // When another version is published: `versionUrl` and `versionMD5`.
    static void writeVersionPackage(const QString &iniPath, const QString &url, const QString &md5);
};
