/*
 * Keeps a page frame rectangle and its four 50x50 red movable corner anchors, which setPageRect
 * places either from given anchor places or at fixed insets.
 */
#include "RWPageRectItem.h"

#include "AnchorPlaces.h"
#include "RWRectItem.h"

#include <QCursor>

namespace {
bool fuzzyEqual(double a, double b)
{
    // qFuzzyCompare fails when one value is 0, so a near-zero difference also counts as equal.
    return qFuzzyIsNull(a - b) || qFuzzyCompare(a, b);
}
} // namespace

RWPageRectItem::RWPageRectItem(QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
{
    for (int k = 0; k < 4; ++k) {
        auto *anchor = new RWRectItem(QRectF(0, 0, 50, 50), this);
        anchor->setPenColor(QColor(255, 0, 0), 4);
        anchor->setCursor(Qt::CrossCursor);
        anchor->setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
        anchors.append(anchor);
    }
}

void RWPageRectItem::setPageRect(const QRectF &rect, const QVector<QPointF> &anchorPlaces)
{
    if (fuzzyEqual(rect.x(), pageRect.x()) && fuzzyEqual(rect.y(), pageRect.y())
        && fuzzyEqual(rect.width(), pageRect.width()) && fuzzyEqual(rect.height(), pageRect.height()))
        return;
    setRect(rect);
    pageRect = rect;
    // The given places are used only when there is one per anchor. The origin of each anchor comes
    // from its corner index, its own size and the page size.
    if (anchorPlaces.size() == anchors.size()) {
        for (int k = 0; k < anchors.size(); ++k) {
            RWRectItem *anchor = anchors.at(k);
            anchor->setPos(AnchorPlaces::frameOrigin(anchorPlaces, k, anchor->itemRect().size(), rect.size()));
        }
        return;
    }
    // For example, a 1000x1400 page puts the anchors at (80,80), (840,80), (840,1240) and
    // (80,1240).
    const double w = pageRect.width();
    const double h = pageRect.height();
    anchors.at(0)->setPos(80, 80);
    anchors.at(1)->setPos(w - 160, 80);
    anchors.at(2)->setPos(w - 160, h - 160);
    anchors.at(3)->setPos(80, h - 160);
}
