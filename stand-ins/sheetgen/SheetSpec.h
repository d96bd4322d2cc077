#ifndef SHEETGEN_SHEETSPEC_H
#define SHEETGEN_SHEETSPEC_H

#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>

// What the renderer puts on one answer sheet and how the "scan" is spoilt.
struct SheetSpec
{
    enum class Mark { Full, Light, Erased, Faint };

    int sheet = 0;                  // which sheet of the card (0 = first)
    QString admissionNumber;        // empty: no bar code
    bool absent = false;
    bool printPageNumber = true;
    QMap<int, QMap<int, Mark>> marks; // question ix -> option -> how it is marked
    QSet<int> chosenOptional;       // ix of the optional questions whose choice box is marked
    QSet<int> rightFills;           // ix of the fill-in items the marker judged right
    QMap<QString, double> scores;   // "ix-blockIndex" -> hand-marked score
    bool redInk = false;            // hand marks in red pen
    bool grey = false;              // 8-bit grey pages instead of colour

    int dpi = 150;
    double skewDegrees = 0;
    QPointF shift;                  // in template units
    double scale = 1;
    double scanMargin = 0;          // white border of the scan around the paper, template units
    double noise = 0;               // standard deviation of grey noise
    unsigned seed = 1;
    int droppedAnchors = 0;         // bit k: leave out anchor k (0 TL, 1 TR, 2 BR, 3 BL)

    void mark(int ix, int option, Mark how = Mark::Full) { marks[ix][option] = how; }
};

#endif
