#ifndef VEDUZU_EXCESSGRID_H
#define VEDUZU_EXCESSGRID_H

#include <array>
#include <cstddef>

namespace veduzu {

// Where in a box its darkness excess beyond the printed letter lies: the
// mean of each cell of a coarse grid over the measured inside. A tick or a
// cross reaches across the box; a stray dot or a speck of dust does not.
class ExcessGrid
{
public:
    static constexpr int Columns = 6;
    static constexpr int Rows = 4;

    // How the excess of a part of the box spreads, in units of the measured
    // area's shorter side: the length of the even stroke whose mass spreads
    // as much along the main axis (sqrt(12) times the standard deviation),
    // and across it.
    struct Spread
    {
        double along = 0;
        double across = 0;
    };
    // Mass and its first and second moments over pixels at (u, v).
    struct Moments
    {
        double w = 0, u = 0, v = 0, uu = 0, vv = 0, uv = 0;

        void add(double weight, double atU, double atV);
        Moments &operator+=(const Moments &o);
        Spread spread() const;
    };

    float at(int column, int row) const { return m_cells[std::size_t(row * Columns + column)]; }
    // Adds a pixel at (u, v) (units of the shorter side) with `weight` to a
    // cell; `finish` turns the sums into each cell's mean over `pixels`.
    void add(int column, int row, double weight, double u, double v);
    void finish(int column, int row, long pixels);

    // How the excess spreads over the largest connected part of the cells
    // that hold a fair share of the peak, so that specks apart from each
    // other do not add up to a stroke; cells where `letter` (its own grid) is
    // dark join them, as a stroke under the letter is hidden there.
    Spread spread(const ExcessGrid &letter) const;

private:
    std::array<float, Columns * Rows> m_cells{};
    std::array<Moments, Columns * Rows> m_moments{};
};

}

#endif
