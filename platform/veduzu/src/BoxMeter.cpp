#include "BoxMeter.h"

#include <algorithm>
#include <cmath>

namespace veduzu {

namespace {

// Page-number cells are measured in their middle, clear of their neighbours.
constexpr double kCellMargin = 0.2;
// A box is measured inside this share of its side plus a small fixed
// allowance from each edge: clear of the printed outline and of small
// registration errors.
constexpr double kOutlineShare = 0.1;
constexpr double kOutlineUnits = 0.75;

}

BoxMeter::BoxMeter(const PagePlane &plane, double zoom)
    : m_plane(plane), m_zoom(zoom)
{
}

QRect BoxMeter::pixels(const QRectF &t) const
{
    const QRectF r(t.left() * m_zoom, t.top() * m_zoom, t.width() * m_zoom, t.height() * m_zoom);
    return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                 QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
}

int BoxMeter::paperAround(const QRect &rect) const
{
    const int side = std::min(rect.width(), rect.height());
    PagePlane::Histogram histogram;
    const long count = m_plane.frameHistogram(rect, std::max(1, int(std::lround(0.12 * side))),
                                              std::max(2, int(std::lround(0.3 * side))), histogram);
    return PagePlane::median(histogram, count);
}

BoxMeter::Reading BoxMeter::read(const QRect &rect, int paper, int threshold) const
{
    PagePlane::Histogram histogram;
    const long count = m_plane.histogram(rect, histogram);
    Reading out;
    if (count == 0)
        return out;
    const int median = PagePlane::median(histogram, count);
    // Where the surroundings are busier than the box, the box's own
    // majority is the paper.
    const int p = std::max({paper, median, 1});
    out.share = PagePlane::shareBelow(histogram, count, int(std::lround(p * std::clamp(threshold, 0, 255) / 255.0)));
    out.darkness = 1.0 - double(median) / p;
    return out;
}

BoxMeter::Reading BoxMeter::box(const QRectF &box, int threshold) const
{
    const double dx = box.width() * kOutlineShare + kOutlineUnits;
    const double dy = box.height() * kOutlineShare + kOutlineUnits;
    const QRect outer = pixels(box);
    return read(pixels(box.adjusted(dx, dy, -dx, -dy)), paperAround(outer), threshold);
}

BoxMeter::Reading BoxMeter::cell(const QRectF &cell, const QRectF &around, int threshold) const
{
    const double dx = cell.width() * kCellMargin, dy = cell.height() * kCellMargin;
    return read(pixels(cell.adjusted(dx, dy, -dx, -dy)), paperAround(pixels(around)), threshold);
}

}
