/*
 * Reads optional-question exception records from JSON. listFromJson parses an array and builds
 * each element through the constructor, which hands the object to operator=.
 */
#include "RWChooseTopicExcept.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString missingKeyText(const char *key)
{
    // The text names the missing key after a fixed prefix and 29 spaces of padding.
    return QStringLiteral("RWChooseTopicExcept::operator=(QJsonObject &object)")
        + QString(29, QLatin1Char(' ')) + QStringLiteral("-- > !object.contains(\"%1\")").arg(QLatin1String(key));
}

} // namespace

RWChooseTopicExcept::RWChooseTopicExcept(const QJsonObject &object)
{
    *this = object;
}

bool RWChooseTopicExcept::operator=(const QJsonObject &object)
{
    // Keys are checked in this order, so only the first missing one is reported and the fields
    // keep their defaults.
    if (!object.contains(QLatin1String("chooseTopicGroup"))) {
        errorText = missingKeyText("chooseTopicGroup");
        return false;
    }
    if (!object.contains(QLatin1String("val"))) {
        errorText = missingKeyText("val");
        return false;
    }
    chooseTopicGroup = object.value(QLatin1String("chooseTopicGroup")).toInt();
    val = object.value(QLatin1String("val")).toInt();
    return true;
}

QList<RWChooseTopicExcept> RWChooseTopicExcept::listFromJson(const QByteArray &json)
{
    QList<RWChooseTopicExcept> list;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return list;
    // A document that is not an array gives an empty list.
    for (const QJsonValue &value : doc.array())
        list.append(RWChooseTopicExcept(value.toObject()));
    return list;
}
