#pragma once

#include <QByteArray>
#include <QVector>

// A packed DIB (BITMAPINFOHEADER, colour table, pixels in one block) as a
// source hands over a native transfer, read in place: a 300-dpi page is
// megabytes, and every copy of it costs the thread that takes the pages.
class PackedDib
{
public:
    // An invalid DIB when the block is not a bitmap this program can read
    // or is shorter than its header says.
    PackedDib(const char *data, size_t size);

    bool isValid() const { return m_dibSize != 0; }

    // The DIB behind a 14-byte file header: a BMP file; empty when invalid.
    QByteArray bmpFile() const;

    // An uncompressed 8-bit DIB whose colour table is the grey ramp, so its
    // pixel values are its greys, as a grey scan's are.
    bool isGrey() const;

    int width() const { return m_width; }
    int dotsPerMeterX() const { return m_dotsPerMeterX; }
    int dotsPerMeterY() const { return m_dotsPerMeterY; }

    // The pixel rows of an uncompressed DIB in the block, top row first,
    // whichever way the DIB stores them; empty for any other.
    QVector<const uchar *> rowsTopDown() const;

private:
    const char *m_data = nullptr;
    quint32 m_headerSize = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    quint16 m_bitCount = 0;
    quint32 m_compression = 0;
    quint32 m_colours = 0;
    int m_dotsPerMeterX = 0;
    int m_dotsPerMeterY = 0;
    quint64 m_tableBytes = 0;
    quint64 m_stride = 0;
    quint64 m_dibSize = 0; // 0: not a DIB this program reads
};
