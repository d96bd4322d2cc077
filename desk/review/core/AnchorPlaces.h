#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVector>

// Where the answer card's corner anchors lie on a page image: the centres of
// the anchors of the card's first page, on which the recognition engine
// registers every page, scaled from the paper to the image. The
// re-recognition frames start there, so that a frame the operator leaves
// alone holds its anchor on a well-placed scan, and the engine, finding no
// anchor in it, knows it was never moved and refuses to guess.
class AnchorPlaces
{
public:
    // Corner k = 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left;
    // empty when the card is not one or the image has no size.
    static QVector<QPointF> centres(const QByteArray &card, const QSize &image);
    // The top-left of corner k's frame of `frame` size on an image of
    // `image` size: centred on the corner's place, in whole pixels as the
    // re-recognition request carries it; without four places, 50 pixels in
    // from the image's corner.
    static QPointF frameOrigin(const QVector<QPointF> &places, int corner, const QSizeF &frame, const QSizeF &image);
};
