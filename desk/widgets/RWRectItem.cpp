/*
 * Implements a rectangle item that keeps its size in itemWidth and itemHeight and its top-left in
 * the item position, so its bounding rect always starts at 0,0. As an outline, setChoices lays one
 * ChoiceItems row per question and resizes the outline to the grid. As an option bubble (mode 1),
 * a press toggles the bubble in its parent row. As a movable frame, a drag is confined to the
 * parent's bounds or the scene rect, and a drop outside is pulled back in.
 */
#include "RWRectItem.h"

#include "ChoiceItems.h"
#include "ItemPen.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

RWRectItem::RWRectItem(const QRectF &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    setRect(rect);
    setPen(itemPen(normalColor, 1));
    setCursor(Qt::ForbiddenCursor);
}

// prepareGeometryChange comes before the size changes, so the scene drops the old bounds.
void RWRectItem::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    itemWidth = rect.width();
    itemHeight = rect.height();
    setPos(rect.topLeft());
}

QRectF RWRectItem::itemRect() const
{
    return QRectF(x(), y(), itemWidth, itemHeight);
}

QRectF RWRectItem::boundingRect() const
{
    return QRectF(0, 0, itemWidth, itemHeight);
}

QPainterPath RWRectItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void RWRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(pen());
    // A mode 1 bubble is always drawn. Any other item stops being drawn once a press has found it
    // not movable, which sets pressState to 1.
    if (mode == 1 || pressState != 1)
        painter->drawRect(QRect(0, 0, int(itemWidth), int(itemHeight)));
}

int RWRectItem::type() const
{
    return Type;
}

void RWRectItem::setIxList(const QVector<int> &list)
{
    ixList = list;
}

void RWRectItem::setMode(int newMode)
{
    mode = newMode;
    if (mode == 1) {
        setFlags(ItemIsSelectable | ItemIsFocusable);
        setCursor(Qt::ArrowCursor);
    }
}

void RWRectItem::setPenColor(const QColor &colour, int width)
{
    setPen(itemPen(colour, width));
}

bool RWRectItem::setChoices(const QRectF &firstOption, int rows, int cols, double rowOffset, double colOffset)
{
    // firstOption is given relative to the current position and is translated into the parent's
    // coordinates here.
    return setChoices(OptionGrid::rows(firstOption.translated(pos()), rows, cols, rowOffset, colOffset));
}

bool RWRectItem::setChoices(const OptionGrid &laid)
{
    if (!laid.isValid())
        return false;
    // Every row reads its ix from ixList, so fewer entries than rows is refused before anything
    // changes.
    if (ixList.size() < laid.questions) {
        qWarning() << "RWRectItem::setChoices:" << laid.questions << "rows but" << ixList.size()
                   << "ixList entries";
        return false;
    }
    rowCount = laid.questions;
    colCount = laid.options;
    rowOffset = laid.rowOffset;
    colOffset = laid.colOffset;
    grid = laid;
    // The stored grid has its first option at the origin, so row offsets are local to this item.
    grid.firstOption.moveTopLeft(QPointF(0, 0));
    const QRectF o = grid.firstOption;

    // The option frame is created once, kept hidden, and resized to one option on every call.
    if (!m_optionFrame) {
        m_optionFrame = new QGraphicsRectItem(this);
        m_optionFrame->setPen(itemPen(normalColor, 1));
        m_optionFrame->hide();
    }
    m_optionFrame->setRect(o);

    // The step between options runs along their direction: rowOffset when the options run
    // downwards, otherwise colOffset.
    const double step = grid.downwards ? rowOffset : colOffset;
    // Rows are rebuilt only when their count changes; otherwise the existing rows are reused and
    // only moved and resized.
    if (rows.size() != rowCount) {
        qDeleteAll(rows);
        rows.clear();
        for (int j = 0; j < rowCount; ++j) {
            auto *row = new ChoiceItems(o.width(), o.height(), colCount, step, this);
            row->ix = ixList.at(j);
            rows.append(row);
        }
    }
    for (int k = 0; k < rows.size(); ++k) {
        ChoiceItems *row = rows.at(k);
        row->setPos(grid.offset(k, 0));
        row->setDownwards(grid.downwards);
        row->setStep(step);
        row->setSize(int(o.width()), int(o.height()));
    }

    // The position is truncated to whole units before the outline takes the grid's full extent.
    setPos(int(laid.firstOption.x()), int(laid.firstOption.y()));
    prepareGeometryChange();
    const QSizeF extent = grid.size();
    itemWidth = extent.width();
    itemHeight = extent.height();
    if (scene())
        scene()->update();
    return true;
}

