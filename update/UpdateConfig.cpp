/*
 * Loads the updater settings from an INI file and falls back to empty or zero values for anything
 * missing or out of range.
 */
#include "UpdateConfig.h"

#include <QFileInfo>
#include <QSettings>

UpdateConfig UpdateConfig::read(const QString &path)
{
    UpdateConfig config;
    if (!QFileInfo::exists(path))
        return config;
    QSettings settings(path, QSettings::IniFormat);
    config.versionUrl = settings.value(QStringLiteral("versionUrl")).toString();
    config.versionMD5 = settings.value(QStringLiteral("versionMD5")).toString();
    bool valid = false;
    const qint64 maxSize = settings.value(QStringLiteral("maxPackageSize")).toString().toLongLong(&valid);
    config.maxPackageSize = valid && maxSize > 0 ? maxSize : 0;
    const qint64 deadline = settings.value(QStringLiteral("downloadDeadline")).toString().toLongLong(&valid);
    // Text like "12s" fails to parse and gives 0; 700000 exceeds the 604800-second cap and also
    // gives 0.
    config.downloadDeadlineSeconds = valid && deadline > 0 && deadline <= kMaxDeadlineSeconds ? int(deadline) : 0;
    return config;
}
