/*
 * Reads one standard-answer entry, setting only the fields whose keys are present, so absent keys
 * keep the struct defaults.
 */
#include "RightAnswerInfo.h"

#include <QJsonArray>

RightAnswerInfo RightAnswerInfo::fromJson(const QJsonObject &obj)
{
    RightAnswerInfo info;
    if (obj.contains(QLatin1String("ix")))
        info.ix = obj.value(QLatin1String("ix")).toInt();
    if (obj.contains(QLatin1String("num")))
        info.num = obj.value(QLatin1String("num")).toInt();
    if (obj.contains(QLatin1String("score")))
        info.score = float(obj.value(QLatin1String("score")).toDouble());
    if (obj.contains(QLatin1String("type")))
        info.type = obj.value(QLatin1String("type")).toString();
    // Read as a number and turned into text, so 2 becomes "2". A string value reads as 0 and
    // becomes "0".
    if (obj.contains(QLatin1String("blockIndex")))
        info.blockIndex = QString::number(obj.value(QLatin1String("blockIndex")).toInt());
    if (obj.contains(QLatin1String("val")))
        info.val = obj.value(QLatin1String("val")).toInt();
    if (obj.contains(QLatin1String("missScore")))
        info.missScore = float(obj.value(QLatin1String("missScore")).toDouble());
    if (obj.contains(QLatin1String("specialType")))
        info.specialType = obj.value(QLatin1String("specialType")).toInt();
    if (obj.contains(QLatin1String("scoreRules"))) {
        // A rule missing val or score gets 0 for it. A non-array value adds no rules.
        for (const QJsonValue &value : obj.value(QLatin1String("scoreRules")).toArray()) {
            const QJsonObject rule = value.toObject();
            info.scoreRules.append({rule.value(QLatin1String("val")).toInt(),
                                    float(rule.value(QLatin1String("score")).toDouble())});
        }
    }
    return info;
}
