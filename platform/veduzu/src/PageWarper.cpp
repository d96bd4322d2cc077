/*
 * Resamples a page through an affine map from template units to source pixels, onto an output grid
 * of `zoom` pixels per template unit, for the grey plane and for colour images. Both overloads
 * share warpRows. It maps only the centre of each row's first pixel and then moves the source
 * position by a constant 16.16 fixed-point step per output pixel. Each output pixel blends four
 * source neighbours bilinearly and turns white wherever that 2×2 neighbourhood leaves the page.
 */
#include "PageWarper.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace veduzu {

namespace {

// Source positions step along each output row in 16.16 fixed point.
template <typename Pixel, typename Sample>
void warpRows(int width, int height, const std::function<Pixel *(int)> &line, const AffineMap &map, double zoom,
              Sample sample)
{
    // One output pixel is 1/zoom template units along x, so the map's a() and d() coefficients
    // scaled by that give the source step per output pixel.
    const int64_t dx = std::llround(map.a() / zoom * 65536), dy = std::llround(map.d() / zoom * 65536);
    for (int v = 0; v < height; ++v) {
        Pixel *out = line(v);
        // Output pixel centres sit at (v + 0.5) / zoom. The 0.5 subtracted below makes the integer
        // part index the top-left neighbour: a source position of 10.5 becomes exactly pixel 10
        // with no blending.
        const QPointF start = map.map(QPointF(0.5 / zoom, (v + 0.5) / zoom));
        int64_t x = std::llround((start.x() - 0.5) * 65536), y = std::llround((start.y() - 0.5) * 65536);
        for (int u = 0; u < width; ++u, x += dx, y += dy)
            out[u] = sample(x, y);
    }
}

}

PagePlane PageWarper::warp(const PagePlane &page, const AffineMap &templateToImage, double zoom,
                           const QSize &outSize)
{
    PagePlane out = PagePlane::allocate(outSize.width(), outSize.height());
    if (out.isNull())
        return out;
    const int w = page.width(), h = page.height();
    const uint8_t *bits = page.row(0);
    const size_t stride = size_t(w);
    warpRows<uint8_t>(out.width(), out.height(), [&](int v) { return out.row(v); }, templateToImage, zoom,
                      [&](int64_t x, int64_t y) -> uint8_t {
        const int x0 = int(x >> 16), y0 = int(y >> 16);
        // The last column and row are refused too, since each sample needs a right and a lower
        // neighbour.
        if (x0 < 0 || y0 < 0 || x0 + 1 >= w || y0 + 1 >= h)
            return 255;
        // Bits 8 to 15 give fractional weights of 0..255 out of 256.
        const int fx = int((x >> 8) & 0xff), fy = int((y >> 8) & 0xff);
        const uint8_t *p = bits + size_t(y0) * stride + x0;
        const int top = p[0] * 256 + (p[1] - p[0]) * fx;
        const int bottom = p[stride] * 256 + (p[stride + 1] - p[stride]) * fx;
        // The value carries a scale of 256 × 256 = 65536, and adding 32768 rounds it. With p0 = 0,
        // p1 = 255 and fx = 128, top is 32640, half of 255 at ×256.
        return uint8_t((top * 256 + (bottom - top) * fy + 32768) >> 16);
    });
    return out;
}

QImage PageWarper::warp(const QImage &page, const AffineMap &templateToImage, double zoom,
                        const QSize &outSize)
{
    const int w = page.width(), h = page.height();
    // Converting to RGB32 makes each pixel one 32-bit word, so the stride is bytesPerLine / 4 in
    // pixels.
    const QImage src = page.format() == QImage::Format_RGB32 ? page
                                                             : page.convertToFormat(QImage::Format_RGB32);
    QImage out(outSize, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const QRgb *bits = reinterpret_cast<const QRgb *>(src.constBits());
    const int stride = src.bytesPerLine() / 4;
    warpRows<QRgb>(out.width(), out.height(), [&](int v) { return reinterpret_cast<QRgb *>(out.scanLine(v)); },
                   templateToImage, zoom, [&](int64_t x, int64_t y) -> QRgb {
        const int x0 = int(x >> 16), y0 = int(y >> 16);
        if (x0 < 0 || y0 < 0 || x0 + 1 >= w || y0 + 1 >= h)
            return qRgb(255, 255, 255);
        const int fx = int((x >> 8) & 0xff), fy = int((y >> 8) & 0xff);
        const QRgb *p = bits + size_t(y0) * stride + x0;
        auto mix = [&](int shift) {
            const int a = (p[0] >> shift) & 0xff, b = (p[1] >> shift) & 0xff;
            const int c = (p[stride] >> shift) & 0xff, d = (p[stride + 1] >> shift) & 0xff;
            const int top = a * 256 + (b - a) * fx, bottom = c * 256 + (d - c) * fx;
            // Each channel is blended like the grey plane but truncated without the rounding term;
            // the mask keeps the result to one byte.
            return ((top * 256 + (bottom - top) * fy) >> 16) & 0xff;
        };
        return qRgb(mix(16), mix(8), mix(0));
    });
    return out;
}

}
