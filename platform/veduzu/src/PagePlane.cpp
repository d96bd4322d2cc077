#include "PagePlane.h"

#include <algorithm>

namespace veduzu {


PagePlane PagePlane::fromImage(const QImage &image, int redMargin)
{
    PagePlane plane;
    if (image.isNull())
        return plane;
    plane.m_width = image.width();
    plane.m_height = image.height();
    plane.m_grey.resize(size_t(plane.m_width) * plane.m_height);
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < plane.m_height; ++y)
            std::copy_n(image.constScanLine(y), plane.m_width, &plane.m_grey[size_t(y) * plane.m_width]);
        if (redMargin > 0)
            plane.m_red.assign(plane.m_grey.size(), 0);
        return plane;
    }
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    if (redMargin > 0)
        plane.m_red.resize(plane.m_grey.size());
    for (int y = 0; y < plane.m_height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uint8_t *out = &plane.m_grey[size_t(y) * plane.m_width];
        for (int x = 0; x < plane.m_width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            out[x] = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
            if (redMargin > 0)
                plane.m_red[size_t(y) * plane.m_width + x] = r - std::max(g, b) >= redMargin ? 1 : 0;
        }
    }
    return plane;
}

double PagePlane::inkShare(const QRect &rect, int level, bool redOnly) const
{
    const QRect r = rect.intersected(QRect(0, 0, m_width, m_height));
    if (r.isEmpty())
        return 0;
    if (redOnly && !hasRed())
        return 0;
    long ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const size_t row = size_t(y) * m_width;
        for (int x = r.left(); x <= r.right(); ++x) {
            if (redOnly ? m_red[row + x] != 0 : m_grey[row + x] < level)
                ++ink;
        }
    }
    return double(ink) / (double(r.width()) * r.height());
}

double PagePlane::pageInkShare(int level) const
{
    if (isNull())
        return 0;
    long ink = 0, all = 0;
    for (int y = 0; y < m_height; y += 2) {
        const size_t row = size_t(y) * m_width;
        for (int x = 0; x < m_width; x += 2, ++all) {
            if (m_grey[row + x] < level)
                ++ink;
        }
    }
    return double(ink) / all;
}

}

namespace veduzu {

long PagePlane::histogram(const QRect &rect, Histogram &out, int step) const
{
    out.fill(0);
    const QRect r = rect.intersected(QRect(0, 0, m_width, m_height));
    if (r.isEmpty())
        return 0;
    step = std::max(1, step);
    long count = 0;
    for (int y = r.top(); y <= r.bottom(); y += step) {
        const uint8_t *p = &m_grey[size_t(y) * m_width + r.left()];
        for (int x = 0; x < r.width(); x += step, ++count)
            ++out[p[x]];
    }
    return count;
}

long PagePlane::frameHistogram(const QRect &rect, int gap, int width, Histogram &out) const
{
    out.fill(0);
    const QRect inner = rect.adjusted(-gap, -gap, gap, gap);
    const QRect outer = inner.adjusted(-width, -width, width, width).intersected(QRect(0, 0, m_width, m_height));
    long count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        const uint8_t *row = &m_grey[size_t(y) * m_width];
        const bool crossesInner = y >= inner.top() && y <= inner.bottom();
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (crossesInner && x >= inner.left() && x <= inner.right()) {
                x = inner.right();
                continue;
            }
            ++out[row[x]];
            ++count;
        }
    }
    return count;
}

int PagePlane::median(const Histogram &histogram, long count)
{
    long seen = 0;
    for (int g = 0; g < 256; ++g) {
        seen += histogram[size_t(g)];
        if (2 * seen > count)
            return g;
    }
    return 255;
}

double PagePlane::shareBelow(const Histogram &histogram, long count, int level)
{
    if (count <= 0)
        return 0;
    long ink = 0;
    for (int g = 0; g < std::clamp(level, 0, 256); ++g)
        ink += histogram[size_t(g)];
    return double(ink) / count;
}

}
