#pragma once

#include <QString>

// What the launcher left in "./config.ini" for the updater.
class UpdateConfig
{
public:
    // Reads `versionUrl` and `versionMD5` from the INI file at `path`; both
    // stay empty when the file or a key is missing. `maxPackageSize` (bytes)
    // bounds the download; 0 (missing, not a positive number) means the
    // downloader's default. `downloadDeadline` (seconds) is the most the
    // whole download may take; 0 (missing, not a positive number, more than
    // kMaxDeadlineSeconds) means the downloader's default.
    static UpdateConfig read(const QString &path);

    static constexpr qint64 kMaxDeadlineSeconds = 7 * 24 * 3600;

    QString versionUrl;
    QString versionMD5;
    qint64 maxPackageSize = 0;
    int downloadDeadlineSeconds = 0;
};
