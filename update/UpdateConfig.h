#pragma once

#include <QString>

// What the launcher left in "./config.ini" for the updater.
class UpdateConfig
{
public:
    // Reads `versionUrl` and `versionMD5` from the INI file at `path`; both
    // stay empty when the file or a key is missing. `maxPackageSize` (bytes)
    // bounds the download; 0 (missing, not a positive number) means the
    // downloader's default.
    static UpdateConfig read(const QString &path);

    QString versionUrl;
    QString versionMD5;
    qint64 maxPackageSize = 0;
};
