/*
 * Keeps page grey planes in buffers drawn from a process-wide pool and measures them: ink shares
 * over a rectangle or the whole page, grey histograms of a box and of the paper frame around it,
 * and medians and dark shares taken from those histograms. The pool hands out the smallest free
 * buffer that fits. A plane's shared pointer returns its buffer to the pool when its last copy
 * goes, so planes copy cheaply and later pages reuse their memory. fromImage converts any Qt image
 * to grey with the decoders' weights and can also mark red-ink pixels.
 */
#include "PagePlane.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace veduzu {

namespace {

// Buffers of released planes, for the next pages of any thread. A sheet
// uses four planes (raw and registered, two pages).
class BufferPool
{
public:
    // Best fit: the smallest free buffer at least `size` long. `size` then becomes that buffer's
    // true length, so asking for 8 MB when 10 MB and 12 MB are free takes the 10 MB buffer, and it
    // later returns as 10 MB.
    std::shared_ptr<uint8_t> take(size_t size)
    {
        uint8_t *buffer = nullptr;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            auto best = m_free.end();
            for (auto it = m_free.begin(); it != m_free.end(); ++it) {
                if (it->first >= size && (best == m_free.end() || it->first < best->first))
                    best = it;
            }
            if (best != m_free.end()) {
                size = best->first;
                buffer = best->second;
                m_free.erase(best);
            }
        }
        if (!buffer)
            buffer = new (std::nothrow) uint8_t[size];
        if (!buffer)
            return nullptr;
        // The deleter hands the buffer back to this pool instead of freeing it.
        return std::shared_ptr<uint8_t>(buffer, [this, size](uint8_t *b) { give(b, size); });
    }

    // Only buffers sitting in the free list are deleted here.
    ~BufferPool()
    {
        for (const auto &entry : m_free)
            delete[] entry.second;
    }

private:
    // At most kKept buffers stay free. When a seventh arrives, the smallest is deleted, because
    // pairs compare by size first, so page-sized buffers survive.
    void give(uint8_t *buffer, size_t size)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_free.emplace_back(size, buffer);
        if (m_free.size() <= kKept)
            return;
        auto smallest = std::min_element(m_free.begin(), m_free.end());
        delete[] smallest->second;
        m_free.erase(smallest);
    }

    static constexpr size_t kKept = 6;
    std::mutex m_lock;
    std::vector<std::pair<size_t, uint8_t *>> m_free;
};

BufferPool &pool()
{
    // Created on first use and shared by every thread; m_lock guards its list.
    static BufferPool instance;
    return instance;
}

}

PagePlane PagePlane::allocate(int width, int height)
{
    PagePlane plane;
    // Zero or negative sizes give a null plane without touching the pool.
    if (width <= 0 || height <= 0)
        return plane;
    plane.m_grey = pool().take(size_t(width) * size_t(height));
    // Width and height are set only on success, so a failed allocation reads as isNull.
    if (plane.m_grey) {
        plane.m_width = width;
        plane.m_height = height;
    }
    return plane;
}

QImage PagePlane::image() const
{
    if (isNull())
        return QImage();
    // The image wraps the plane's pixels without copying them, with a line stride equal to the
    // width.
    return QImage(m_grey.get(), m_width, m_height, m_width, QImage::Format_Grayscale8);
}


PagePlane PagePlane::fromImage(const QImage &image, int redMargin)
{
    PagePlane plane = allocate(image.width(), image.height());
    if (plane.isNull())
        return plane;
    const size_t pixels = size_t(plane.m_width) * plane.m_height;
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < plane.m_height; ++y)
            std::copy_n(image.constScanLine(y), plane.m_width, plane.row(y));
        // A grey image holds no red ink, so the mask is all zero, but it is still built so that
        // hasRed reports a mask was asked for.
        if (redMargin > 0)
            plane.m_red.assign(pixels, 0);
        return plane;
    }
    // RGB32 and ARGB32 pixels are read as they are, ignoring alpha; other formats are converted
    // first.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    if (redMargin > 0)
        plane.m_red.resize(pixels);
    for (int y = 0; y < plane.m_height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uint8_t *out = plane.row(y);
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
            if (redOnly ? m_red[row + x] != 0 : m_grey.get()[row + x] < level)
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
    // Only every second pixel of every second row is sampled, a quarter of the page; `all` counts
    // the samples and is non-zero because the plane is not null.
    for (int y = 0; y < m_height; y += 2) {
        const uint8_t *line = row(y);
        for (int x = 0; x < m_width; x += 2, ++all) {
            if (line[x] < level)
                ++ink;
        }
    }
    return double(ink) / all;
}

}

namespace veduzu {

long PagePlane::histogram(const QRect &rect, Histogram &out, int step) const
{
    // Cleared first so a rectangle that misses the page leaves an empty histogram.
    out.fill(0);
    const QRect r = rect.intersected(QRect(0, 0, m_width, m_height));
    if (r.isEmpty())
        return 0;
    step = std::max(1, step);
    long count = 0;
    for (int y = r.top(); y <= r.bottom(); y += step) {
        const uint8_t *p = row(y) + r.left();
        // The count is of sampled pixels only: step 2 over a 10×10 rectangle gives 25.
        for (int x = 0; x < r.width(); x += step, ++count)
            ++out[p[x]];
    }
    return count;
}

std::array<long, 4> PagePlane::frameHistograms(const QRect &rect, int gap, int width,
                                               std::array<Histogram, 4> &out) const
{
    enum Side { Top, Bottom, Left, Right };
    std::array<long, 4> counts{};
    for (Histogram &h : out)
        h.fill(0);
    // `inner` is not clipped, while `outer` is. The rows above and below `inner` go wholly to Top
    // and Bottom, corners included; rows level with it give their left and right parts to Left and
    // Right.
    const QRect inner = rect.adjusted(-gap, -gap, gap, gap);
    const QRect outer = inner.adjusted(-width, -width, width, width).intersected(QRect(0, 0, m_width, m_height));
    auto span = [&](Side side, const uint8_t *line, int from, int to) {
        Histogram &h = out[side];
        for (int x = from; x <= to; ++x)
            ++h[line[x]];
        // An inverted span, where `inner` reaches past the clipped page edge, adds no pixels.
        counts[side] += std::max(0, to - from + 1);
    };
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        const uint8_t *line = row(y);
        if (y >= inner.top() && y <= inner.bottom()) {
            span(Left, line, outer.left(), std::min(outer.right(), inner.left() - 1));
            span(Right, line, std::max(outer.left(), inner.right() + 1), outer.right());
        } else {
            span(y < inner.top() ? Top : Bottom, line, outer.left(), outer.right());
        }
    }
    return counts;
}

int PagePlane::median(const Histogram &histogram, long count)
{
    long seen = 0;
    for (int g = 0; g < 256; ++g) {
        seen += histogram[size_t(g)];
        // Returns the first grey at which more than half the pixels have been seen: with a count
        // of 5, that is where the third pixel falls.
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
    // The level is clamped so that 256 counts every pixel and a negative level counts none.
    for (int g = 0; g < std::clamp(level, 0, 256); ++g)
        ink += histogram[size_t(g)];
    return double(ink) / count;
}

}