bool RWRectItem::setChoiceAnswer(int row, const QVector<int> &chosen)
{
    // An out-of-range row returns false and changes nothing.
    if (row < 0 || row >= rows.size())
        return false;
    rows.at(row)->setAnswer(chosen);
    return true;
}

void RWRectItem::placeAttachedItem(int placement)
{
    if (!attachedItem)
        return;
    if (attachedItem->parentItem() != this)
        attachedItem->setParentItem(this);
    if (placement == 3) {
        // The attached item's scene bounding size is used. For example, a 40x20 blank and a 30x16
        // button put the button at (-30,2).
        const QRectF attached = attachedItem->sceneBoundingRect();
        attachedItem->setPos(-attached.width(), (boundingRect().height() - attached.height()) / 2);
    }
}

QGraphicsRectItem *RWRectItem::optionFrame() const
{
    return m_optionFrame;
}

bool RWRectItem::isDraggedFrame() const
{
    return mode == 0 && pressState == 0;
}

// Item positions are in parent coordinates, so the top-left is forced to 0,0. With neither a
// parent nor a scene, the result is empty and a release is not clamped.
QRectF RWRectItem::dragBounds() const
{
    QRectF bounds;
    if (parentItem())
        bounds = parentItem()->boundingRect();
    else if (scene())
        bounds = scene()->sceneRect();
    bounds.setLeft(0);
    bounds.setTop(0);
    return bounds;
}

void RWRectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A bubble toggles itself and its option in the parent row. Accepting the event keeps the base
    // from selecting or dragging it.
    if (mode == 1) {
        checked = !checked;
        if (auto *row = dynamic_cast<ChoiceItems *>(parentItem()))
            row->toggleOption(optionIndex);
        event->accept();
        return;
    }
    pressState = (flags() & ItemIsMovable) ? 0 : 1;
    QGraphicsRectItem::mousePressEvent(event);
}

void RWRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The check uses the position before this move. A single move can therefore carry a frame past
    // the edge, and every later move is refused until the release clamps it.
    if (isDraggedFrame()) {
        bool inside = false;
        if (parentItem())
            inside = dragBounds().contains(itemRect());
        else if (scene())
            inside = scene()->sceneRect().contains(sceneBoundingRect());
        if (!inside)
            return;
    }
    QGraphicsRectItem::mouseMoveEvent(event);
}

// For example, with 1000x800 bounds and a 100x50 frame dropped at (950,20), x becomes 899. Dropped
// at (-5,300), it goes to (1,300) and the base release is skipped.
void RWRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const QRectF bounds = dragBounds();
    if (!isDraggedFrame() || bounds.isEmpty()) {
        QGraphicsRectItem::mouseReleaseEvent(event);
        return;
    }
    double x = this->x();
    double y = this->y();
    if (x + itemWidth > bounds.width())
        x = bounds.width() - itemWidth - 1;
    if (y + itemHeight > bounds.height())
        y = bounds.height() - itemHeight - 1;
    // A frame dropped past the left or top edge comes back to 1 on both
    // axes, so a corner drop cannot leave it outside.
    const bool pulledBack = x < 1 || y < 1;
    setPos(qMax(x, 1.0), qMax(y, 1.0));
    if (!pulledBack)
        QGraphicsRectItem::mouseReleaseEvent(event);
}
