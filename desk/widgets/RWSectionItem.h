#pragma once

#include <QGraphicsRectItem>
#include <QString>
#include <QVector>

class RWRectItem;

// The frame of a fill-in or written-answer section. It owns the blank
// rectangles of a fill-in section (`items`), though they are children of
// the page item.
class RWSectionItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 104 };

    explicit RWSectionItem(const QRectF &rect, QGraphicsItem *parent = nullptr);
    ~RWSectionItem() override;

    int type() const override;

    int sectionIndex = 0;
    int ix = 0;
    QString blockIndex = QStringLiteral("0");
    QVector<RWRectItem *> items;
};
