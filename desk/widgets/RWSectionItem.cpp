/*
 * A frame rectangle with a faint blue 2-wide pen; its destructor deletes the blank items it lists.
 */
#include "RWSectionItem.h"

#include "ItemPen.h"
#include "RWRectItem.h"

RWSectionItem::RWSectionItem(const QRectF &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(rect, parent)
{
    setPen(itemPen(QColor(0, 0, 255, 40), 2));
}

RWSectionItem::~RWSectionItem()
{
    qDeleteAll(items);
}

int RWSectionItem::type() const
{
    return Type;
}
