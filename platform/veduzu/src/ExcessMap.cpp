/*
 * Turns a box's per-pixel excess maps into measures the judging reads. The letter of one printed
 * content is built from blank boxes' maps by mean, least, largest, clipped, within, dilated and
 * softened. A box is then compared against that letter through residualOf, which drops whatever
 * stays under kStrokeLevel. beyond spreads that residue over the coarse ExcessGrid cells.
 * strongestStroke instead keeps the heaviest cluster of it. Pixel coordinates handed to the
 * moments are pixel centres in units of the map's shorter side.
 */
#include "ExcessMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veduzu {

namespace {

// Darkness beyond the letter (255ths of the paper level) below which a pixel
// is no stroke: an even erasure residue whose edge the measured area
// catches, or the letter a little darker than its fellows.
constexpr int kStrokeLevel = 14;

}

// Negative sizes become zero, which leaves the map empty.
ExcessMap::ExcessMap(int width, int height)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_pixels(m_width * m_height)
{
}

ExcessMap ExcessMap::mean(const QVector<const ExcessMap *> &maps)
{
    if (maps.isEmpty())
        return ExcessMap();
    // The first map fixes the size; a smaller map repeats its last row and column to fill the
    // rest.
    const int w = maps.first()->m_width, h = maps.first()->m_height;
    std::vector<int> sums(size_t(w * h));
    for (const ExcessMap *map : maps) {
        for (int y = 0; y < h; ++y) {
            const uint8_t *line = map->row(std::min(y, map->m_height - 1));
            for (int x = 0; x < w; ++x)
                sums[size_t(y * w + x)] += line[std::min(x, map->m_width - 1)];
        }
    }
    ExcessMap out(w, h);
    const int n = maps.size();
    // Adding n/2 rounds to nearest: maps holding 10 and 11 give (21 + 1) / 2 = 11.
    for (int i = 0; i < w * h; ++i)
        out.m_pixels[i] = uint8_t((sums[size_t(i)] + n / 2) / n);
    return out;
}

int ExcessMap::peak() const
{
    // Zero for an empty map, as max_element would have no element to dereference.
    return isEmpty() ? 0 : *std::max_element(m_pixels.begin(), m_pixels.end());
}

ExcessMap ExcessMap::clipped(int level) const
{
    ExcessMap out = *this;
    // For example, with level 40 a pixel of 60 becomes 40 and one of 25 stays.
    for (int i = 0; i < out.m_pixels.size(); ++i)
        out.m_pixels[i] = uint8_t(std::min<int>(out.m_pixels[i], level));
    return out;
}

ExcessMap ExcessMap::within(const ExcessMap &zone, double share) const
{
    ExcessMap out = *this;
    // With share 0.25 and a zone peak of 90, level is ceil(22.5) = 23, and pixels where the zone
    // holds 22 or less are cleared. An empty zone skips the loop and leaves the map as it is.
    const int level = int(std::ceil(share * zone.peak()));
    for (int y = 0; y < m_height && !zone.isEmpty(); ++y) {
        const uint8_t *z = zone.row(std::min(y, zone.m_height - 1));
        uint8_t *line = out.row(y);
        for (int x = 0; x < m_width; ++x) {
            if (z[std::min(x, zone.m_width - 1)] < level)
                line[x] = 0;
        }
    }
    return out;
}

template <typename Pick>
ExcessMap ExcessMap::fold(const QVector<const ExcessMap *> &maps, Pick pick)
{
    if (maps.isEmpty())
        return ExcessMap();
    // Starting from a copy of the first map gives its size; folding it again with itself changes
    // nothing for max or min.
    ExcessMap out = *maps.first();
    for (const ExcessMap *map : maps) {
        for (int y = 0; y < out.m_height; ++y) {
            const uint8_t *line = map->row(std::min(y, map->m_height - 1));
            uint8_t *o = out.row(y);
            for (int x = 0; x < out.m_width; ++x)
                o[x] = pick(o[x], line[std::min(x, map->m_width - 1)]);
        }
    }
    return out;
}

ExcessMap ExcessMap::largest(const QVector<const ExcessMap *> &maps)
{
    return fold(maps, [](uint8_t a, uint8_t b) { return std::max(a, b); });
}

ExcessMap ExcessMap::least(const QVector<const ExcessMap *> &maps)
{
    return fold(maps, [](uint8_t a, uint8_t b) { return std::min(a, b); });
}

