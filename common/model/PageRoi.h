#pragma once

#include <QRect>
#include <QRectF>

// A rectangle of one page of the answer card, in template coordinates.
struct PageRoi
{
    int pageIndex = 0;
    QRectF rect;

    // The rectangle in pixels of a page image scanned at `zoom` times the
    // template's resolution.
    QRect scaledRect(double zoom) const;
};
