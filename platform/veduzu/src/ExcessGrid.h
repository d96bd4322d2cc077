#ifndef VEDUZU_EXCESSGRID_H
#define VEDUZU_EXCESSGRID_H

#include <QVector>

#include <array>

namespace veduzu {

// Where in a box its darkness excess lies: the mean excess of each cell of a
// coarse grid over the measured inside. A tick or a cross reaches across the
// box; a stray dot, a speck of dust or a letter printed in the box of the
// same mass does not, or not beyond what the blank boxes of that letter show.
class ExcessGrid
{
public:
    static constexpr int Columns = 6;
    static constexpr int Rows = 4;

    ExcessGrid() = default;
    // `aspect`: width / height of the measured area.
    explicit ExcessGrid(double aspect);

    float &at(int column, int row) { return m_cells[size_t(row * Columns + column)]; }
    float at(int column, int row) const { return m_cells[size_t(row * Columns + column)]; }

    // The cell-wise median of `grids`; an empty grid when there are none.
    static ExcessGrid median(const QVector<const ExcessGrid *> &grids);

    // How far the excess beyond `spread` times `baseline` reaches, in units of
    // the measured area's shorter side: the length of the even stroke whose
    // mass spreads as much along its main axis (sqrt(12) times the standard
    // deviation), taken over the largest connected part of the cells that
    // hold a fair share of the peak, so that specks apart from each other
    // do not add up to a stroke.
    double reach(const ExcessGrid &baseline, double spread) const;

private:
    std::array<float, Columns * Rows> m_cells{};
    float m_aspect = 1;
};

}

#endif