ExcessMap ExcessMap::softened(int radius) const
{
    ExcessMap out = dilated(radius);
    // The mean of the pixel and its dilation, rounded up: own 10 and dilated 30 give (40 + 1) / 2
    // = 20.
    for (int i = 0; i < out.m_pixels.size(); ++i)
        out.m_pixels[i] = uint8_t((out.m_pixels[i] + m_pixels[i] + 1) / 2);
    return out;
}

ExcessMap ExcessMap::dilated(int radius) const
{
    // Separable: the largest along rows, then along columns.
    ExcessMap across(m_width, m_height), out(m_width, m_height);
    // The window is a square of side 2 * radius + 1, cut off at the map's edges; radius 1 scans 3
    // by 3.
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *in = row(y);
        uint8_t *line = across.row(y);
        for (int x = 0; x < m_width; ++x)
            line[x] = *std::max_element(in + std::max(0, x - radius), in + std::min(m_width, x + radius + 1));
    }
    for (int y = 0; y < m_height; ++y) {
        uint8_t *line = out.row(y);
        for (int x = 0; x < m_width; ++x) {
            uint8_t v = 0;
            for (int k = std::max(0, y - radius); k <= std::min(m_height - 1, y + radius); ++k)
                v = std::max(v, across.row(k)[x]);
            line[x] = v;
        }
    }
    return out;
}

std::vector<uint8_t> ExcessMap::residualOf(const ExcessMap &letter, int halfX, int halfY, int least) const
{
    const bool hasLetter = !letter.isEmpty();
    std::vector<uint8_t> residual(size_t(m_width * m_height));
    // The letter sampled `halfX`, `halfY` half pixels away, between pixels
    // by the mean of the two (or four) around. Maps of one content differ by
    // a pixel where their boxes were rounded apart: the letter's edge rows
    // and columns stand for the missing ones.
    auto letterAt = [&](int x, int y) -> int {
        // The shift rounds down, so halfX = -1 gives x0 = x - 1 and x1 = x: the mean of the pixel
        // and its left neighbour, half a pixel left. Even shifts sample a single whole pixel.
        const int x0 = x + (halfX >> 1), y0 = y + (halfY >> 1);
        const int x1 = x0 + (halfX & 1), y1 = y0 + (halfY & 1);
        auto t = [&](int u, int v) {
            return int(letter.row(std::clamp(v, 0, letter.m_height - 1))[std::clamp(u, 0, letter.m_width - 1)]);
        };
        if (x0 == x1 && y0 == y1)
            return t(x0, y0);
        // When only one axis is odd, the four terms are two pixels each counted twice, which is
        // their mean.
        return (t(x0, y0) + t(x1, y0) + t(x0, y1) + t(x1, y1) + 2) / 4;
    };
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *line = row(y);
        uint8_t *out = residual.data() + y * m_width;
        // The slow path samples a shifted letter. With no letter the whole excess counts.
        if (!hasLetter || halfX || halfY) {
            for (int x = 0; x < m_width; ++x) {
                const int beyond = line[x] - (hasLetter ? letterAt(x, y) : 0);
                // The threshold only admits values and does not subtract: pixel 40 over letter 30
                // leaves 10, under 14, so it is cleared. Over letter 20 it keeps all 20.
                out[x] = uint8_t(beyond >= least ? beyond : 0);
            }
            continue;
        }
        const uint8_t *under = letter.row(std::min(y, letter.m_height - 1));
        const int shared = std::min(m_width, letter.m_width);
        for (int x = 0; x < shared; ++x) {
            const int beyond = line[x] - under[x];
            out[x] = uint8_t(beyond >= least ? beyond : 0);
        }
        // Columns past the letter's width compare against its last column, just as extra rows use
        // its last row.
        for (int x = shared; x < m_width; ++x) {
            const int beyond = line[x] - under[letter.m_width - 1];
            out[x] = uint8_t(beyond >= least ? beyond : 0);
        }
    }
    return residual;
}

