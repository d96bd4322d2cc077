#pragma once

#include "ChosenItem.h"
#include "TopicBlock.h"
#include "TopicInfo.h"

#include <QByteArray>
#include <QList>

// One objective question: its answer and, once filled from the card, its
// place on the card.
class ObjectInfo final : public TopicInfo
{
public:
    QJsonObject toJson() const override;
    // The element of an objective-exception list.
    QJsonObject toExceptJson() const;

    // Recomputes `valStr` and `choosedCnt` from `val` and `type`.
    void updateValStr();
    bool isAbnormal() const;

    int choosedCnt = 0;
    int optionCnt = -1;
    int pageIndex = 0;
    int sectionIndex = 0;
    TopicBlock block;
    int branchIndex = 0;
    QList<ChosenItem> chosen;
};

// Reads one objective item; an object lacking "ix", "num" or "val" gives
// a default item.
ObjectInfo readObjectInfo(const QJsonObject &obj);
// Reads a JSON array of objective items; unreadable text gives no items.
QList<ObjectInfo> readObjectInfoList(const QByteArray &bytes);
