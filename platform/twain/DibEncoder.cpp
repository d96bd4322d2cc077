/*
 * Turns a QImage into an uncompressed DIB. normalised() reduces the image to a depth of 1, 8 or
 * 24, dibSize() adds up the header, the colour table and the padded rows, and writeDib() fills a
 * caller-supplied block of that size. packedDib() and bmpFile() chain the three, the latter after
 * a 14-byte file header. Callers writing into their own memory must normalise first.
 */
#include "DibEncoder.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int kInfoHeaderSize = 40;
constexpr int kFileHeaderSize = 14;

int paletteEntries(const QImage &image)
{
    // A 1-bit image gets 2 entries and an 8-bit image 256; a 24-bit image carries no table.
    return image.depth() <= 8 ? 1 << image.depth() : 0;
}

void put16(char *p, quint16 v) { qToLittleEndian<quint16>(v, p); }
void put32(char *p, quint32 v) { qToLittleEndian<quint32>(v, p); }

} // namespace

QImage DibEncoder::normalised(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
        return image;
    case QImage::Format_MonoLSB:
        // DIB 1-bit rows put the leftmost pixel in the high bit, as Format_Mono does, so the LSB
        // variant is converted.
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return image;
    case QImage::Format_Grayscale16:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(QImage::Format_RGB888);
    }
}

qsizetype DibEncoder::dibSize(const QImage &image)
{
    const int bitCount = image.depth() == 1 ? 1 : image.depth() == 8 ? 8 : 24;
    // Rows are padded to 4 bytes, so 10 pixels at 24 bits make 30 bytes, rounded up to 32. An
    // 8-bit image of 100 by 50 needs 40 + 1024 + 5000 = 6064 bytes.
    const qsizetype stride = (bitCount * image.width() + 31) / 32 * 4;
    return kInfoHeaderSize + paletteEntries(image) * 4 + stride * image.height();
}

void DibEncoder::writeDib(const QImage &image, int dpi, bool topDown, char *out)
{
    const int width = image.width();
    const int height = image.height();
    const int bitCount = image.depth() == 1 ? 1 : image.depth() == 8 ? 8 : 24;
    const int stride = (bitCount * width + 31) / 32 * 4;
    const int entries = paletteEntries(image);
    const int pixelBytes = stride * height;

    char *p = out;
    // Pixels per metre, rounded: 300 dpi gives 11811.
    const quint32 pelsPerMeter = quint32(dpi / 0.0254 + 0.5);
    put32(p, kInfoHeaderSize);
    put32(p + 4, quint32(width));
    // A top-down DIB stores its height as a negative number, carried here in two's complement.
    put32(p + 8, quint32(topDown ? -height : height));
    put16(p + 12, 1);
    put16(p + 14, quint16(bitCount));
    put32(p + 16, 0); // BI_RGB
    put32(p + 20, quint32(pixelBytes));
    put32(p + 24, pelsPerMeter);
    put32(p + 28, pelsPerMeter);
    put32(p + 32, 0); // every colour of the depth
    put32(p + 36, 0);

    char *palette = out + kInfoHeaderSize;
    for (int i = 0; i < entries; ++i) {
        QRgb rgb = qRgb(i, i, i);
        // Grey images get the ramp 0 to 255. Indexed and mono images use their own table, with
        // black for any entry beyond it.
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono)
            rgb = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        palette[i * 4] = char(qBlue(rgb));
        palette[i * 4 + 1] = char(qGreen(rgb));
        palette[i * 4 + 2] = char(qRed(rgb));
        palette[i * 4 + 3] = 0;
    }

    char *pixels = palette + entries * 4;
    const int rowBytes = (bitCount * width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        char *row = pixels + (topDown ? y : height - 1 - y) * stride;
        if (bitCount == 24) {
            for (int x = 0; x < width; ++x) {
                // Format_RGB888 holds red first, while DIB rows hold blue first.
                row[x * 3] = char(line[x * 3 + 2]);
                row[x * 3 + 1] = char(line[x * 3 + 1]);
                row[x * 3 + 2] = char(line[x * 3]);
            }
        } else {
            std::memcpy(row, line, size_t(rowBytes));
        }
        // The block is not zeroed beforehand: the row's padding is.
        std::memset(row + rowBytes, 0, size_t(stride - rowBytes));
    }
}

QByteArray DibEncoder::packedDib(const QImage &source, int dpi, bool topDown)
{
    const QImage image = normalised(source);
    QByteArray dib(int(dibSize(image)), Qt::Uninitialized);
    writeDib(image, dpi, topDown, dib.data());
    return dib;
}

QByteArray DibEncoder::bmpFile(const QImage &source, int dpi, bool topDown)
{
    const QImage image = normalised(source);
    const qsizetype size = kFileHeaderSize + dibSize(image);
    QByteArray file(int(size), Qt::Uninitialized);
    char *p = file.data();
    std::memset(p, 0, kFileHeaderSize);
    put16(p, 0x4D42); // "BM"
    put32(p + 2, quint32(size));
    // Offset of the pixels from the start of the file: both headers plus the colour table.
    put32(p + 10, quint32(kFileHeaderSize + kInfoHeaderSize + paletteEntries(image) * 4));
    writeDib(image, dpi, topDown, p + kFileHeaderSize);
    return file;
}
