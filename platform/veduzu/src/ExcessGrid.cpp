#include "ExcessGrid.h"

#include <algorithm>
#include <cmath>

namespace veduzu {

namespace {

constexpr int kCells = ExcessGrid::Columns * ExcessGrid::Rows;
// A cell belongs to a stroke when it holds at least this share of the
// fullest cell's excess; fainter cells are the gaps between specks.
constexpr double kPartOfPeak = 0.15;

// A stroke drawn over the letter is hidden where it crosses it: the cells
// holding at least this share of the letter's fullest cell join the parts
// of a stroke on either side.
constexpr double kLetterBridge = 0.4;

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

void ExcessGrid::Moments::add(double weight, double atU, double atV)
{
    w += weight;
    u += weight * atU;
    v += weight * atV;
    uu += weight * atU * atU;
    vv += weight * atV * atV;
    uv += weight * atU * atV;
}

ExcessGrid::Moments &ExcessGrid::Moments::operator+=(const Moments &o)
{
    w += o.w;
    u += o.u;
    v += o.v;
    uu += o.uu;
    vv += o.vv;
    uv += o.uv;
    return *this;
}

ExcessGrid::Spread ExcessGrid::Moments::spread() const
{
    if (w <= 0)
        return Spread();
    const double mu = u / w, mv = v / w;
    const double varU = uu / w - mu * mu, varV = vv / w - mv * mv, cov = uv / w - mu * mv;
    const double half = (varU + varV) / 2;
    const double root = std::sqrt(std::max(0.0, half * half - (varU * varV - cov * cov)));
    return {std::sqrt(12 * std::max(0.0, half + root)), std::sqrt(12 * std::max(0.0, half - root))};
}

void ExcessGrid::add(int column, int row, double weight, double u, double v)
{
    m_moments[size_t(row * Columns + column)].add(weight, u, v);
}

void ExcessGrid::finish(int column, int row, long pixels)
{
    const size_t k = size_t(row * Columns + column);
    m_cells[k] = pixels > 0 ? float(m_moments[k].w / pixels) : 0;
}

ExcessGrid::Spread ExcessGrid::spread(const ExcessGrid &letter) const
{
    double peak = 0, letterPeak = 0;
    for (int k = 0; k < kCells; ++k) {
        peak = std::max(peak, double(m_cells[size_t(k)]));
        letterPeak = std::max(letterPeak, double(letter.m_cells[size_t(k)]));
    }
    if (peak <= 0)
        return Spread();
    std::array<double, kCells> mass{};
    std::array<bool, kCells> member{}, linked{};
    for (int k = 0; k < kCells; ++k) {
        mass[size_t(k)] = m_cells[size_t(k)];
        member[size_t(k)] = mass[size_t(k)] >= kPartOfPeak * peak;
        linked[size_t(k)] = member[size_t(k)] || (letterPeak > 0 && letter.m_cells[size_t(k)] >= kLetterBridge * letterPeak);
    }
    const std::array<bool, kCells> part = heaviestPart(mass, linked);
    Moments sum;
    for (int k = 0; k < kCells; ++k) {
        if (part[size_t(k)] && member[size_t(k)])
            sum += m_moments[size_t(k)];
    }
    return sum.spread();
}

}
