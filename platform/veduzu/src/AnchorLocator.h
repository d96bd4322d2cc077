#ifndef VEDUZU_ANCHORLOCATOR_H
#define VEDUZU_ANCHORLOCATOR_H

#include "PagePlane.h"

#include <QPointF>
#include <QRect>

namespace veduzu {

// Finds a solid ink square (a corner anchor) inside a window of a raw page.
class AnchorLocator
{
public:
    AnchorLocator(int level, double minFill, double sizeTolerance);

    // Among the ink blobs inside `window` whose sides are within the
    // tolerance of `side` and that fill their bounding box enough, the one
    // whose centre is nearest to `expected`.
    bool find(const PagePlane &plane, const QRect &window, double side, const QPointF &expected,
              QPointF &centre) const;

private:
    int m_level;
    double m_minFill;
    double m_tolerance;
};

}

#endif
