#ifndef VEDUZU_AFFINEMAP_H
#define VEDUZU_AFFINEMAP_H

#include <QPointF>
#include <QVector>

namespace veduzu {

// x' = a x + b y + c, y' = d x + e y + f.
class AffineMap
{
public:
    AffineMap() = default;
    AffineMap(double a, double b, double c, double d, double e, double f);

    // Least-squares fit of from[i] -> to[i]; needs three points that are not
    // on one line.
    static bool fit(const QVector<QPointF> &from, const QVector<QPointF> &to, AffineMap &out);

    QPointF map(const QPointF &p) const { return {m_a * p.x() + m_b * p.y() + m_c, m_d * p.x() + m_e * p.y() + m_f}; }
    double scale() const;
    // Largest distance between a mapped `from` point and its `to` point.
    double residual(const QVector<QPointF> &from, const QVector<QPointF> &to) const;

    double a() const { return m_a; }
    double b() const { return m_b; }
    double c() const { return m_c; }
    double d() const { return m_d; }
    double e() const { return m_e; }
    double f() const { return m_f; }

private:
    double m_a = 1, m_b = 0, m_c = 0, m_d = 0, m_e = 1, m_f = 0;
};

}

#endif
