#include "ExcessGrid.h"

#include <algorithm>
#include <cmath>

namespace veduzu {

namespace {

constexpr int kCells = ExcessGrid::Columns * ExcessGrid::Rows;
// A cell belongs to a stroke when it holds at least this share of the
// fullest cell's excess; fainter cells are the gaps between specks.
constexpr double kPartOfPeak = 0.15;

// The connected part (cells touching at a side or a corner) of the cells
// marked in `member` that holds the most of `mass`.
std::array<bool, kCells> heaviestPart(const std::array<double, kCells> &mass, const std::array<bool, kCells> &member)
{
    std::array<int, kCells> part;
    part.fill(-1);
    std::array<double, kCells> partMass{};
    std::array<int, kCells> stack{};
    int parts = 0;
    for (int start = 0; start < kCells; ++start) {
        if (!member[size_t(start)] || part[size_t(start)] >= 0)
            continue;
        int top = 0;
        stack[size_t(top++)] = start;
        part[size_t(start)] = parts;
        while (top > 0) {
            const int k = stack[size_t(--top)];
            partMass[size_t(parts)] += mass[size_t(k)];
            const int c = k % ExcessGrid::Columns, r = k / ExcessGrid::Columns;
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int nc = c + dc, nr = r + dr;
                    if (nc < 0 || nc >= ExcessGrid::Columns || nr < 0 || nr >= ExcessGrid::Rows)
                        continue;
                    const int n = nr * ExcessGrid::Columns + nc;
                    if (member[size_t(n)] && part[size_t(n)] < 0) {
                        part[size_t(n)] = parts;
                        stack[size_t(top++)] = n;
                    }
                }
            }
        }
        ++parts;
    }
    const int best = int(std::max_element(partMass.begin(), partMass.begin() + std::max(1, parts)) - partMass.begin());
    std::array<bool, kCells> out{};
    for (int k = 0; k < kCells; ++k)
        out[size_t(k)] = part[size_t(k)] == best;
    return out;
}

}

ExcessGrid::ExcessGrid(double aspect)
    : m_aspect(float(aspect > 0 ? aspect : 1))
{
}

ExcessGrid ExcessGrid::median(const QVector<const ExcessGrid *> &grids)
{
    ExcessGrid out;
    if (grids.isEmpty())
        return out;
    out.m_aspect = grids.first()->m_aspect;
    QVector<float> values(grids.size());
    const int middle = (grids.size() - 1) / 2;
    for (int k = 0; k < kCells; ++k) {
        for (int i = 0; i < grids.size(); ++i)
            values[i] = grids[i]->m_cells[size_t(k)];
        std::nth_element(values.begin(), values.begin() + middle, values.end());
        out.m_cells[size_t(k)] = values[middle];
    }
    return out;
}

double ExcessGrid::reach(const ExcessGrid &baseline, double spread) const
{
    std::array<double, kCells> residual{};
    double peak = 0;
    for (int k = 0; k < kCells; ++k) {
        residual[size_t(k)] = std::max(0.0, double(m_cells[size_t(k)]) - spread * baseline.m_cells[size_t(k)]);
        peak = std::max(peak, residual[size_t(k)]);
    }
    if (peak <= 0)
        return 0;
    std::array<bool, kCells> member{};
    for (int k = 0; k < kCells; ++k)
        member[size_t(k)] = residual[size_t(k)] >= kPartOfPeak * peak;
    const std::array<bool, kCells> part = heaviestPart(residual, member);

    // Cell centres in units of the shorter side.
    const double width = std::max(1.0, double(m_aspect)), height = std::max(1.0, 1.0 / m_aspect);
    double m = 0, mu = 0, mv = 0, muu = 0, mvv = 0, muv = 0;
    for (int k = 0; k < kCells; ++k) {
        if (!part[size_t(k)])
            continue;
        const double w = residual[size_t(k)];
        const double u = (k % Columns + 0.5) / Columns * width, v = (k / Columns + 0.5) / Rows * height;
        m += w;
        mu += w * u;
        mv += w * v;
        muu += w * u * u;
        mvv += w * v * v;
        muv += w * u * v;
    }
    mu /= m;
    mv /= m;
    const double varU = muu / m - mu * mu, varV = mvv / m - mv * mv, cov = muv / m - mu * mv;
    const double half = (varU + varV) / 2;
    const double major = half + std::sqrt(std::max(0.0, half * half - (varU * varV - cov * cov)));
    return std::sqrt(12 * std::max(0.0, major));
}

}
