#ifndef VEDUZU_OPTIONJUDGE_H
#define VEDUZU_OPTIONJUDGE_H

#include "BoxMeter.h"
#include "ExcessGrid.h"
#include "Mark.h"
#include "RwOmr.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace veduzu {

// Tells the option boxes of a sheet marked, uncertain or clean against what
// the sheet's own blank boxes of the same printed content read, so that the
// letter printed in a box and its outline leaking in are discounted. Light
// fills, half-erased marks and ticks and crosses however thin or blurred are
// at least uncertain; stray dots and specks of dust are not.
class OptionJudge
{
public:
    explicit OptionJudge(const RwOmrParam &param);

    // Half the contrast of ink: a box whose median pixel is this much darker
    // than its paper holds a fill, not paper.
    double lightDarkness() const;
    // Learns the blank baseline of each printed content from the readings of
    // the sheet's boxes whose median pixel is paper, keyed by content.
    void learn(const QMap<QString, QVector<BoxMeter::Reading>> &blanks);
    // `score`: the largest of the net ink share, the darkness and the excess
    // over the baseline, 0..1.
    Mark judge(const BoxMeter::Reading &reading, const QString &content, double &score) const;

private:
    // What a blank box of one printed content reads: its letter and its
    // outline leaking into it.
    struct Baseline
    {
        double share = 0;
        double excess = 0;
        ExcessGrid grid;    // where that excess lies
    };

    // The lowest fifth of the readings' figures, or with `least` the least.
    static Baseline lowestOf(const QVector<BoxMeter::Reading> &readings, bool least);
    // The highest baseline of the other contents of `key`'s box size; false
    // when there are none.
    static bool darkestOther(const QMap<QString, Baseline> &baselines, const QString &key, Baseline &limit);
    // A baseline that would itself count as a faint mark against `limit`.
    bool readsAsMark(const Baseline &baseline, const Baseline &limit) const;
    // Where the excess of the boxes that read as the letter alone lies.
    static ExcessGrid letterGrid(const QVector<BoxMeter::Reading> &readings, const Baseline &baseline);
    // How far a box's darkness excess may exceed its baseline's and still be
    // the printed content alone.
    static double letterMargin(const Baseline &baseline);

    const RwOmrParam &m_param;
    QMap<QString, Baseline> m_baselines;
};

}

#endif
