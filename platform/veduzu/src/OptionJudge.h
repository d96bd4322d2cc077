#ifndef VEDUZU_OPTIONJUDGE_H
#define VEDUZU_OPTIONJUDGE_H

#include "BoxMeter.h"
#include "ExcessMap.h"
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
// at least uncertain; stray dots, specks of dust and the smeared residue of
// a rubbed-out mark are not.
class OptionJudge
{
public:
    // `zoom`: pixels of the measured page per template unit.
    OptionJudge(const RwOmrParam &param, double zoom);

    // The printed content of a box: its option position, its size, the
    // letter the card lists there and whether it is a judgement's box.
    static QString contentKey(int option, const QString &size, const QString &letter, bool judgement);

    // Half the contrast of ink: a box whose median pixel is this much darker
    // than its paper holds a fill, not paper.
    double lightDarkness() const;
    // The paper around the box, even on its clearest side, darker than
    // `questionPaper`, the paper level around its question's other boxes,
    // by more than uneven lighting and the overflow of a fill make it: the
    // graphite an eraser smeared all round the box, not the smear of an
    // erasure beside it. What is left in such a box is not its print alone.
    static bool smeared(const BoxMeter::Reading &reading, double questionPaper);
    // Learns the blank baseline of each printed content from the readings of
    // the sheet's boxes whose median pixel is paper, keyed by content.
    void learn(const QMap<QString, QVector<BoxMeter::Reading>> &blanks);
    // `questionPaper`: the paper level around the question's other boxes (0
    // when it has none). `score`: the largest of the net ink share, the
    // darkness and the excess over the baseline, 0..1.
    Mark judge(const BoxMeter::Reading &reading, const QString &content, double questionPaper, double &score) const;

private:
    // What a blank box of one printed content reads: its letter and its
    // outline leaking into it.
    struct Baseline
    {
        double share = 0;
        double excess = 0;
        double darkness = 0;    // a large, dark letter in a narrow box darkens its median pixel
        ExcessMap letter;       // pixel by pixel, as far as registration may move it
        ExcessGrid letterCells; // the same by grid cell
        double faintMass = 0;   // darkness beyond the letter that makes a box faint
        bool sure = false;      // the letter seen alone on enough boxes
        bool lone = false;      // the letter seen alone on one box only
    };

    // The lowest fifth of the readings' figures, or with `least` the least.
    static Baseline lowestOf(const QVector<BoxMeter::Reading> &readings, bool least);
    // The highest baseline of the other contents of `key`'s box size; false
    // when there are none.
    static bool darkestOther(const QMap<QString, Baseline> &baselines, const QString &key, Baseline &limit);
    // A baseline that would itself count as a faint mark against `limit`.
    bool readsAsMark(const Baseline &baseline, const Baseline &limit) const;
    // The boxes whose median pixel is no darker than the baseline's allows
    // and whose darkness excess is within the letter margin of the
    // baseline: the letter alone.
    static QVector<const BoxMeter::Reading *> letterAlone(const QVector<BoxMeter::Reading> &readings,
                                                          const Baseline &baseline, double lightDarkness);
    // Each content's letter pixel by pixel, from its boxes of the letter
    // alone, and the darkness beyond it that makes a box faint.
    void learnLetters(const QMap<QString, QVector<BoxMeter::Reading>> &blanks);
    // A box darker than its content's baseline, which is at most what the
    // letters of its box size print, and with ink beyond the letter spread
    // of it: seen alone, it holds a mark besides its letter and shows no
    // letter.
    static bool heavierThanPrint(const BoxMeter::Reading &reading, const Baseline &baseline);
    // Bounds the faint mass of the letters seen on a few boxes only by that
    // of the well-seen letters of their box size.
    void boundScarceFaintMass();
    // At most `most` of the boxes' maps, spread over them.
    static QVector<const ExcessMap *> mapsOf(const QVector<const BoxMeter::Reading *> &boxes, int most);
    // The median darkness beyond `letter` of some of `boxes`.
    static double typicalMass(const QVector<const BoxMeter::Reading *> &boxes, const ExcessMap &letter);
    // How far a box's darkness excess may exceed its baseline's and still be
    // the printed content alone.
    static double letterMargin(const Baseline &baseline);
    // The box size part of a content key.
    static QString sizeOf(const QString &content);
    // Darkness beyond the letter (`beyond`, of `mass`) that makes a box
    // faint and reaches across it.
    static bool reachesAcross(const ExcessGrid &beyond, double mass, const Baseline &baseline);
    // Faint darkness beyond the letter that reaches across the box, with the
    // letter laid where it fits the box best.
    static bool strokeBeyondLetter(const BoxMeter::Reading &reading, const Baseline &baseline);
    // For a letter seen on one box only: one long stroke beyond it.
    static bool loneStroke(const BoxMeter::Reading &reading, const Baseline &baseline);
    // A smeared box darker all over than a light fill's least but no darker
    // than the residue a rubbed-out mark leaves under its smear.
    bool erasedResidue(const BoxMeter::Reading &reading, double questionPaper) const;

    const RwOmrParam &m_param;
    double m_zoom;
    QMap<QString, Baseline> m_baselines;
};

}

#endif
