#ifndef VEDUZU_EXCESSMAP_H
#define VEDUZU_EXCESSMAP_H

#include "ExcessGrid.h"

#include <QVector>

#include <cstdint>
#include <vector>

namespace veduzu {

// The darkness excess of every measured pixel of a box (see BoxMeter), in
// 255ths of its paper level. Averaged over the blank boxes of one printed
// content it is the image of that letter; what a box holds beyond it, pixel
// by pixel, was drawn over the letter.
class ExcessMap
{
public:
    ExcessMap() = default;
    ExcessMap(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_pixels.isEmpty(); }
    uint8_t *row(int y) { return m_pixels.data() + y * m_width; }
    const uint8_t *row(int y) const { return m_pixels.constData() + y * m_width; }

    // The pixel-wise mean of `maps`, of the first one's size; empty when
    // there are none.
    static ExcessMap mean(const QVector<const ExcessMap *> &maps);
    // The fullest pixel; 0 when the map is empty.
    int peak() const;
    // Every pixel at most `level`.
    ExcessMap clipped(int level) const;
    // The map cleared wherever `zone` holds less than `share` of its fullest
    // pixel.
    ExcessMap within(const ExcessMap &zone, double share) const;
    // The pixel-wise largest of `maps`, of the first one's size.
    static ExcessMap largest(const QVector<const ExcessMap *> &maps);
    // Each pixel the largest within `radius` pixels.
    ExcessMap dilated(int radius) const;
    // The pixel-wise least of `maps`, of the first one's size.
    static ExcessMap least(const QVector<const ExcessMap *> &maps);
    // Each pixel halfway to the largest within `radius` pixels: the letter
    // wherever a registration error of half that may have moved it.
    ExcessMap softened(int radius) const;
    // The excess beyond `letter` (all of it where the letter is empty), moved
    // by `halfX`, `halfY` half pixels, where a stroke runs through it, as its
    // mean over each grid cell; `mass` is its mean over the whole map, as a
    // share of the paper level.
    ExcessGrid beyond(const ExcessMap &letter, double &mass, int halfX = 0, int halfY = 0) const;
    // The heaviest connected part of the excess beyond `letter` and how it
    // spreads; `mass` is its share of the whole map.
    ExcessGrid::Spread strongestStroke(const ExcessMap &letter, double &mass) const;
    // The mean of each grid cell.
    ExcessGrid grid() const;

private:
    // The pixel-wise `pick` of `maps`, of the first one's size.
    template <typename Pick>
    static ExcessMap fold(const QVector<const ExcessMap *> &maps, Pick pick);
    // The excess beyond `letter` moved by half pixels, where it is at least
    // `least`.
    std::vector<uint8_t> residualOf(const ExcessMap &letter, int halfX, int halfY, int least) const;

    int m_width = 0;
    int m_height = 0;
    QVector<uint8_t> m_pixels;  // implicitly shared: readings are copied about
};

}

#endif
