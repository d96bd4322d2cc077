/*
 * Writes num, ix, type and val of a question item to JSON and reads them back; valStr takes part
 * in neither.
 */
#include "TopicInfo.h"

QJsonObject TopicInfo::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("num"), num);
    obj.insert(QStringLiteral("ix"), ix);
    obj.insert(QStringLiteral("type"), type);
    obj.insert(QStringLiteral("val"), val);
    return obj;
}

void TopicInfo::fromJson(const QJsonObject &obj)
{
    num = obj.value(QLatin1String("num")).toInt();
    ix = obj.value(QLatin1String("ix")).toInt();
    // Without a "val" key the current value stays.
    if (obj.contains(QLatin1String("val")))
        val = obj.value(QLatin1String("val")).toInt();
    type = obj.value(QLatin1String("type")).toString();
}

bool TopicInfo::isNull() const
{
    return ix == 0 || num == 0 || type.isEmpty();
}