ExcessGrid::Spread ExcessMap::strongestStroke(const ExcessMap &letter, double &mass) const
{
    mass = 0;
    if (isEmpty())
        return ExcessGrid::Spread();
    // An unshifted residue is used here; kStrokeLevel drops the erasure edge and slight letter
    // darkening.
    const std::vector<uint8_t> residual = residualOf(letter, 0, 0, kStrokeLevel);
    // Pixels within two of each other belong to one stroke: antialiasing
    // and the scan may break a thin line, never by more.
    std::vector<int> part(residual.size(), -1);
    std::vector<int> stack;
    ExcessGrid::Moments best;
    const double unit = 1.0 / std::max(1, std::min(m_width, m_height));
    int parts = 0;
    for (size_t start = 0; start < residual.size(); ++start) {
        if (residual[start] == 0 || part[start] >= 0)
            continue;
        ExcessGrid::Moments moments;
        part[start] = parts;
        stack.assign(1, int(start));
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % m_width, y = i / m_width;
            // On a 20 by 10 map the unit is 0.1, so pixel (3, 2) sits at u = 0.35, v = 0.25.
            moments.add(residual[size_t(i)] / 255.0, (x + 0.5) * unit, (y + 0.5) * unit);
            for (int ny = std::max(0, y - 2); ny <= std::min(m_height - 1, y + 2); ++ny) {
                for (int nx = std::max(0, x - 2); nx <= std::min(m_width - 1, x + 2); ++nx) {
                    const size_t n = size_t(ny * m_width + nx);
                    if (residual[n] != 0 && part[n] < 0) {
                        part[n] = parts;
                        stack.push_back(int(n));
                    }
                }
            }
        }
        ++parts;
        // Parts are ranked by summed weight, not by pixel count. A tie keeps the one found first
        // in row order.
        if (moments.w > best.w)
            best = moments;
    }
    // The share of the whole map's area at full darkness, so 1 would mean every pixel 255 beyond
    // the letter.
    mass = best.w / (m_width * m_height);
    return best.spread();
}

ExcessGrid ExcessMap::grid() const
{
    double mass = 0;
    // An empty letter makes residualOf keep every pixel of at least kStrokeLevel.
    return beyond(ExcessMap(), mass);
}

ExcessGrid ExcessMap::beyond(const ExcessMap &letter, double &mass, int halfX, int halfY) const
{
    mass = 0;
    ExcessGrid grid;
    if (isEmpty())
        return grid;
    const std::vector<uint8_t> residual = residualOf(letter, halfX, halfY, kStrokeLevel);
    auto at = [&](int x, int y) -> int {
        return x < 0 || y < 0 || x >= m_width || y >= m_height ? 0 : residual[size_t(y * m_width + x)];
    };
    const double unit = 1.0 / std::max(1, std::min(m_width, m_height));
    long total = 0;
    for (int r = 0; r < ExcessGrid::Rows; ++r) {
        // Pixel x lies in column x * Columns / width, row likewise.
        const int top = (r * m_height + ExcessGrid::Rows - 1) / ExcessGrid::Rows;
        const int bottom = ((r + 1) * m_height + ExcessGrid::Rows - 1) / ExcessGrid::Rows;
        for (int c = 0; c < ExcessGrid::Columns; ++c) {
            const int left = (c * m_width + ExcessGrid::Columns - 1) / ExcessGrid::Columns;
            const int right = ((c + 1) * m_width + ExcessGrid::Columns - 1) / ExcessGrid::Columns;
            for (int y = top; y < bottom; ++y) {
                const uint8_t *line = residual.data() + y * m_width;
                for (int x = left; x < right; ++x) {
                    const int v = line[x];
                    if (v == 0)
                        continue;
                    // A pixel counts as far as its neighbours on both sides
                    // in one direction bear it out: a stroke runs through
                    // it, a speck of salt (a pixel or two once the page is
                    // resampled) does not.
                    const int w = std::min({v, std::max({std::min(at(x - 1, y), at(x + 1, y)),
                                                         std::min(at(x, y - 1), at(x, y + 1)),
                                                         std::min(at(x - 1, y - 1), at(x + 1, y + 1)),
                                                         std::min(at(x + 1, y - 1), at(x - 1, y + 1))})});
                    if (w == 0)
                        continue;
                    total += w;
                    grid.add(c, r, w / 255.0, (x + 0.5) * unit, (y + 0.5) * unit);
                }
            }
            // Dividing by every pixel of the cell, not only the kept ones, makes a cell's value
            // its mean excess.
            grid.finish(c, r, long(bottom - top) * (right - left));
        }
    }
    mass = total / (255.0 * m_width * m_height);
    return grid;
}

}
