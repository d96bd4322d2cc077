#pragma once

#include "AnchorRect.h"

#include <QByteArray>
#include <QString>

#include <array>

// The console's re-recognition request, sent as the 252-byte payload of
// window messages 15 and 19.
//
// Wire format, little-endian, fields back to back:
//   0   24 bytes  the sender's in-process text object; zeroes here, never read
//   24  100 bytes guidText: the exception row's guid, zero-filled after it
//   124 128 bytes eight rectangles of four int32 (x, y, width, height);
//                 corner k (0..3) of page p (0..1) at 124 + 32*k + 16*p
//
// Sender: set guid, call copyGuidToText(), fill anchor(k, p), send toBytes().
// Receiver: fromBytes() refuses a payload shorter than 252 bytes; the guid is
// guidFromText(), read up to the first zero byte but never past byte 100.
struct ReRecBlock
{
    static constexpr int kSize = 252;
    static constexpr int kGuidTextOffset = 24;
    static constexpr int kGuidTextSize = 100;
    static constexpr int kAnchorsOffset = 124;
    static constexpr int kCorners = 4;
    static constexpr int kPages = 2;

    ReRecBlock();

    // Zeroes guidText and copies at most 99 bytes of guid into it, so a zero
    // byte always follows the text.
    void copyGuidToText();
    QString guidFromText() const;

    AnchorRect &anchor(int corner, int page) { return anchors[corner * kPages + page]; }
    const AnchorRect &anchor(int corner, int page) const { return anchors[corner * kPages + page]; }

    QByteArray toBytes() const;
    // False, leaving block unchanged, when payload is shorter than kSize.
    // guid stays empty: it never crosses the wire.
    static bool fromBytes(const QByteArray &payload, ReRecBlock &block);

    // In-process only: the guid of the selected unacceptable-image item.
    QByteArray guid;
    std::array<char, kGuidTextSize> guidText;
    std::array<AnchorRect, kCorners * kPages> anchors;
};

namespace GlobalData {
// The console's one re-recognition request, alive for the whole program and
// used on its GUI thread only.
extern ReRecBlock *const g_pReRecBlock;
} // namespace GlobalData
