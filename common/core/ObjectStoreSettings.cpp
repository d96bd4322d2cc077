/*
 * Reads the object-store settings out of conf.json text and derives the public URL prefix when the
 * file gives none. fromConfFile passes the configuration file's text from RWZadeVudiConf to
 * fromConfJson.
 */
#include "ObjectStoreSettings.h"

#include "RWZadeVudiConf.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Host and port of an endpoint given with or without a scheme.
QString endpointAuthority(const QString &endpoint)
{
    const QUrl url(endpoint.contains(QLatin1String("://")) ? endpoint : QStringLiteral("http://") + endpoint);
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

} // namespace

bool ObjectStoreSettings::isComplete() const
{
    return !endpoint.isEmpty() && !accessKeyId.isEmpty() && !accessKeySecret.isEmpty();
}

ObjectStoreSettings ObjectStoreSettings::fromConfJson(const QByteArray &json)
{
    // Malformed JSON or a missing key yields an empty object at each step. All fields then come
    // out empty and isComplete is false.
    const QJsonObject store = QJsonDocument::fromJson(json)
                                  .object()
                                  .value(QLatin1String("data"))
                                  .toObject()
                                  .value(QLatin1String("ObjectStore"))
                                  .toObject();
    ObjectStoreSettings settings;
    settings.endpoint = store.value(QLatin1String("Endpoint")).toString().trimmed();
    settings.publicUrlPrefix = store.value(QLatin1String("PublicUrlPrefix")).toString().trimmed();
    // The key pair is kept as written, unlike the trimmed endpoint and prefix.
    settings.accessKeyId = store.value(QLatin1String("AccessKeyId")).toString();
    settings.accessKeySecret = store.value(QLatin1String("AccessKeySecret")).toString();
    if (settings.publicUrlPrefix.isEmpty() && !settings.endpoint.isEmpty())
        settings.publicUrlPrefix = QStringLiteral("http://%1.%2/")
                                       .arg(QLatin1String(kBucket), endpointAuthority(settings.endpoint));
    else if (!settings.publicUrlPrefix.isEmpty() && !settings.publicUrlPrefix.endsWith(QLatin1Char('/')))
        settings.publicUrlPrefix += QLatin1Char('/');
    return settings;
}

ObjectStoreSettings ObjectStoreSettings::fromConfFile()
{
    return fromConfJson(RWZadeVudiConf::instance()->readConfFile());
}
