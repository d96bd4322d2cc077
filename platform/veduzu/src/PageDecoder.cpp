/*
 * Decodes a page file into grey levels, choosing by the file's leading bytes between libspng for
 * PNG and libjpeg for JPEG when no colour is wanted. It falls back to Qt's image readers for
 * colour requests, other formats or any failure of a direct decoder. Every path refuses images
 * with more pixels than the caller's limit before it allocates the plane. The direct decoders fill
 * a pooled PagePlane row by row, while the Qt path keeps the decoded QImage as the colour page and
 * derives the grey plane from it.
 */
#include "PageDecoder.h"

#include <QFile>
#include <QImageReader>

#include <spng.h>

#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

#include <memory>
#include <vector>

namespace veduzu {

namespace {

bool isPng(const QByteArray &data)
{
    return data.startsWith("\x89PNG\r\n\x1a\n");
}

bool isJpeg(const QByteArray &data)
{
    // A JPEG stream opens with the FF D8 start marker followed by the FF of its next marker.
    return data.size() > 3 && uchar(data[0]) == 0xff && uchar(data[1]) == 0xd8 && uchar(data[2]) == 0xff;
}

// Same weights as the planes Qt-decoded pages get.
inline uint8_t greyOf(int r, int g, int b)
{
    // The weights sum to 256, so white (255, 255, 255) stays 255 after the shift.
    return uint8_t((r * 77 + g * 150 + b * 29) >> 8);
}

// `manager` is the first member, so the error pointer libjpeg holds can be cast back to the whole
// struct to reach `exit`.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf exit;
};

// libjpeg's error_exit must not return, so it jumps back to the setjmp in decodeJpeg.
void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->exit, 1);
}

// Warnings are swallowed; only fatal errors end a decode.
void jpegQuiet(j_common_ptr, int)
{
}

}

bool PageDecoder::decodePng(const QByteArray &data, qint64 maxPixels, PagePlane &out)
{
    // The custom deleter frees the context on every early return.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx || spng_set_png_buffer(ctx.get(), data.constData(), size_t(data.size())) != 0)
        return false;
    // Pages are checked by size only; a damaged checksum of an ancillary
    // chunk need not fail a readable scan.
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_DISCARD);
    spng_ihdr header;
    // The product is taken in 64 bits so a huge header cannot overflow the limit check. Interlaced
    // images return false and so fall back to Qt, because rows here are written straight into the
    // plane in order.
    if (spng_get_ihdr(ctx.get(), &header) != 0 || header.interlace_method != 0
        || qint64(header.width) * header.height > maxPixels || header.width > 1u << 20 || header.height > 1u << 20)
        return false;
    // Grey of up to 8 bits decodes straight into the plane; every other colour type or depth is
    // decoded to RGB8 and reduced with greyOf.
    const bool plainGrey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header.bit_depth <= 8;
    const int format = plainGrey ? SPNG_FMT_G8 : SPNG_FMT_RGB8;
    if (spng_decode_image(ctx.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE) != 0)
        return false;
    out = PagePlane::allocate(int(header.width), int(header.height));
    if (out.isNull())
        return false;
    // Holds one decoded row at 3 bytes per pixel; it stays empty for plain grey.
    std::vector<uint8_t> rgb(plainGrey ? 0 : size_t(header.width) * 3);
    for (int y = 0; y < out.height(); ++y) {
        uint8_t *line = out.row(y);
        const int rc = plainGrey ? spng_decode_row(ctx.get(), line, header.width)
                                 : spng_decode_row(ctx.get(), rgb.data(), rgb.size());
        // The last row reports the end of the image.
        if (rc != 0 && !(rc == SPNG_EOI && y + 1 == out.height()))
            return false;
        const uint8_t *p = rgb.data();
        for (int x = 0; !plainGrey && x < out.width(); ++x, p += 3)
            line[x] = greyOf(p[0], p[1], p[2]);
    }
    return true;
}

bool PageDecoder::decodeJpeg(const QByteArray &data, qint64 maxPixels, PagePlane &out)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    // Nothing with a destructor lives between here and the jump back.
    if (setjmp(error.exit)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()), static_cast<unsigned long>(data.size()));
    // The pixel limit is checked from the header alone, before decompression allocates anything.
    // CMYK and other colour spaces return false and fall back to Qt.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK
        || qint64(info.image_width) * info.image_height > maxPixels
        || (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Colour pages give their luma plane only: no chroma is decoded.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    out = PagePlane::allocate(int(info.output_width), int(info.output_height));
    if (out.isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // output_scanline is the index of the next row libjpeg will deliver, so it also gives the
        // plane row.
        JSAMPROW row = out.row(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool PageDecoder::decodeWithQt(const QString &path, qint64 maxPixels, Page &out)
{
    QImageReader reader(path);
    // EXIF orientation is not applied, so Qt pages keep their stored pixel order just as the
    // direct decoders do.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The size is invalid when the format cannot report it; the limit then goes unchecked until
    // after reading.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return false;
    out.colour = reader.read();
    if (out.colour.isNull())
        return false;
    // A red margin of 0 builds no red-ink mask.
    out.grey = PagePlane::fromImage(out.colour, 0);
    return !out.grey.isNull();
}

bool PageDecoder::decode(const QString &path, bool colour, qint64 maxPixels, Page &out)
{
    out = Page();
    if (!colour) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // peek does not consume the bytes, so readAll still returns the whole file.
        const QByteArray head = file.peek(8);
        if (isPng(head) || isJpeg(head)) {
            const QByteArray data = file.readAll();
            if (isPng(data) ? decodePng(data, maxPixels, out.grey) : decodeJpeg(data, maxPixels, out.grey))
                return true;
        }
    }
    // Cleared again because a direct decoder that failed partway may have left a partly filled
    // plane.
    out = Page();
    return decodeWithQt(path, maxPixels, out);
}

}
