#ifndef VEDUZU_BARCODEREADER_H
#define VEDUZU_BARCODEREADER_H

#include "PagePlane.h"

#include <QRect>
#include <QString>
#include <QStringList>

namespace veduzu {

// Reads the admission number from the linear bar code of a page. Only the
// symbologies the card prints the number in are tried (Code 128 when it
// names none): a blurred symbol of one kind can pass for a valid symbol of
// another kind that has no required check digit, and a wrong number files
// the sheet under another student.
class BarcodeReader
{
public:
    enum class Outcome { None, Read, Disputed };

    // `formats`: symbology names as zxing-cpp spells them; `length`: the
    // number's characters, 0 for any length the result record holds.
    BarcodeReader(const QStringList &formats, int length);

    // Reads `area` of the page (the whole page when it is empty): a quick
    // pass and, with `harder`, a slower one too. Texts that cannot be an
    // admission number are no reading; two readings that differ are
    // Disputed, and then nothing is read.
    Outcome read(const PagePlane &page, const QRect &area, bool harder, QString &text) const;

    // Letters and digits only, at most 23 of them, and the card's length.
    bool fits(const QString &text) const;

private:
    bool pass(const PagePlane &page, const QRect &area, bool harder, QString &text) const;

    int m_formats = 0;
    int m_length = 0;
};

}

#endif
