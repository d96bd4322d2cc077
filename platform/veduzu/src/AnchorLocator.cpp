/*
 * Looks for a dark, roughly square blob inside a window of a page plane, clipped to the page. find
 * flood-fills each 4-connected region of pixels darker than the level, keeping its bounding box,
 * pixel count and coordinate sums. It rejects regions of the wrong size or too sparse a fill, and
 * returns the centroid of the accepted region nearest the expected point.
 */
#include "AnchorLocator.h"

#include <cmath>
#include <limits>
#include <vector>

namespace veduzu {

AnchorLocator::AnchorLocator(int level, double minFill, double sizeTolerance)
    : m_level(level), m_minFill(minFill), m_tolerance(sizeTolerance)
{
    // Tolerances outside (0.1, 1] fall back to 0.8, so minSide stays at or below the nominal side
    // and maxSide above it.
    if (m_tolerance <= 0.1 || m_tolerance > 1)
        m_tolerance = 0.8;
}

bool AnchorLocator::find(const PagePlane &plane, const QRect &window, double side,
                         const QPointF &expected, QPointF &centre) const
{
    const QRect w = window.intersected(QRect(0, 0, plane.width(), plane.height()));
    if (w.isEmpty() || side < 2)
        return false;
    const int ww = w.width(), wh = w.height();
    // One flag per window pixel, so each pixel joins at most one region and the scan stays linear
    // in the window area.
    std::vector<uint8_t> seen(size_t(ww) * wh, 0);
    std::vector<int> stack;
    // With side 40 and tolerance 0.8, blobs 32 to 55 pixels wide and high are accepted.
    const double minSide = side * m_tolerance, maxSide = side / m_tolerance * 1.1;
    double best = std::numeric_limits<double>::max();
    bool found = false;

    for (int y0 = 0; y0 < wh; ++y0) {
        for (int x0 = 0; x0 < ww; ++x0) {
            const size_t i0 = size_t(y0) * ww + x0;
            if (seen[i0] || plane.grey(w.left() + x0, w.top() + y0) >= m_level)
                continue;
            seen[i0] = 1;
            stack.assign(1, int(i0));
            long count = 0;
            double sx = 0, sy = 0;
            int minX = x0, maxX = x0, minY = y0, maxY = y0;
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                const int x = i % ww, y = i / ww;
                ++count;
                sx += x;
                sy += y;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                const int nx[4] = {x - 1, x + 1, x, x};
                const int ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= ww || ny[k] >= wh)
                        continue;
                    const size_t j = size_t(ny[k]) * ww + nx[k];
                    if (!seen[j] && plane.grey(w.left() + nx[k], w.top() + ny[k]) < m_level) {
                        // Pixels are marked when pushed, not when popped, so none enters the stack
                        // twice.
                        seen[j] = 1;
                        stack.push_back(int(j));
                    }
                }
            }
            const double bw = maxX - minX + 1, bh = maxY - minY + 1;
            if (bw < minSide || bh < minSide || bw > maxSide || bh > maxSide)
                continue;
            // Fill test: a 40x40 box with minFill 0.6 needs at least 960 dark pixels, which
            // rejects rings and thin strokes.
            if (count < m_minFill * bw * bh)
                continue;
            // The half pixel puts the centre in the middle of the mean pixel, in page coordinates.
            const QPointF c(w.left() + sx / count + 0.5, w.top() + sy / count + 0.5);
            const double dist = std::hypot(c.x() - expected.x(), c.y() - expected.y());
            // Ties keep the region found first in row-major order.
            if (dist < best) {
                best = dist;
                centre = c;
                found = true;
            }
        }
    }
    return found;
}

}
