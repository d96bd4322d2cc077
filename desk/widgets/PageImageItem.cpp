/*
 * Draws the page normally when it is shown at or above its size, and otherwise draws a smoothly
 * reduced copy that is cached until the on-screen size or the pixmap changes.
 */
#include "PageImageItem.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

PageImageItem::PageImageItem(const QPixmap &pixmap)
    : QGraphicsPixmapItem(pixmap)
{
    setTransformationMode(Qt::SmoothTransformation);
}

void PageImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QPixmap page = pixmap();
    const QTransform &t = painter->worldTransform();
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Screen pixels per page pixel: the length of the transform's x axis times the device ratio,
    // so a 0.5 zoom on a ratio-2 screen gives 1 and takes the plain path.
    const double scale = std::hypot(t.m11(), t.m12()) * ratio;
    if (page.isNull() || scale >= 1.0) {
        QGraphicsPixmapItem::paint(painter, option, widget);
        return;
    }
    const QSize size = (QSizeF(page.size()) * scale).toSize().expandedTo(QSize(1, 1));
    if (m_reduced.size() != size || m_reducedFrom != page.cacheKey()) {
        m_reduced = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_reducedFrom = page.cacheKey();
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(QRectF(offset(), QSizeF(page.size())), m_reduced, QRectF(m_reduced.rect()));
    painter->restore();
}
