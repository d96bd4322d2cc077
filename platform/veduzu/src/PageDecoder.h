#ifndef VEDUZU_PAGEDECODER_H
#define VEDUZU_PAGEDECODER_H

#include "PagePlane.h"

#include <QImage>
#include <QString>

namespace veduzu {

// Reads a page image file. PNG and JPEG pages that are wanted in grey are
// decoded straight to grey levels, row by row (JPEG skips its colour
// planes altogether); everything else goes through Qt's image readers.
class PageDecoder
{
public:
    struct Page
    {
        PagePlane grey;
        QImage colour;      // only when asked for, or when Qt decoded the page
    };

    // False when the file cannot be decoded or has more than `maxPixels`.
    static bool decode(const QString &path, bool colour, qint64 maxPixels, Page &out);

private:
    static bool decodePng(const QByteArray &data, qint64 maxPixels, PagePlane &out);
    static bool decodeJpeg(const QByteArray &data, qint64 maxPixels, PagePlane &out);
    static bool decodeWithQt(const QString &path, qint64 maxPixels, Page &out);
};

}

#endif
