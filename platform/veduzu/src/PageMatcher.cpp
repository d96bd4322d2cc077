#include "PageMatcher.h"

#include "BoxMeter.h"
#include "CardLayout.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace veduzu {

namespace {

// Rectangles closer than this (template units) edge by edge are one feature
// printed on both pages, which tells nothing.
constexpr double kSameRect = 2.5;
// Outline samples: along each edge every kStep units, the darkest pixel
// within kLine units across it against the brighter side kSide units away.
constexpr double kStep = 3;
constexpr double kLine = 1.5;
constexpr double kSide = 4;
// At most this many samples per edge, so long section frames do not drown
// the boxes.
constexpr int kMaxSamples = 60;
// Bars are ink at this grey on white paper, like the anchors.
constexpr int kBarGrey = 160;

QVector<QRectF> outlines(const CardPage &page)
{
    QVector<QRectF> out = page.sections;
    for (const ObjectiveQuestion &q : page.questions)
        out += q.options;
    for (const ChoiceBox &box : page.choices)
        out.append(box.rect);
    for (const FillItem &item : page.fills)
        out.append(item.judgeRect);
    for (const ScoreBar &bar : page.scoreBars)
        out.append(bar.rect);
    if (!page.absentMark.isNull())
        out.append(page.absentMark);
    return out;
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < kSameRect && std::abs(a.top() - b.top()) < kSameRect
           && std::abs(a.right() - b.right()) < kSameRect && std::abs(a.bottom() - b.bottom()) < kSameRect;
}

bool printedOn(const QRectF &rect, const QVector<QRectF> &rects)
{
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF &r) { return sameRect(rect, r); });
}

class OutlineProbe
{
public:
    OutlineProbe(const PagePlane &plane, double zoom) : m_plane(plane), m_zoom(zoom) {}

    // Adds the contrast of each sample along the four edges of `rect`.
    void add(const QRectF &rect, double &sum, int &count) const
    {
        edge(rect.topLeft(), rect.topRight(), QPointF(0, 1), sum, count);
        edge(rect.bottomLeft(), rect.bottomRight(), QPointF(0, 1), sum, count);
        edge(rect.topLeft(), rect.bottomLeft(), QPointF(1, 0), sum, count);
        edge(rect.topRight(), rect.bottomRight(), QPointF(1, 0), sum, count);
    }

private:
    int grey(const QPointF &t) const
    {
        const int x = int(t.x() * m_zoom), y = int(t.y() * m_zoom);
        if (x < 0 || y < 0 || x >= m_plane.width() || y >= m_plane.height())
            return 255;
        return m_plane.grey(x, y);
    }

    void edge(const QPointF &from, const QPointF &to, const QPointF &across, double &sum, int &count) const
    {
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        const int samples = std::clamp(int(length * 0.8 / kStep), 1, kMaxSamples);
        const double lineStep = std::max(0.5, 0.5 / m_zoom);
        for (int k = 0; k < samples; ++k) {
            const double f = 0.1 + 0.8 * (k + 0.5) / samples;
            const QPointF p = from + (to - from) * f;
            int line = 255;
            for (double d = -kLine; d <= kLine; d += lineStep)
                line = std::min(line, grey(p + across * d));
            const int paper = std::max({grey(p + across * kSide), grey(p - across * kSide), 1});
            sum += std::clamp(double(paper - line) / paper, -1.0, 1.0);
            ++count;
        }
    }

    const PagePlane &m_plane;
    double m_zoom;
};

}

double PageMatcher::evidence(const PagePlane &plane, double zoom, const CardPage &page, const CardPage &other)
{
    const QVector<QRectF> mine = outlines(page), theirs = outlines(other);
    const OutlineProbe probe(plane, zoom);
    double sum = 0;
    int count = 0;
    for (const QRectF &rect : mine) {
        if (!printedOn(rect, theirs))
            probe.add(rect, sum, count);
    }
    // A bar code is a dense block of ink where the other page has paper; it
    // weighs as much as the outline of a box its size.
    if (!page.barCode.isNull() && (other.barCode.isNull() || !sameRect(page.barCode, other.barCode))) {
        const BoxMeter meter(plane, zoom);
        const int weight = std::min(4 * kMaxSamples, int((page.barCode.width() + page.barCode.height()) * 1.6 / kStep));
        sum += weight * meter.box(page.barCode, kBarGrey).share;
        count += weight;
    }
    return count ? sum / count : 0;
}

}
