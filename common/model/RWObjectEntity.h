#pragma once

#include "ObjectInfo.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The objective questions of the current answer card, by ix, with the
// place of each on the card.
class RWObjectEntity
{
public:
    virtual ~RWObjectEntity() = default;

    bool loadAnswerCard(const QByteArray &cardBytes);
    // Copies the card place of the entry with the item's ix into the item.
    bool fillObjectLayout(ObjectInfo &item) const;
    QString errorText() const;

    QMap<int, ObjectInfo> items;

private:
    QString m_errorText;
};
