/*
 * Converts objective answers to and from JSON and builds their display text from the answer bit
 * mask. toJson adds the option counts and chosen marks to the TopicInfo object. toExceptJson
 * writes a flat record without the marks.
 */
#include "ObjectInfo.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject ObjectInfo::toJson() const
{
    QJsonObject obj = TopicInfo::toJson();
    obj.insert(QStringLiteral("optionCnt"), optionCnt);
    obj.insert(QStringLiteral("choosedCnt"), choosedCnt);
    QJsonArray marks;
    // Each chosen mark becomes an {"idx", "score"} object, in list order. readObjectInfo reads the
    // same keys back.
    for (const ChosenItem &item : chosen) {
        QJsonObject mark;
        mark.insert(QStringLiteral("idx"), item.idx);
        mark.insert(QStringLiteral("score"), item.score);
        marks.append(mark);
    }
    obj.insert(QStringLiteral("chosen"), marks);
    return obj;
}

QJsonObject ObjectInfo::toExceptJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("ix"), ix);
    obj.insert(QStringLiteral("num"), num);
    obj.insert(QStringLiteral("type"), type);
    obj.insert(QStringLiteral("val"), val);
    obj.insert(QStringLiteral("optionCnt"), optionCnt);
    obj.insert(QStringLiteral("choosedCnt"), choosedCnt);
    obj.insert(QStringLiteral("valStr"), valStr);
    return obj;
}

void ObjectInfo::updateValStr()
{
    valStr.clear();
    choosedCnt = 0;
    // A zero or negative mask counts as no answer: it gets a fixed text and a count of 0.
    if (val <= 0) {
        valStr = QStringLiteral("未选");
        return;
    }
    // Judge items with mask 1, 2 or 3 get T, F or TF. Any other Judge mask, such as 4, falls
    // through to the letter loop and reads as C.
    if (type == QLatin1String("Judge")) {
        switch (val) {
        case 1:
            valStr = QStringLiteral("T");
            choosedCnt = 1;
            return;
        case 2:
            valStr = QStringLiteral("F");
            choosedCnt = 1;
            return;
        case 3:
            valStr = QStringLiteral("TF");
            choosedCnt = 2;
            return;
        default:
            break;
        }
    }
    // Bits 0 to 11 become the letters A to L, one mark each, and higher bits are ignored. Example:
    // val 5 (bits 0 and 2) gives "AC" and choosedCnt 2.
    for (int k = 0; k < 12; ++k) {
        if (val & (1 << k)) {
            valStr.append(QChar(65 + k));
            ++choosedCnt;
        }
    }
}

bool ObjectInfo::isAbnormal() const
{
    // Needs a current `choosedCnt`, so call it after updateValStr. Several marks flag every type
    // except MultiChoice; a negative mask flags nothing.
    return val == 0 || (choosedCnt > 1 && type != QLatin1String("MultiChoice"));
}

ObjectInfo readObjectInfo(const QJsonObject &obj)
{
    ObjectInfo item;
    // A default item returned here never goes through updateValStr.
    if (!obj.contains(QLatin1String("ix")) || !obj.contains(QLatin1String("num"))
        || !obj.contains(QLatin1String("val")))
        return item;
    item.num = obj.value(QLatin1String("num")).toInt();
    item.ix = obj.value(QLatin1String("ix")).toInt();
    item.val = obj.value(QLatin1String("val")).toInt();
    item.type = obj.value(QLatin1String("type")).toString();
    if (obj.contains(QLatin1String("optionCnt")))
        item.optionCnt = obj.value(QLatin1String("optionCnt")).toInt();
    if (obj.contains(QLatin1String("choosedCnt")))
        item.choosedCnt = obj.value(QLatin1String("choosedCnt")).toInt();
    item.valStr = obj.value(QLatin1String("valStr")).toString();
    if (obj.contains(QLatin1String("chosen"))) {
        for (const QJsonValue &value : obj.value(QLatin1String("chosen")).toArray()) {
            const QJsonObject mark = value.toObject();
            item.chosen.append(ChosenItem{mark.value(QLatin1String("idx")).toInt(),
                                          mark.value(QLatin1String("score")).toInt()});
        }
    }
    // The stored text and count never outlive a read: they follow the mask.
    item.updateValStr();
    return item;
}

QList<ObjectInfo> readObjectInfoList(const QByteArray &bytes)
{
    QList<ObjectInfo> items;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return items;
    // A document that is not an array yields no items. Elements that are not objects read as empty
    // objects and so give default items.
    for (const QJsonValue &value : doc.array())
        items.append(readObjectInfo(value.toObject()));
    return items;
}
