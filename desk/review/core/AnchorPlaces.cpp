/*
 * Turns a card layout into anchor centres on a page image, and those centres into re-recognition
 * frame origins. centres returns an empty list for an image without size, a card that fails to
 * parse or an unusable layout. frameOrigin uses fixed insets whenever it is not given exactly four
 * places.
 */
#include "AnchorPlaces.h"

#include "CardLayout.h"

#include <cmath>
#include <stdexcept>

QVector<QPointF> AnchorPlaces::centres(const QByteArray &card, const QSize &image)
{
    if (image.isEmpty())
        return {};
    veduzu::CardLayout layout;
    try {
        layout = veduzu::CardLayout::parse(card);
    } catch (const std::invalid_argument &) {
        return {};
    }
    if (!layout.isUsable())
        return {};
    const veduzu::CardPage &page = layout.pages.first();
    // Paper-to-image scale per axis: a page 210 wide on a 2100-pixel image gives sx = 10, so an
    // anchor centred at x 12 lands at 120.
    const double sx = image.width() / page.size.width();
    const double sy = image.height() / page.size.height();
    QVector<QPointF> places;
    for (const QRectF &anchor : page.anchors)
        places.append(QPointF(anchor.center().x() * sx, anchor.center().y() * sy));
    return places;
}

QPointF AnchorPlaces::frameOrigin(const QVector<QPointF> &places, int corner, const QSizeF &frame, const QSizeF &image)
{
    if (places.size() == 4) {
        const QPointF &centre = places.at(corner);
        // A centre of (120.4, 80.6) with a 60 by 40 frame gives (90, 61).
        return QPointF(std::round(centre.x() - frame.width() / 2), std::round(centre.y() - frame.height() / 2));
    }
    constexpr double kInset = 50;
    // On a 2000-wide image, a 200-wide frame on the right starts at 2000 - 50 - 200 = 1750; any
    // corner outside 0 to 2 takes the bottom-left place.
    const double right = image.width() - kInset - frame.width();
    const double bottom = image.height() - kInset - frame.height();
    switch (corner) {
    case 0:
        return QPointF(kInset, kInset);
    case 1:
        return QPointF(right, kInset);
    case 2:
        return QPointF(right, bottom);
    default:
        return QPointF(kInset, bottom);
    }
}
