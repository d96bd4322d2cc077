#ifndef VEDUZU_PAGEWARPER_H
#define VEDUZU_PAGEWARPER_H

#include "AffineMap.h"
#include "PagePlane.h"

#include <QImage>
#include <QSize>

namespace veduzu {

// Resamples a raw page so that template point p lands on output pixel
// p * zoom: the registered page image the console crops from.
class PageWarper
{
public:
    // templateToImage maps template coordinates to raw page pixels.
    // Outside the raw page the output is white. A colour page (RGB32 out):
    static QImage warp(const QImage &page, const AffineMap &templateToImage, double zoom,
                       const QSize &outSize);
    // A grey page, straight into a plane: null when memory runs out.
    static PagePlane warp(const PagePlane &page, const AffineMap &templateToImage, double zoom,
                          const QSize &outSize);
};

}

#endif
