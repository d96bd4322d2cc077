#ifndef VEDUZU_SHEETRECOGNIZER_H
#define VEDUZU_SHEETRECOGNIZER_H

#include "RwOmr.h"

#include <QByteArray>
#include <QStringList>

namespace veduzu {

// One recognition call: registers the page images of one sheet, works out
// which sheet of the card they are, reads every mark of it, writes the
// registered output images and fills the result record.
class SheetRecognizer
{
public:
    struct Request
    {
        QStringList paths;
        int appointedSheet = -1;                // RwOmrDoAppointPage
        const RwOmrAnchorFrame *frames = nullptr; // RwOmrSpecDo
    };

    // Throws std::invalid_argument when the card is not a JSON object.
    static int run(const QByteArray &card, const Request &request, RwOmrResult &result);

    static QStringList splitPaths(const char *text);
};

}

#endif
