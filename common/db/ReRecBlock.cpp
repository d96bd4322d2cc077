/*
 * Encodes and decodes the console's 252-byte re-recognition payload. toBytes leaves the first 24
 * bytes zero, puts the guid text at offset 24, and writes eight little-endian int32 rectangles at
 * offset 124.
 */
#include "ReRecBlock.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

void putInt32(char *at, int32_t value)
{
    qToLittleEndian<qint32>(value, at);
}

int32_t takeInt32(const char *at)
{
    return qFromLittleEndian<qint32>(at);
}

ReRecBlock g_reRecBlock;

} // namespace

namespace GlobalData {
ReRecBlock *const g_pReRecBlock = &g_reRecBlock;
}

ReRecBlock::ReRecBlock()
{
    guidText.fill(0);
}

void ReRecBlock::copyGuidToText()
{
    guidText.fill(0);
    // At most 99 bytes are copied: a 120-byte guid keeps its first 99, so byte 99 stays zero.
    const int length = qMin(guid.size(), kGuidTextSize - 1);
    std::memcpy(guidText.data(), guid.constData(), size_t(length));
}

QString ReRecBlock::guidFromText() const
{
    // When no zero byte is found, end is guidText.end(), so all 100 bytes are read.
    const auto end = std::find(guidText.begin(), guidText.end(), '\0');
    return QString::fromLocal8Bit(guidText.data(), int(end - guidText.begin()));
}

QByteArray ReRecBlock::toBytes() const
{
    QByteArray bytes(kSize, '\0');
    char *data = bytes.data();
    std::memcpy(data + kGuidTextOffset, guidText.data(), kGuidTextSize);
    // Rectangle i starts at 124 + 16*i. anchor(corner, page) uses index corner*2 + page, so corner
    // 1 of page 1 is i = 3, at byte 172.
    for (int i = 0; i < int(anchors.size()); ++i) {
        char *at = data + kAnchorsOffset + i * 16;
        putInt32(at, anchors[i].x);
        putInt32(at + 4, anchors[i].y);
        putInt32(at + 8, anchors[i].width);
        putInt32(at + 12, anchors[i].height);
    }
    return bytes;
}

bool ReRecBlock::fromBytes(const QByteArray &payload, ReRecBlock &block)
{
    if (payload.size() < kSize)
        return false;
    const char *data = payload.constData();
    // Decoding into a local copy leaves block unchanged until the whole payload has been read;
    // bytes past kSize are ignored.
    ReRecBlock read;
    std::memcpy(read.guidText.data(), data + kGuidTextOffset, kGuidTextSize);
    for (int i = 0; i < int(read.anchors.size()); ++i) {
        const char *at = data + kAnchorsOffset + i * 16;
        read.anchors[i] = AnchorRect(takeInt32(at), takeInt32(at + 4), takeInt32(at + 8), takeInt32(at + 12));
    }
    block = read;
    return true;
}
