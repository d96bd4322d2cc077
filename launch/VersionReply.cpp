/*
 * Reads the getClientVersion reply. isSuccess only scans the raw bytes. parse resets every member,
 * then fills them from the "data" object, with stringMember turning a missing or non-string value
 * into an empty string.
 */
#include "VersionReply.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {
QString stringMember(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}
}

bool VersionReply::isSuccess(const QByteArray &body)
{
    return body.contains("code\":0");
}

bool VersionReply::parse(const QByteArray &body)
{
    *this = VersionReply();
    QJsonParseError error;
    // The UTF-8 round trip replaces invalid byte sequences before the JSON parser sees them.
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    if (!doc.isObject()) {
        qDebug() << "json： " << error.errorString();
        return true;
    }
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    if (!data.isObject())
        return true;
    const QJsonObject object = data.toObject();
    secretKey = stringMember(object, "secretKey");
    versionDownUrl = stringMember(object, "versionDownUrl");
    versionNo = stringMember(object, "versionNo");
    versionUpdateDesc = stringMember(object, "versionUpdateDesc");
    // Only the key's presence is tested, so versionDesc is read even when versionUpdateDesc is not
    // a string.
    if (object.contains(QLatin1String("versionUpdateDesc")))
        versionDesc = stringMember(object, "versionDesc");
    return true;
}
