#ifndef VEDUZU_PAGEPLANE_H
#define VEDUZU_PAGEPLANE_H

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace veduzu {

// Grey levels of a page (and, when asked for, which pixels are red ink),
// the form every measurement of the engine works on.
class PagePlane
{
public:
    PagePlane() = default;
    // A plane whose pixels the caller fills, every one of them. Page-sized
    // buffers are kept for the next pages, so a page costs no fresh
    // allocation, zero-filling and page faults. Null when memory runs out.
    static PagePlane allocate(int width, int height);
    // redMargin > 0 also builds the red-ink mask: R - max(G, B) >= redMargin.
    static PagePlane fromImage(const QImage &image, int redMargin);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isNull() const { return m_width == 0 || m_height == 0; }
    bool hasRed() const { return !m_red.empty(); }
    uint8_t grey(int x, int y) const { return m_grey.get()[size_t(y) * m_width + x]; }
    bool red(int x, int y) const { return m_red[size_t(y) * m_width + x] != 0; }
    const uint8_t *row(int y) const { return m_grey.get() + size_t(y) * m_width; }
    uint8_t *row(int y) { return m_grey.get() + size_t(y) * m_width; }
    // A Grayscale8 image over the plane's pixels, valid while the plane lives.
    QImage image() const;

    // Share of the pixels inside `rect` (clipped to the page) that are ink:
    // darker than `level`, or red when `redOnly`.
    double inkShare(const QRect &rect, int level, bool redOnly) const;
    // Share of all pixels darker than `level`, on a sparse grid.
    double pageInkShare(int level) const;

    using Histogram = std::array<int, 256>;
    // Grey histogram of `rect` clipped to the page, of every `step`-th pixel
    // of every `step`-th row; returns the pixel count.
    long histogram(const QRect &rect, Histogram &out, int step = 1) const;
    // Histograms of the frame between `rect` grown by `gap` and grown by
    // gap + width, side by side (top, bottom, left, right; the top and
    // bottom ones take the corners): the paper around a box. Returns the
    // pixel count of each side.
    std::array<long, 4> frameHistograms(const QRect &rect, int gap, int width,
                                        std::array<Histogram, 4> &out) const;
    // Median grey of a histogram; 255 when it is empty.
    static int median(const Histogram &histogram, long count);
    // Share of the counted pixels darker than `level`.
    static double shareBelow(const Histogram &histogram, long count, int level);

private:
    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<uint8_t> m_grey;
    std::vector<uint8_t> m_red;
};

}

#endif
