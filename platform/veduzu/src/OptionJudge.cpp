#include "OptionJudge.h"

#include <algorithm>
#include <cmath>

namespace veduzu {

namespace {

// Printed content inside a box (a letter, a digit) covers less than this
// share of it; a higher blank-box baseline comes from marked boxes.
constexpr double kMaxBaseline = 0.35;
// A printed content with fewer blank boxes than this on the sheet takes
// the least of them as its baseline and as its letter.
constexpr int kSureBaseline = 5;
// Darkness excess above the blank baseline beyond which a box no longer
// reads as the letter alone. Printed letters vary from box to box with
// where the letter falls on the pixel grid, by up to this share of their
// own excess.
constexpr double kExcessFloor = 0.025;
constexpr double kLetterSpread = 0.25;
// Darkness beyond the letter, pixel by pixel, that makes a box faint: at
// least this share of the measured inside, and at least this many times
// what the boxes of the letter alone typically show.
constexpr double kFaintMass = 0.004;
constexpr double kLetterNoise = 4;
// A faint box is in doubt when that darkness reaches across at least this
// share of the measured inside's shorter side: a tick or a cross does, a
// stray dot or a speck of dust does not.
constexpr double kStrokeReach = 0.4;
// A letter seen on one box alone may hold a mark itself: what that box
// shows darker than the print of the other letters or apart from where they
// print counts when it is one stroke this long, of at least this mass.
constexpr double kLoneReach = 0.65;
constexpr double kLoneFaintMass = 0.0025;
// How much darker than the darkest well-seen letter of its box size a
// scarce letter may print.
constexpr double kPrintSpread = 0.05;
// How many of a content's letter-alone boxes, at most, make its letter and
// tell how much darkness beyond the letter its boxes typically hold.
constexpr int kLetterSample = 32;
constexpr int kTypicalSample = 12;
// How far (template units) registration may move a letter from box to box.
constexpr double kLetterShift = 0.5;
// An eraser smears graphite beyond the box: its paper is then darker than
// that of its question's other boxes by more than uneven lighting and the
// overflow of a fill make it, and the residue inside is at most this many
// times as dark as that smear. A fill made over the erased spot darkens the
// residue beyond this share of a light fill's least darkness.
constexpr double kSmear = 0.06;
constexpr double kResidueToSmear = 3;
constexpr double kResidueDarkness = 1.2;

}

OptionJudge::OptionJudge(const RwOmrParam &param, double zoom)
    : m_param(param), m_zoom(zoom)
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
    Baseline baseline;
    baseline.share = std::min(lowest(&BoxMeter::Reading::share), kMaxBaseline);
    baseline.excess = lowest(&BoxMeter::Reading::excess);
    baseline.darkness = lowest(&BoxMeter::Reading::darkness);
    return baseline;
}

