/*
 * Sorts presses on the anchor frame by button and modifier. Right presses are ignored so they pass
 * on, Shift selects, and Alt only records onRim. A plain left press takes the default path, so the
 * movable flag lets the frame be dragged. Alt moves, and a release after an Alt press on the rim,
 * skip the default handling.
 */
#include "CustomItem.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPen>

CustomItem::CustomItem(const QRect &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(rect, parent)
{
    QPen pen(QColor(255, 0, 0, 255));
    pen.setWidth(5);
    setPen(pen);
    setCursor(Qt::CrossCursor);
    setFlags(ItemIsMovable | ItemIsSelectable);
}

int CustomItem::type() const
{
    // Returning the custom Type lets scene code, such as qgraphicsitem_cast, tell this frame from
    // other rectangle items.
    return Type;
}

void CustomItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        qDebug() << "Custom item right clicked.";
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QGraphicsRectItem::mousePressEvent(event);
        return;
    }
    if (event->modifiers() == Qt::ShiftModifier) {
        qDebug() << "Custom item left clicked with shift key.";
        setSelected(true);
        return;
    }
    if (event->modifiers() == Qt::AltModifier) {
        qDebug() << "Custom item left clicked with alt key.";
        const QRectF bounds = boundingRect();
        const double half = bounds.width() / 2;
        const QPointF centre = bounds.topLeft() + pos() + QPointF(half, half);
        // True when the press lies more than 0.8 of the half width from the centre: with width
        // 100, beyond 40 units.
        onRim = QLineF(centre, event->scenePos()).length() / half > 0.8;
        return;
    }
    qDebug() << "Custom item left clicked.";
    QGraphicsRectItem::mousePressEvent(event);
    event->accept();
}

void CustomItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    qDebug() << "mouse pos " << event->pos();
    onRim = false;
    if (event->modifiers() == Qt::AltModifier)
        return;
    QGraphicsRectItem::mouseMoveEvent(event);
}

void CustomItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->modifiers() == Qt::AltModifier && onRim) {
        onRim = false;
        return;
    }
    QGraphicsRectItem::mouseReleaseEvent(event);
}
