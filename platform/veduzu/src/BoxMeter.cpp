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
// Least noise allowance of the darkness excess: clean renders and scans.
constexpr double kMinNoise = 0.03;

// Scanner noise of paper, from the pixels at least as light as the median:
// print and strokes darken only the other side.
double paperNoise(const PagePlane::Histogram &histogram, int median)
{
    long above = 0;
    for (int g = median; g < 256; ++g)
        above += histogram[size_t(g)];
    long seen = 0;
    for (int g = median; g < 256; ++g) {
        seen += histogram[size_t(g)];
        if (2 * seen >= above)
            return (g - median) / 0.674;
    }
    return 0;
}

// The grey of the lightest tenth of the pixels.
int lightestTenth(const PagePlane::Histogram &histogram, long count)
{
    long seen = 0;
    for (int g = 255; g > 0; --g) {
        seen += histogram[size_t(g)];
        if (10 * seen >= count)
            return g;
    }
    return 0;
}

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

BoxMeter::Paper BoxMeter::paperAround(const QRect &rect) const
{
    // The clearest side of the frame: graphite an eraser smeared beside the
    // box, a neighbour's outline or a printed label darken one side of it,
    // uneven lighting and tinted paper all four alike.
    const int side = std::min(rect.width(), rect.height());
    std::array<PagePlane::Histogram, 4> sides;
    const std::array<long, 4> counts = m_plane.frameHistograms(rect, std::max(1, int(std::lround(0.12 * side))),
                                                               std::max(2, int(std::lround(0.3 * side))), sides);
    Paper paper;
    int clearest = -1;
    for (size_t k = 0; k < sides.size(); ++k) {
        const int level = counts[k] > 0 ? PagePlane::median(sides[k], counts[k]) : -1;
        if (level > clearest) {
            clearest = level;
            paper = {level, paperNoise(sides[k], level)};
        }
    }
    return paper;
}

ExcessMap BoxMeter::mapOf(const QRect &rect, const std::array<float, 256> &excessOfGrey) const
{
    const QRect r = rect.intersected(QRect(0, 0, m_plane.width(), m_plane.height()));
    if (r.isEmpty())
        return ExcessMap();
    std::array<uint8_t, 256> level;
    for (size_t g = 0; g < level.size(); ++g)
        level[g] = uint8_t(std::lround(std::min(1.0f, excessOfGrey[g]) * 255));
    ExcessMap map(r.width(), r.height());
    for (int y = 0; y < r.height(); ++y) {
        const uint8_t *line = m_plane.row(r.top() + y) + r.left();
        uint8_t *out = map.row(y);
        for (int x = 0; x < r.width(); ++x)
            out[x] = level[line[x]];
    }
    return map;
}

BoxMeter::Reading BoxMeter::read(const QRect &rect, const Paper &paper, int threshold, bool withMap) const
{
    PagePlane::Histogram histogram;
    const long count = m_plane.histogram(rect, histogram);
    Reading out;
    if (count == 0)
        return out;
    const int median = PagePlane::median(histogram, count);
    // Where the surroundings are busier than the box, the box's own
    // majority is the paper.
    const int p = std::max({paper.level, median, 1});
    out.share = PagePlane::shareBelow(histogram, count, int(std::lround(p * std::clamp(threshold, 0, 255) / 255.0)));
    out.darkness = 1.0 - double(median) / p;
    out.paper = p;
    // Darkness beyond the paper's noise, measured from the box's lightest
    // tenth: blur spreads a thin stroke over much of a small box but keeps
    // its ink and leaves paper beside it, while an even erasure residue is
    // its own lightest part.
    const int reference = std::min(lightestTenth(histogram, count), p);
    const double margin = std::max(kMinNoise, 3 * paper.noise / p);
    std::array<float, 256> excessOfGrey{};
    double sum = 0;
    for (int g = 0; g < reference; ++g) {
        const double beyond = double(reference - g) / p - margin;
        if (beyond <= 0)
            break;
        excessOfGrey[size_t(g)] = float(beyond);
        sum += beyond * histogram[size_t(g)];
    }
    out.excess = sum / count;
    if (withMap)
        out.map = mapOf(rect, excessOfGrey);
    return out;
}

BoxMeter::Reading BoxMeter::box(const QRectF &box, int threshold) const
{
    const double dx = box.width() * kOutlineShare + kOutlineUnits;
    const double dy = box.height() * kOutlineShare + kOutlineUnits;
    const QRect outer = pixels(box);
    return read(pixels(box.adjusted(dx, dy, -dx, -dy)), paperAround(outer), threshold, true);
}

BoxMeter::Reading BoxMeter::cell(const QRectF &cell, const QRectF &around, int threshold) const
{
    const double dx = cell.width() * kCellMargin, dy = cell.height() * kCellMargin;
    return read(pixels(cell.adjusted(dx, dy, -dx, -dy)), paperAround(pixels(around)), threshold, false);
}

}