bool OptionJudge::darkestOther(const QMap<QString, Baseline> &baselines, const QString &key, Baseline &limit)
{
    const QString size = sizeOf(key);
    bool others = false;
    for (auto o = baselines.begin(); o != baselines.end(); ++o) {
        if (o.key() == key || sizeOf(o.key()) != size)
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

QVector<const BoxMeter::Reading *> OptionJudge::letterAlone(const QVector<BoxMeter::Reading> &readings,
                                                             const Baseline &baseline, double lightDarkness)
{
    // Blur spreads a large, dark letter over most of a narrow box: its
    // median pixel is then the letter's, on every box of that content.
    QVector<const BoxMeter::Reading *> out;
    for (const BoxMeter::Reading &r : readings) {
        if (r.excess - baseline.excess < letterMargin(baseline) && r.darkness < baseline.darkness + lightDarkness / 2
            && !r.map.isEmpty())
            out.append(&r);
    }
    return out;
}

void OptionJudge::learnLetters(const QMap<QString, QVector<BoxMeter::Reading>> &blanks)
{
    QMap<QString, QVector<const BoxMeter::Reading *>> alone;
    for (auto it = blanks.begin(); it != blanks.end(); ++it) {
        Baseline &b = m_baselines[it.key()];
        QVector<const BoxMeter::Reading *> boxes = letterAlone(it.value(), b, lightDarkness());
        if (boxes.size() == 1 && heavierThanPrint(*boxes.first(), b))
            boxes.clear();
        alone.insert(it.key(), boxes);
        b.sure = boxes.size() >= kSureBaseline;
        b.letter = b.sure ? ExcessMap::mean(mapsOf(boxes, kLetterSample)) : ExcessMap::least(mapsOf(boxes, kLetterSample));
    }
    // By box size: how dark the well-seen letters print and where.
    QMap<QString, int> print;
    QMap<QString, QVector<const ExcessMap *>> seen;
    for (auto it = m_baselines.begin(); it != m_baselines.end(); ++it) {
        if (!it.value().sure)
            continue;
        int &level = print[sizeOf(it.key())];
        level = std::max(level, it.value().letter.peak());
        seen[sizeOf(it.key())].append(&it.value().letter);
    }
    const int radius = std::max(1, int(std::lround(kLetterShift * m_zoom)));
    QMap<QString, ExcessMap> zones;
    for (auto it = seen.begin(); it != seen.end(); ++it)
        zones.insert(it.key(), ExcessMap::largest(it.value()).dilated(radius));
    for (auto it = m_baselines.begin(); it != m_baselines.end(); ++it) {
        Baseline &b = it.value();
        const QString size = sizeOf(it.key());
        const QVector<const BoxMeter::Reading *> &boxes = alone[it.key()];
        b.lone = boxes.size() == 1;
        if (!b.sure && print.contains(size))
            b.letter = b.letter.clipped(int(std::lround(print.value(size) * (1 + kPrintSpread))));
        if (b.lone)
            b.letter = b.letter.within(zones.value(size), 0.25);
        b.letter = b.letter.softened(radius);
        b.letterCells = b.letter.grid();
        b.faintMass = b.lone ? kLoneFaintMass : std::max(kFaintMass, kLetterNoise * typicalMass(boxes, b.letter));
    }
    boundScarceFaintMass();
}

void OptionJudge::boundScarceFaintMass()
{
    // A letter seen on a few boxes only may have all of them ticked, and
    // what they hold beyond it then sets its faint mass above every tick.
    // It is held between the faint mass of the well-seen letters of its box
    // size and four times that.
    QMap<QString, double> seen;
    for (auto it = m_baselines.cbegin(); it != m_baselines.cend(); ++it) {
        if (it.value().sure)
            seen[sizeOf(it.key())] = std::max(seen.value(sizeOf(it.key())), it.value().faintMass);
    }
    for (auto it = m_baselines.begin(); it != m_baselines.end(); ++it) {
        Baseline &b = it.value();
        const auto wellSeen = seen.constFind(sizeOf(it.key()));
        if (b.sure || b.lone || wellSeen == seen.cend())
            continue;
        b.faintMass = std::min(std::max(b.faintMass, wellSeen.value()), kLetterNoise * wellSeen.value());
    }
}

bool OptionJudge::heavierThanPrint(const BoxMeter::Reading &reading, const Baseline &baseline)
{
    return reading.excess > baseline.excess
        && reading.share - baseline.share >= std::max(kExcessFloor, kLetterSpread * baseline.share);
}

double OptionJudge::typicalMass(const QVector<const BoxMeter::Reading *> &boxes, const ExcessMap &letter)
{
    QVector<double> masses;
    for (const ExcessMap *map : mapsOf(boxes, kTypicalSample)) {
        double mass = 0;
        map->beyond(letter, mass);
        masses.append(mass);
    }
    if (masses.isEmpty())
        return 0;
    const int k = (masses.size() - 1) / 2;
    std::nth_element(masses.begin(), masses.begin() + k, masses.end());
    return masses[k];
}

QVector<const ExcessMap *> OptionJudge::mapsOf(const QVector<const BoxMeter::Reading *> &boxes, int most)
{
    // Boxes spread over the sheet tell a letter well enough.
    QVector<const ExcessMap *> maps;
    const int step = std::max(1, (int(boxes.size()) + most - 1) / most);
    for (int i = 0; i < boxes.size(); i += step)
        maps.append(&boxes[i]->map);
    return maps;
}

QString OptionJudge::contentKey(int option, const QString &size, const QString &letter, bool judgement)
{
    // Judgement boxes often print other signs (T and F, a tick and a cross)
    // than the letters the card lists for them: they never share a content
    // with the choice boxes of their size.
    return QString("%1:%2:%3:%4").arg(option).arg(size, letter, judgement ? "judgement" : "choice");
}

QString OptionJudge::sizeOf(const QString &content)
{
    return content.section(':', 1, 1);
}

bool OptionJudge::reachesAcross(const ExcessGrid &beyond, double mass, const Baseline &baseline)
{
    return mass >= baseline.faintMass && beyond.spread(baseline.letterCells).along >= kStrokeReach;
}

bool OptionJudge::strokeBeyondLetter(const BoxMeter::Reading &reading, const Baseline &baseline)
{
    double unmoved = 0;
    const ExcessGrid atPlace = reading.map.beyond(baseline.letter, unmoved);
    if (!reachesAcross(atPlace, unmoved, baseline))
        return false;
    // The letter may sit half a pixel or a pixel off where this box was
    // measured: it is laid where it leaves the least beyond it, and a stroke
    // must stay there. Asking it to stay wherever the letter is laid loses a
    // thin tick that crosses a dark letter.
    double least = 2;
    ExcessGrid best;
    for (int halfY = -2; halfY <= 2; ++halfY) {
        for (int halfX = -2; halfX <= 2; ++halfX) {
            double mass = unmoved;
            const ExcessGrid beyond = halfX || halfY ? reading.map.beyond(baseline.letter, mass, halfX, halfY) : atPlace;
            if (mass < least) {
                least = mass;
                best = beyond;
            }
        }
    }
    return reachesAcross(best, least, baseline);
}

bool OptionJudge::loneStroke(const BoxMeter::Reading &reading, const Baseline &baseline)
{
    double mass = 0;
    const ExcessGrid::Spread stroke = reading.map.strongestStroke(baseline.letter, mass);
    return mass >= baseline.faintMass && stroke.along >= kLoneReach;
}

bool OptionJudge::smeared(const BoxMeter::Reading &reading, double questionPaper)
{
    return questionPaper > 0 && 1 - reading.paper / questionPaper >= kSmear;
}

bool OptionJudge::erasedResidue(const BoxMeter::Reading &reading, double questionPaper) const
{
    return smeared(reading, questionPaper)
        && reading.darkness <= kResidueToSmear * (1 - reading.paper / questionPaper)
        && reading.darkness <= kResidueDarkness * lightDarkness();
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
    learnLetters(blanks);
}

Mark OptionJudge::judge(const BoxMeter::Reading &reading, const QString &content, double questionPaper,
                        double &score) const
{
    const Baseline baseline = m_baselines.value(content);
    const double net = std::max(0.0, (reading.share - baseline.share) / (1 - baseline.share));
    const double excess = std::max(0.0, reading.excess - baseline.excess);
    score = std::max({net, reading.darkness, excess});
    if (net >= m_param.markRatio)
        return Mark::Marked;
    // More ink than a stray dot leaves, or a box darker all over: a light
    // fill, a half-erased mark; not the even residue of an erased one.
    if (net >= m_param.markRatio * m_param.cleanShare)
        return Mark::Uncertain;
    if (reading.darkness >= lightDarkness() && !erasedResidue(reading, questionPaper))
        return Mark::Uncertain;
    // Darkness beyond the letter: a thin or blurred tick or cross when it
    // reaches across the box, a dot or a speck when it does not.
    const bool stroke = baseline.lone ? loneStroke(reading, baseline) : strokeBeyondLetter(reading, baseline);
    return stroke ? Mark::Uncertain : Mark::Clean;
}

}
