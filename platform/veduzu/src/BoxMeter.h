#ifndef VEDUZU_BOXMETER_H
#define VEDUZU_BOXMETER_H

#include "ExcessMap.h"
#include "PagePlane.h"

#include <QRect>
#include <QRectF>

#include <array>

namespace veduzu {

// Measures the boxes of a registered page against the paper around each of
// them, so uneven lighting and tinted paper darken ink and paper alike. A
// grey threshold t configured for white paper means "darker than the local
// paper by the share (255 - t) / 255 or more".
class BoxMeter
{
public:
    struct Reading
    {
        double share = 0;       // share of the measured pixels that are ink
        double darkness = 0;    // how much darker than its paper the box's median pixel is, 0..1
        // The grey of its paper: the clearest side of the frame around it, or
        // its own median where lighter.
        double paper = 0;
        // Mean darkness beyond the box's lightest tenth and the paper's
        // noise: thin, blurred strokes whose pixels stay lighter than the
        // ink cut still show here, an even erasure residue does not.
        double excess = 0;
        ExcessMap map;          // the excess pixel by pixel (whole boxes only)
    };

    BoxMeter(const PagePlane &plane, double zoom);

    // The whole box inside its printed outline (template units).
    Reading box(const QRectF &box, int threshold) const;
    // The middle of `cell`, against the paper around `around`.
    Reading cell(const QRectF &cell, const QRectF &around, int threshold) const;

private:
    struct Paper
    {
        int level = 255;
        double noise = 0;   // standard deviation of its grey
    };

    QRect pixels(const QRectF &templateRect) const;
    Paper paperAround(const QRect &rect) const;
    Reading read(const QRect &rect, const Paper &paper, int threshold, bool withMap) const;
    ExcessMap mapOf(const QRect &rect, const std::array<float, 256> &excessOfGrey) const;

    const PagePlane &m_plane;
    double m_zoom;
};

}

#endif
