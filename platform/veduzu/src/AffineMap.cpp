/*
 * Fits a six-coefficient affine map to point pairs by least squares and measures how well it fits.
 * fit builds one 3x3 normal-equation matrix from the source points and solves it twice with
 * Cramer's rule in solve3: once for the x row and once for the y row. residual then reports the
 * worst distance between mapped and target points.
 */
#include "AffineMap.h"

#include <cmath>

namespace veduzu {

namespace {

// Solves m·out = rhs by Cramer's rule: each unknown is the determinant of m with that column
// replaced by rhs, divided by det(m). A near-zero determinant returns false and leaves out
// untouched.
bool solve3(double m[3][3], const double rhs[3], double out[3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Collinear or coincident source points make the normal matrix singular; the 1e-9 bound is
    // absolute, so it also depends on the size of the coordinates.
    if (std::fabs(det) < 1e-9)
        return false;
    for (int col = 0; col < 3; ++col) {
        double t[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t[r][c] = c == col ? rhs[r] : m[r][c];
        out[col] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1])
                    - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0])
                    + t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) / det;
    }
    return true;
}

}

AffineMap::AffineMap(double a, double b, double c, double d, double e, double f)
    : m_a(a), m_b(b), m_c(c), m_d(d), m_e(e), m_f(f)
{
}

bool AffineMap::fit(const QVector<QPointF> &from, const QVector<QPointF> &to, AffineMap &out)
{
    if (from.size() < 3 || from.size() != to.size())
        return false;
    // Normal equations of the two independent rows.
    double m[3][3] = {};
    double rx[3] = {}, ry[3] = {};
    for (int i = 0; i < from.size(); ++i) {
        // Each point adds v·vᵀ to the matrix and v times its target coordinate to each right-hand
        // side; e.g. (2,3)->(5,7) adds 4 to m[0][0], 6 to m[0][1] and 10, 15, 5 to rx.
        const double v[3] = {from[i].x(), from[i].y(), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += v[r] * v[c];
            rx[r] += v[r] * to[i].x();
            ry[r] += v[r] * to[i].y();
        }
    }
    double px[3], py[3];
    // One matrix serves both rows because x' and y' depend on the same inputs x, y and 1.
    if (!solve3(m, rx, px) || !solve3(m, ry, py))
        return false;
    out = AffineMap(px[0], px[1], px[2], py[0], py[1], py[2]);
    return true;
}

double AffineMap::scale() const
{
    // Square root of the absolute determinant of the linear part; for a=2, e=3, b=d=0 this is
    // about 2.45, the geometric mean of the two axis scales.
    return std::sqrt(std::fabs(m_a * m_e - m_b * m_d));
}

double AffineMap::residual(const QVector<QPointF> &from, const QVector<QPointF> &to) const
{
    double worst = 0;
    // Only as many pairs as the shorter list holds are compared; empty lists give 0.
    for (int i = 0; i < from.size() && i < to.size(); ++i) {
        const QPointF d = map(from[i]) - to[i];
        worst = std::max(worst, std::hypot(d.x(), d.y()));
    }
    return worst;
}

}
