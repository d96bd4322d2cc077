#ifndef VEDUZU_BARCODEREADER_H
#define VEDUZU_BARCODEREADER_H

#include <QImage>
#include <QRect>
#include <QString>

namespace veduzu {

// Reads the admission number from the linear bar code of a registered page.
class BarcodeReader
{
public:
    // Looks inside `area` first (the whole page when it is empty); with
    // `enhance` a slower pass over the whole page follows a miss.
    static QString read(const QImage &page, const QRect &area, bool enhance);
};

}

#endif
