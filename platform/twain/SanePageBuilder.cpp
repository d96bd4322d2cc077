/*
 * Assembles one scanned page from SANE frames into a QImage. addFrame checks a frame's parameters,
 * works out how many whole lines its bytes hold, then copies or converts them: grey lines straight
 * into a Format_Mono or Format_Grayscale8 image, and colour into Format_RGB888, one channel at a
 * time for red, green and blue frames. startImage makes the image on the first frame and later
 * only checks that each further frame matches its format and size.
 */
#include "SanePageBuilder.h"

#include <cstring>

namespace {

// Sample `index` of a line, scaled to 8 bits. 16-bit samples are in the
// machine's byte order.
uchar sample(const uchar *line, int index, int depth)
{
    switch (depth) {
    case 1:
        // Bits run most significant first, so index 10 reads byte 1 under mask 0x20; a set bit
        // gives 255.
        return (line[index / 8] & (0x80 >> (index % 8))) ? 255 : 0;
    case 8:
        return line[index];
    default: {
        quint16 value;
        std::memcpy(&value, line + index * 2, sizeof value);
        // Keeps the high byte: 0x1234 becomes 0x12.
        return uchar(value >> 8);
    }
    }
}

int channelOf(SANE_Frame format)
{
    // Red goes to offset 0, green to 1, and blue (or anything else) to 2 in an RGB888 pixel.
    return format == SANE_FRAME_RED ? 0 : format == SANE_FRAME_GREEN ? 1 : 2;
}

} // namespace

bool SanePageBuilder::startImage(QImage::Format format, int width, int height)
{
    if (m_image.isNull()) {
        m_image = QImage(width, height, format);
        if (m_image.isNull())
            return false;
        // Index 1 is black, so set bits show as black; other images start zeroed so channels whose
        // frames have not arrived yet read 0.
        if (format == QImage::Format_Mono)
            m_image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        else
            m_image.fill(0);
        return true;
    }
    // The frames of a three-pass page share one size.
    return m_image.format() == format && m_image.width() == width && m_image.height() == height;
}

bool SanePageBuilder::addFrame(const SANE_Parameters &parameters, const QByteArray &data)
{
    const int width = parameters.pixels_per_line;
    const int bytesPerLine = parameters.bytes_per_line;
    const int depth = parameters.depth;
    if (width <= 0 || bytesPerLine <= 0 || (depth != 1 && depth != 8 && depth != 16))
        return false;
    const bool rgb = parameters.format == SANE_FRAME_RGB;
    const bool single = parameters.format == SANE_FRAME_RED || parameters.format == SANE_FRAME_GREEN
                        || parameters.format == SANE_FRAME_BLUE;
    if (!rgb && !single && parameters.format != SANE_FRAME_GRAY)
        return false;
    const int samples = rgb ? 3 : 1;
    // Each line must hold its samples: 100 RGB pixels at 16 bits need 4800 bits, that is 600 bytes
    // per line.
    if (qint64(width) * samples * depth > qint64(bytesPerLine) * 8)
        return false;

    // Whole lines only; a device may deliver fewer than it announced.
    int height = data.size() / bytesPerLine;
    if (parameters.lines >= 0)
        height = qMin(height, parameters.lines);
    if (height <= 0)
        return false;

    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (parameters.format == SANE_FRAME_GRAY) {
        if (!startImage(depth == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8, width, height))
            return false;
        for (int y = 0; y < height; ++y) {
            const uchar *line = bytes + qint64(y) * bytesPerLine;
            uchar *row = m_image.scanLine(y);
            // Format_Mono stores bits most significant first, as SANE does, so 1-bit lines copy as
            // they are.
            if (depth == 1)
                std::memcpy(row, line, size_t((width + 7) / 8));
            else if (depth == 8)
                std::memcpy(row, line, size_t(width));
            else
                for (int x = 0; x < width; ++x)
                    row[x] = sample(line, x, depth);
        }
        return true;
    }

    if (!startImage(QImage::Format_RGB888, width, height))
        return false;
    for (int y = 0; y < height; ++y) {
        const uchar *line = bytes + qint64(y) * bytesPerLine;
        uchar *row = m_image.scanLine(y);
        if (rgb) {
            // Samples are interleaved R, G, B, so sample i lands at row byte i.
            for (int i = 0; i < width * 3; ++i)
                row[i] = sample(line, i, depth);
        } else {
            const int channel = channelOf(parameters.format);
            for (int x = 0; x < width; ++x)
                row[x * 3 + channel] = sample(line, x, depth);
        }
    }
    return true;
}
