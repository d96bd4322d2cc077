#include "OptionJudge.h"

#include <algorithm>

namespace veduzu {

namespace {

// Printed content inside a box (a letter, a digit) covers less than this
// share of it; a higher blank-box baseline comes from marked boxes.
constexpr double kMaxBaseline = 0.35;
// A printed content with fewer blank boxes than this on the sheet takes
// the least of them as its baseline.
constexpr int kSureBaseline = 5;
// Darkness excess above the blank baseline that marks a thin or blurred
// tick or cross. Printed letters vary from box to box with where the letter
// falls on the pixel grid, by up to this share of their own excess.
constexpr double kExcessFloor = 0.025;
constexpr double kLetterSpread = 0.25;
// A faint mark, by ink or by darkness excess, is in doubt only when it
// reaches across at least this share of the box's shorter side: a tick or a
// cross does, a stray dot or a speck of dust does not.
constexpr double kStrokeReach = 0.8;

}

OptionJudge::OptionJudge(const RwOmrParam &param)
    : m_param(param)
{
}

double OptionJudge::lightDarkness() const
{
    const int t = m_param.thresholds[RwOmrThresholdNoAnswerMark];
    return std::max(0.02, 0.5 * (255 - t) / 255.0);
}

OptionJudge::Baseline OptionJudge::lowestOf(const QVector<BoxMeter::Reading> &readings, bool least)
{
    // The lowest fifth: a few ticks and strokes among them do not count.
    auto lowest = [&](double BoxMeter::Reading::*field) {
        QVector<double> v;
        for (const BoxMeter::Reading &r : readings)
            v.append(r.*field);
        const int k = least ? 0 : (v.size() - 1) / 5;
        std::nth_element(v.begin(), v.begin() + k, v.end());
        return v[k];
    };
    return Baseline{std::min(lowest(&BoxMeter::Reading::share), kMaxBaseline), lowest(&BoxMeter::Reading::excess), {}};
}

bool OptionJudge::darkestOther(const QMap<QString, Baseline> &baselines, const QString &key, Baseline &limit)
{
    const QString size = key.section(':', 1, 1);
    bool others = false;
    for (auto o = baselines.begin(); o != baselines.end(); ++o) {
        if (o.key() == key || o.key().section(':', 1, 1) != size)
            continue;
        others = true;
        limit.share = std::max(limit.share, o.value().share);
        limit.excess = std::max(limit.excess, o.value().excess);
    }
    return others;
}

bool OptionJudge::readsAsMark(const Baseline &baseline, const Baseline &limit) const
{
    const double net = (baseline.share - limit.share) / (1 - limit.share);
    return net >= m_param.markRatio * m_param.cleanShare / 2 || baseline.excess - limit.excess >= letterMargin(limit);
}

ExcessGrid OptionJudge::letterGrid(const QVector<BoxMeter::Reading> &readings, const Baseline &baseline)
{
    // The boxes that read as the letter alone, not the ticked ones among them.
    QVector<const ExcessGrid *> grids;
    for (const BoxMeter::Reading &r : readings) {
        if (r.excess - baseline.excess < letterMargin(baseline))
            grids.append(&r.grid);
    }
    return ExcessGrid::median(grids);
}

double OptionJudge::letterMargin(const Baseline &baseline)
{
    return std::max(kExcessFloor, kLetterSpread * baseline.excess);
}

void OptionJudge::learn(const QMap<QString, QVector<BoxMeter::Reading>> &blanks)
{
    QMap<QString, Baseline> first;
    for (auto it = blanks.begin(); it != blanks.end(); ++it)
        first.insert(it.key(), lowestOf(it.value(), it.value().size() < kSureBaseline));
    // A scarce content may have all its boxes ticked, and one whose lowest
    // fifth reads as a mark against the other contents of its box size most
    // of them: it takes its least box, within the letter spread of the
    // darkest other content of that size.
    m_baselines = first;
    for (auto it = blanks.begin(); it != blanks.end(); ++it) {
        Baseline limit;
        if (!darkestOther(first, it.key(), limit))
            continue;
        Baseline &b = m_baselines[it.key()];
        const bool scarce = it.value().size() < kSureBaseline;
        if (!scarce && !readsAsMark(b, limit))
            continue;
        if (!scarce)
            b = lowestOf(it.value(), true);
        b.share = std::min(b.share, limit.share * (1 + kLetterSpread));
        b.excess = std::min(b.excess, limit.excess * (1 + kLetterSpread));
    }
    for (auto it = blanks.begin(); it != blanks.end(); ++it) {
        Baseline &b = m_baselines[it.key()];
        b.grid = letterGrid(it.value(), b);
    }
}

Mark OptionJudge::judge(const BoxMeter::Reading &reading, const QString &content, double &score) const
{
    const Baseline baseline = m_baselines.value(content);
    const double net = std::max(0.0, (reading.share - baseline.share) / (1 - baseline.share));
    const double excess = std::max(0.0, reading.excess - baseline.excess);
    score = std::max({net, reading.darkness, excess});
    if (net >= m_param.markRatio)
        return Mark::Marked;
    // More ink than a stray dot leaves, or a box darker all over: a light
    // fill, a half-erased mark.
    if (net >= m_param.markRatio * m_param.cleanShare || reading.darkness >= lightDarkness())
        return Mark::Uncertain;
    // A little ink, or darkness beyond the letter: a thin or blurred tick or
    // cross when it reaches across the box, a dot or a speck when it does not.
    const bool faint = net >= m_param.markRatio * m_param.cleanShare / 2 || excess >= letterMargin(baseline);
    if (faint && reading.grid.reach(baseline.grid, 1 + kLetterSpread) >= kStrokeReach)
        return Mark::Uncertain;
    return Mark::Clean;
}

}
