/*
 * Tells the view through itemSelected whether the pointer is over an item that takes mouse input,
 * so a drag there moves the item instead of panning. It also reports itemMoved while a selected
 * rectangle item is dragged, and pressed ties the move handling to a held left button.
 */
#include "RWGraphicsScene.h"

#include "RWPageItem.h"
#include "RWRectItem.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>

namespace {
bool isInteractive(const QGraphicsItem *item)
{
    const int type = item->type();
    // Rectangle items, page items and embedded widgets count; anything else under the pointer does
    // not.
    return type == RWRectItem::Type || type == RWPageItem::Type || type == QGraphicsProxyWidget::Type;
}
} // namespace

RWGraphicsScene::RWGraphicsScene(QObject *parent)
    : QGraphicsScene(parent)
{
}

void RWGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base handler runs first, so any selection made by this press is already in place.
    QGraphicsScene::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        emit itemSelected(false);
        return;
    }
    pressed = true;
    // A press on a rectangle or page item counts too, so the first move of
    // its drag does not pan the picture before the item reports itself.
    const QList<QGraphicsItem *> under = items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (const QGraphicsItem *item : under) {
        if (isInteractive(item))
            emit itemSelected(true);
    }
}

void RWGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (pressed) {
        const QList<QGraphicsItem *> under = items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
        for (const QGraphicsItem *item : under) {
            if (isInteractive(item))
                emit itemSelected(true);
            if (item->type() == RWRectItem::Type && item->isSelected())
                emit itemMoved();
        }
    }
    update();
    QGraphicsScene::mouseMoveEvent(event);
}

void RWGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    pressed = false;
    emit itemSelected(false);
    update();
    QGraphicsScene::mouseReleaseEvent(event);
}
