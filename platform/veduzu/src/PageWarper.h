#ifndef VEDUZU_PAGEWARPER_H
#define VEDUZU_PAGEWARPER_H

#include "AffineMap.h"

#include <QImage>
#include <QSize>

namespace veduzu {

// Resamples a raw page so that template point p lands on output pixel
// p * zoom: the registered page image the console crops from.
class PageWarper
{
public:
    // templateToImage maps template coordinates to raw page pixels. The
    // output is Grayscale8 when `grey` or when the page itself is grey,
    // otherwise RGB32. Outside the raw page the output is white.
    static QImage warp(const QImage &page, const AffineMap &templateToImage, double zoom,
                       const QSize &outSize, bool grey);
};

}

#endif
