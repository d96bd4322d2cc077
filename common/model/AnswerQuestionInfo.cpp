/*
 * Converts a written-answer item to and from JSON. toJson writes all six keys. fromJson always
 * sets num and ix, and keeps the current value of any other field whose key is absent.
 */
#include "AnswerQuestionInfo.h"

QJsonObject AnswerQuestionInfo::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("num"), num);
    obj.insert(QStringLiteral("ix"), ix);
    obj.insert(QStringLiteral("score"), double(score));
    // Written as a number, so non-numeric text becomes 0; fromJson turns the number back into
    // text, for example 2 into "2".
    obj.insert(QStringLiteral("blockIndex"), blockIndex.toInt());
    obj.insert(QStringLiteral("isException"), isException);
    obj.insert(QStringLiteral("type"), type);
    return obj;
}

void AnswerQuestionInfo::fromJson(const QJsonObject &obj)
{
    num = obj.value(QLatin1String("num")).toInt();
    ix = obj.value(QLatin1String("ix")).toInt();
    if (obj.contains(QLatin1String("isException")))
        isException = obj.value(QLatin1String("isException")).toBool();
    if (obj.contains(QLatin1String("score")))
        score = float(obj.value(QLatin1String("score")).toDouble());
    if (obj.contains(QLatin1String("type")))
        type = obj.value(QLatin1String("type")).toString();
    if (obj.contains(QLatin1String("blockIndex")))
        blockIndex = QString::number(obj.value(QLatin1String("blockIndex")).toInt());
}
