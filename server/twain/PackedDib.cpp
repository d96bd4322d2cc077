/*
 * Parses a packed DIB's header in place and marks it valid only when the header, colour table and
 * pixel bytes all fit inside the given block. A valid object keeps the caller's pointer and reads
 * from it without copying. From there it can build a BMP file, test for a grey palette, or list
 * its rows top row first.
 */
#include "PackedDib.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitfields = 3;
constexpr int kFileHeaderSize = 14;

} // namespace

PackedDib::PackedDib(const char *data, size_t size)
{
    // 40 bytes is the smallest header this code reads. A shorter block leaves m_dibSize at 0, so
    // the object is invalid.
    if (!data || size < 40)
        return;
    m_headerSize = qFromLittleEndian<quint32>(data);
    const qint32 width = qFromLittleEndian<qint32>(data + 4);
    const qint32 height = qFromLittleEndian<qint32>(data + 8);
    m_bitCount = qFromLittleEndian<quint16>(data + 14);
    m_compression = qFromLittleEndian<quint32>(data + 16);
    const quint32 sizeImage = qFromLittleEndian<quint32>(data + 20);
    m_colours = qFromLittleEndian<quint32>(data + 32);
    // INT32_MIN is refused because negating it overflows. Any other negative height marks rows
    // stored top down.
    if (m_headerSize < 40 || m_headerSize > size || width <= 0 || height == 0 || height == INT32_MIN)
        return;
    // A colour table of 0 entries means all the depth allows.
    if (m_colours == 0 && m_bitCount <= 8)
        m_colours = 1u << m_bitCount;
    if (m_colours > 256)
        return;
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_topDown = height < 0;
    m_dotsPerMeterX = qFromLittleEndian<qint32>(data + 24);
    m_dotsPerMeterY = qFromLittleEndian<qint32>(data + 28);
    // With bitfields and a bare 40-byte header, three 4-byte masks sit between header and colour
    // table. For larger headers no extra bytes are counted.
    const quint64 masks = m_compression == kBiBitfields && m_headerSize == 40 ? 12 : 0;
    m_tableBytes = masks + quint64(m_colours) * 4;
    // Rows are padded to whole 4-byte words. For example, 8 bits at width 1001 gives
    // (8008+31)/32*4 = 1004 bytes.
    m_stride = (quint64(m_bitCount) * quint64(width) + 31) / 32 * 4;
    const bool uncompressed = m_compression == kBiRgb || m_compression == kBiBitfields;
    const quint64 pixelBytes = uncompressed ? m_stride * quint64(m_height) : sizeImage;
    const quint64 dibSize = m_headerSize + m_tableBytes + pixelBytes;
    // A block shorter than its header claims stays invalid.
    if (dibSize > size)
        return;
    m_data = data;
    m_dibSize = dibSize;
}

QByteArray PackedDib::bmpFile() const
{
    if (!isValid())
        return QByteArray();
    QByteArray file(int(kFileHeaderSize + m_dibSize), Qt::Uninitialized);
    char *out = file.data();
    qToLittleEndian<quint16>(0x4D42, out);
    qToLittleEndian<quint32>(quint32(file.size()), out + 2);
    qToLittleEndian<quint32>(0, out + 6);
    // Pixel offset for an 8-bit, 256-entry, 40-byte header DIB: 14+40+1024 = 1078.
    qToLittleEndian<quint32>(quint32(kFileHeaderSize + m_headerSize + m_tableBytes), out + 10);
    std::memcpy(out + kFileHeaderSize, m_data, size_t(m_dibSize));
    return file;
}

bool PackedDib::isGrey() const
{
    if (!isValid() || m_bitCount != 8 || m_compression != kBiRgb)
        return false;
    const auto *table = reinterpret_cast<const uchar *>(m_data + m_headerSize);
    for (quint32 i = 0; i < m_colours; ++i) {
        const uchar *entry = table + 4 * i;
        // Entries are blue, green, red, then a reserved byte that is not checked; entry i must
        // hold i in all three.
        if (entry[0] != i || entry[1] != i || entry[2] != i)
            return false;
    }
    return true;
}

QVector<const uchar *> PackedDib::rowsTopDown() const
{
    QVector<const uchar *> rows;
    if (!isValid() || (m_compression != kBiRgb && m_compression != kBiBitfields))
        return rows;
    rows.reserve(m_height);
    const auto *pixels = reinterpret_cast<const uchar *>(m_data + m_headerSize + m_tableBytes);
    for (int y = 0; y < m_height; ++y)
        rows << pixels + quint64(m_topDown ? y : m_height - 1 - y) * m_stride;
    return rows;
}
