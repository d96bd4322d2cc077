/*
 * A clickable image: each left press flips checked, exchanges the normal and hover images and
 * emits clicked with the item's ix, blockIndex and sectionIdx; paint shows the hover image only
 * while the pointer is over a selectable item.
 */
#include "RWButtonItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

RWButtonItem::RWButtonItem(QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
    , image(wrongImage())
    , hoverImage(wrongImage())
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlags(ItemIsSelectable | ItemIsFocusable);
    // The rectangle matches the starting image, while boundingRect follows whichever image is
    // current.
    setRect(0, 0, image.width(), image.height());
}

QImage RWButtonItem::wrongImage()
{
    return QImage(QStringLiteral(":/Resources/img/mark_wrong.png")).scaledToHeight(50, Qt::FastTransformation);
}

void RWButtonItem::setChecked(bool on)
{
    checked = on;
}

void RWButtonItem::setImage(const QImage &img)
{
    image = img.scaledToHeight(50, Qt::FastTransformation);
}

void RWButtonItem::setHoverImage(const QImage &img)
{
    // Hover images are 55 high against the normal 50, so each swap changes the item's size.
    hoverImage = img.scaledToHeight(55, Qt::FastTransformation);
}

QRectF RWButtonItem::boundingRect() const
{
    return QRectF(-0.5, -0.5, image.width(), image.height());
}

void RWButtonItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const bool hovered = isUnderMouse() && (flags() & ItemIsSelectable);
    painter->drawImage(QPointF(0, 0), hovered ? hoverImage : image);
}

void RWButtonItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    checked = !checked;
    std::swap(image, hoverImage);
    prepareGeometryChange();
    emit clicked(checked, ix, blockIndex, sectionIdx);
    update();
}
