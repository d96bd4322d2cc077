/*
 * Places a tool tip under a graphics item by mapping the item's bottom-left scene corner into the
 * first view's viewport, then into the view, then into the view's parent.
 */
#include "ItemToolTip.h"

#include "RWToolTip.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>

void ItemToolTip::show(const QGraphicsItem *item, const QString &text)
{
    qDebug() << "ItemToolTip:" << text;
    if (!item->scene() || item->scene()->views().isEmpty())
        return;
    QGraphicsView *view = item->scene()->views().first();
    const QPoint inViewport = view->mapFromScene(item->sceneBoundingRect().bottomLeft());
    const QPoint inView = view->viewport()->mapTo(view, inViewport);
    RWToolTip::showText(view->mapToParent(inView), text, view);
}
