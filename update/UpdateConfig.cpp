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
    return config;
}
