/*
 * Reads a linear bar code from a rectangle of a greyscale page with zxing-cpp and checks the text
 * against the shape an admission number must have. The constructor turns format names into a bit
 * mask of linear symbologies, and pass runs one decode with that mask. read runs a quick pass and,
 * when asked, a harder one as well, then compares their texts.
 */
#include "BarcodeReader.h"

#include "RwOmr.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace veduzu {

BarcodeReader::BarcodeReader(const QStringList &formats, int length)
    : m_length(length)
{
    // Unknown names parse as None and are dropped.
    ZXing::BarcodeFormats wanted;
    for (const QString &name : formats) {
        const ZXing::BarcodeFormat f = ZXing::BarcodeFormatFromString(name.toStdString());
        if (f != ZXing::BarcodeFormat::None)
            wanted |= f;
    }
    // Bar codes only: a format name of a matrix code is not a number the
    // engine reads from "barCode".
    wanted &= ZXing::BarcodeFormat::LinearCodes;
    if (wanted.empty())
        wanted = ZXing::BarcodeFormat::Code128;
    // Kept as a plain int of format bits; pass rebuilds the flag set from bits 0 to 30.
    for (const ZXing::BarcodeFormat f : wanted)
        m_formats |= int(f);
}

bool BarcodeReader::fits(const QString &text) const
{
    // A length of 0 or less accepts any nonempty length below RwOmrStudentIdSize.
    if (text.isEmpty() || text.size() >= RwOmrStudentIdSize || (m_length > 0 && text.size() != m_length))
        return false;
    for (const QChar c : text) {
        // isLetterOrNumber alone would accept non-ASCII letters and digits; the code-point check
        // limits texts to ASCII.
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

bool BarcodeReader::pass(const PagePlane &page, const QRect &area, bool harder, QString &text) const
{
    const QRect r = area.isEmpty() ? QRect(0, 0, page.width(), page.height())
                                   : area.intersected(QRect(0, 0, page.width(), page.height()));
    if (r.isEmpty())
        return false;
    ZXing::BarcodeFormats formats;
    for (int bit = 0; bit < 31; ++bit) {
        if (m_formats & (1 << bit))
            formats |= ZXing::BarcodeFormat(1 << bit);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(harder);
    hints.setTryRotate(harder);
    // The view starts at the rectangle's top-left byte and strides by the page width, so it reads
    // the sub-rectangle in place; this needs one byte per pixel and rows page.width() bytes apart.
    const ZXing::ImageView view(page.row(r.top()) + r.left(), r.width(), r.height(), ZXing::ImageFormat::Lum,
                                page.width());
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid() || !fits(QString::fromStdString(result.text())))
        return false;
    text = QString::fromStdString(result.text());
    return true;
}

BarcodeReader::Outcome BarcodeReader::read(const PagePlane &page, const QRect &area, bool harder,
                                           QString &text) const
{
    QString quick, hard;
    const bool quickRead = pass(page, area, false, quick);
    // A quick success does not skip the harder pass, so both readings can be compared.
    const bool hardRead = harder && pass(page, area, true, hard);
    if (quickRead && hardRead && quick != hard)
        return Outcome::Disputed;
    if (!quickRead && !hardRead)
        return Outcome::None;
    // When only one pass read, or both read the same text, that text is returned.
    text = quickRead ? quick : hard;
    return Outcome::Read;
}

}
