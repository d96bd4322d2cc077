#ifndef SHEETGEN_SHEETSPEC_H
#define SHEETGEN_SHEETSPEC_H

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

// What the renderer puts on one answer sheet and how the "scan" is spoilt.
struct SheetSpec
{
    // Full: solid dark fill; Light: pencil at grey 120; Erased: residue at
    // `erasedGrey` with the eraser's smear around the box; Faint: a short
    // stroke (an ambiguous mark); Pencil: a fill at `pencilGrey`; Half: the
    // lower half filled dark; HalfErased: grey residue with dark streaks
    // left; Check, Cross: strokes `strokeWidth` thick (each of its own shape
    // with `variedStrokes`); Dot: a stray dark dot `dotSize` across somewhere
    // in the box (not a mark); Refilled: a pencil fill at `pencilGrey` over
    // an erasure of the same box.
    enum class Mark { Full, Light, Erased, Faint, Pencil, Half, HalfErased, Check, Cross, Dot, Refilled };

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
    double salt = 0;                // share of the pixels turned black or white (speckle)
    int saltGrain = 1;              // side of each speck in pixels
    unsigned seed = 1;
    int droppedAnchors = 0;         // bit k: leave out anchor k (0 TL, 1 TR, 2 BR, 3 BL)
    int pencilGrey = 170;           // grey of Mark::Pencil fills
    int erasedGrey = 215;           // grey of the residue of Mark::Erased
    // The graphite an eraser smears around an erased box, 0.4 as dark as the
    // residue: a rounded patch placed in shares of the box's width and
    // height from its top-left corner. Null: up to 0.35 of the box height
    // beyond each side, fading out by 0.42, short of the boxes beside it.
    QRectF smear;
    // About 1.6 box widths by 1.8 box heights, reaching 0.3 of a box width
    // beyond either side and 0.4 of its height above and below: across the
    // gap to the boxes beside it in a row or a column, over their paper.
    static QRectF reachingSmear() { return QRectF(-0.3, -0.4, 1.6, 1.8); }
    double strokeWidth = 0.15;      // check and cross strokes, share of the box height
    double strokeReach = 1;         // checks and crosses scaled by this about the box's middle
    bool variedStrokes = false;     // each check and cross of its own size, slant, arms and tool (seeded)
    double dotSize = 0.25;          // diameter of Mark::Dot, share of the box height
    bool optionLetters = true;      // false: the option boxes print no letters
    int letterGrey = 0;             // > 0: option letters printed in the boxes at this grey
    bool boldLetters = false;       // option letters printed bold
    double letterSize = 0.55;       // height of the option letters, share of the box height
    double letterStroke = 0;        // > 0: plain glyphs `letterSize` tall with strokes this many mm wide
    QStringList judgementLetters;   // non-empty: what the judgement boxes print, whatever letters the card lists
    double lighting = 0;            // the bottom of the page is this share darker than the top
    double vignette = 0;            // the corners of the page are this share darker than its middle
    double blur = 0;                // optical blur radius in pixels

    void mark(int ix, int option, Mark how = Mark::Full) { marks[ix][option] = how; }
};

#endif
