#pragma once

#include <QByteArray>
#include <QImage>

// A page image as a device-independent bitmap: 1-bit, 8-bit (grey or
// indexed) or 24-bit, uncompressed, with a full colour table left implicit
// (biClrUsed 0), which is what scanners commonly deliver.
class DibEncoder
{
public:
    // The image in the bit depth the DIB will have.
    static QImage normalised(const QImage &image);

    // Bytes of the packed DIB of a normalised image.
    static qsizetype dibSize(const QImage &image);
    // The packed DIB of a normalised image written to `out`, which holds
    // dibSize() bytes; every byte is written, so `out` need not be zeroed.
    static void writeDib(const QImage &image, int dpi, bool topDown, char *out);

    // BITMAPINFOHEADER, colour table and pixels in one block; rows bottom to
    // top, or top to bottom (negative height) when `topDown`.
    static QByteArray packedDib(const QImage &image, int dpi, bool topDown);

    // The same behind a 14-byte file header: a BMP file.
    static QByteArray bmpFile(const QImage &image, int dpi, bool topDown);
};
