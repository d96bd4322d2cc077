// Sheets drawn as a school's scans come: uneven lighting, light pencil,
// erasures (their smear reaching over the gap to the next box too), stray
// dots, ticks and crosses (thin and blurred too), option letters printed in
// the boxes at dark grey (large and blurred in narrow boxes too, with
// judgements printing T and F where the card lists A and B), blur,
// speckle, JPEG pages, 200- and 300-dpi pages, pages fed back first without
// a readable page number; on three answer cards, one of them as dense as an
// exam's. Every mark must be read or flagged, no answer read silently
// wrong, and questions that are not in doubt must rarely go to review: the
// test prints the review rate and the silent errors of every condition.
// Admission numbers are read from hundreds of blurred JPEG pages and never
// misread.
//
// VEDUZU_CONDITIONS_SCALE=N draws N times as many sheets per condition, for
// a measuring run by hand.

#include "CardFixture.h"
#include "EngineCase.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace enginecase;

namespace {

using Mark = SheetSpec::Mark;

// What a drawn box must come out as when its question is not flagged.
enum class Expect { Blank, Clear, ReadOrFlag, BlankOrFlag };

// What a question holds, for its review rate.
enum class Kind { Blank, Clear, ClearAndExtra, ExtraAlone, Other };

struct Condition
{
    QByteArray name;
    QVector<Mark> marks;    // drawn in place of a clear mark; empty: clear marks only
    QVector<Mark> extras;   // drawn in another box, beside a clear mark or alone
    int extraPercent = 100; // of the questions that may get an extra, the share that do
    bool extraBeside = false; // the extra in a box next to the mark, beside the condition's marks too
    int dpi = 150;
    double lighting = 0;
    int pencilGrey = 170;
    int erasedGrey = 215;
    QRectF smear;           // where erasures smear, in shares of the box; null: the renderer's own halo
    double stroke = 0.15;
    double strokeReach = 1;
    bool optionLetters = true;
    int letterGrey = 0;
    bool boldLetters = false;
    double letterSize = 0.55;
    double letterStroke = 0;
    QStringList judgementLetters; // printed in the judgement boxes, where the card lists the choices' letters
    double boxAspect = 0;   // > 0: every option box this many times as wide as it is high
    bool variedStrokes = false;
    double vignette = 0;
    double blur = 0;
    double salt = 0;
    int saltGrain = 1;
    double dotSize = 0.25;
    bool grey = true;       // false: every page in colour
    bool backFirst = false;
    bool pageNumber = true;
    const char *format = "bmp";
    int quality = 80;
    // Held row by row to the limits the whole table is held to.
    bool heldToGoal = false;
};

Expect expectOf(Mark m)
{
    switch (m) {
    case Mark::Full:
    case Mark::Half:
    case Mark::Light:
        return Expect::Clear;
    case Mark::Erased:
    case Mark::Dot:
        return Expect::BlankOrFlag;
    default:
        return Expect::ReadOrFlag;
    }
}

QVector<Condition> conditions()
{
    QVector<Condition> out;
    for (double l : {0.2, 0.3, 0.4}) {
        Condition c{"lighting", {}, {}};
        c.lighting = l;
        out.append(c);
    }
    for (int grey : {120, 150, 170, 180, 190, 200}) {
        Condition c{"pencil", {Mark::Pencil}, {}};
        c.pencilGrey = grey;
        out.append(c);
    }
    {
        Condition c{"pencil, dark lighting", {Mark::Pencil}, {}};
        c.pencilGrey = 185;
        c.lighting = 0.3;
        out.append(c);
    }
    for (double l : {0.0, 0.3}) {
        Condition c{"half-erased", {Mark::HalfErased}, {}};
        c.lighting = l;
        out.append(c);
        Condition e{"erased", {}, {Mark::Erased}};
        e.lighting = l;
        out.append(e);
    }
    for (double w : {0.08, 0.14, 0.22}) {
        Condition c{"check marks and crosses", {Mark::Check, Mark::Cross}, {}};
        c.stroke = w;
        out.append(c);
    }
    for (double w : {0.06, 0.08}) {
        for (double radius : {1.0, 2.0}) {
            Condition c{"thin check marks and crosses under blur", {Mark::Check, Mark::Cross}, {}};
            c.stroke = w;
            c.blur = radius;
            out.append(c);
        }
    }
    for (double w : {0.08, 0.14}) {
        for (double radius : {0.0, 1.0}) {
            Condition c{"small check marks and crosses", {Mark::Check, Mark::Cross}, {}};
            c.stroke = w;
            c.strokeReach = 0.6;
            c.blur = radius;
            out.append(c);
        }
    }
    for (int dpi : {150, 200}) {
        for (double size : {0.2, 0.3}) {
            Condition c{"stray dots", {}, {Mark::Dot}};
            c.dpi = dpi;
            c.dotSize = size;
            out.append(c);
        }
    }
    {
        Condition c{"stray dots under blur", {}, {Mark::Dot}};
        c.blur = 1;
        out.append(c);
        Condition j{"stray dots, JPEG", {}, {Mark::Dot}};
        j.format = "jpg";
        j.quality = 50;
        out.append(j);
    }
    // The cards print other letters in the judgement boxes than in the
    // choice boxes of the same size and position.
    for (int dpi : {150, 200, 300}) {
        for (int grey : {60, 100, 128}) {
            Condition c{"printed letters", {}, {}};
            c.letterGrey = grey;
            c.boldLetters = grey < 128;
            c.letterSize = grey < 128 ? 0.8 : 0.55;
            c.dpi = dpi;
            out.append(c);
        }
    }
    for (int grey : {150, 165, 180}) {
        Condition c{"printed letters", {}, {}};
        c.letterGrey = grey;
        out.append(c);
    }
    {
        Condition c{"printed letters, blur", {}, {}};
        c.letterGrey = 100;
        c.blur = 1;
        out.append(c);
        Condition d{"printed letters, stray dots", {}, {Mark::Dot}};
        d.letterGrey = 120;
        out.append(d);
    }
    // Plain glyphs with strokes a third of a millimetre wide, dark or light,
    // at every resolution, slight vignette; ticks and crosses of every shape
    // and tool drawn over them.
    for (int dpi : {150, 200, 300}) {
        for (int grey : {100, 140, 180}) {
            Condition c{"plain letters " + QByteArray::number(grey) + ", " + QByteArray::number(dpi)
                            + " dpi, hand ticks and crosses",
                        {Mark::Check, Mark::Cross}, {}};
            c.letterGrey = grey;
            c.letterSize = 0.6;
            c.letterStroke = 1 / 3.0;
            c.variedStrokes = true;
            c.stroke = 0.1;
            c.vignette = 0.1;
            c.dpi = dpi;
            out.append(c);
        }
    }
    for (double radius : {1.0, 2.0}) {
        Condition c{"blur", {}, {}};
        c.blur = radius;
        out.append(c);
        Condition j{"blur, JPEG", {}, {}};
        j.blur = radius;
        j.format = "jpg";
        j.quality = 40;
        out.append(j);
    }
    for (double share : {0.002, 0.01}) {
        Condition c{"salt", {}, {}};
        c.salt = share;
        out.append(c);
    }
    for (int grain : {2, 3}) {
        Condition c{"speckle", {}, {}};
        c.salt = 0.004;
        c.saltGrain = grain;
        out.append(c);
    }
    {
        Condition j{"printed letters, JPEG", {}, {}};
        j.letterGrey = 140;
        j.format = "jpg";
        j.quality = 50;
        out.append(j);
    }
    {
        Condition c{"salt, JPEG", {}, {}};
        c.salt = 0.005;
        c.format = "jpg";
        c.quality = 60;
        out.append(c);
    }
    {
        Condition c{"200 dpi", {}, {}};
        c.dpi = 200;
        out.append(c);
        Condition colour{"300 dpi colour", {}, {}};
        colour.dpi = 300;
        colour.grey = false;
        out.append(colour);
    }
    for (double l : {0.0, 0.35}) {
        Condition c{"back first, no page number", {}, {}};
        c.backFirst = true;
        c.pageNumber = false;
        c.lighting = l;
        out.append(c);
    }
    {
        Condition c{"back first, page number under dark lighting", {}, {}};
        c.backFirst = true;
        c.lighting = 0.45;
        out.append(c);
    }
    // Narrow boxes whose large plain letters blur over most of the box, and
    // judgements printing T and F where the card lists A and B, in boxes of
    // the choices' size: the judgement letters are not the choices' letters.
    for (int dpi : {150, 200, 300}) {
        for (int grey : {100, 140}) {
            Condition c{"plain letters " + QByteArray::number(grey) + " in narrow boxes, T and F judgements, blur, "
                            + QByteArray::number(dpi) + " dpi",
                        {Mark::Check, Mark::Cross}, {}};
            c.letterGrey = grey;
            c.letterSize = 0.6;
            c.letterStroke = 1 / 3.0;
            c.judgementLetters = QStringList{"T", "F"};
            c.boxAspect = 1.3;
            c.variedStrokes = true;
            c.stroke = 0.1;
            c.blur = dpi / 150;
            c.dpi = dpi;
            c.heldToGoal = true;
            out.append(c);
        }
    }
    // Erasures as dark as the lightest fills, with the graphite the eraser
    // smeared around the box, under dark plain letters; and light fills
    // pencilled over erased boxes.
    for (int dpi : {150, 300}) {
        for (int grey : {100, 140}) {
            Condition c{"dark erasures, plain letters " + QByteArray::number(grey) + ", "
                            + QByteArray::number(dpi) + " dpi",
                        {}, {Mark::Erased}};
            c.erasedGrey = grey == 100 ? 180 : 186;
            c.extraPercent = 25;
            c.letterGrey = grey;
            c.letterSize = 0.6;
            c.letterStroke = 1 / 3.0;
            c.vignette = 0.1;
            c.blur = dpi / 300.0;
            c.dpi = dpi;
            c.heldToGoal = true;
            out.append(c);
        }
    }
    {
        Condition c{"light fills over dark erasures", {Mark::Refilled}, {Mark::Erased}};
        c.erasedGrey = 180;
        c.extraPercent = 25;
        c.pencilGrey = 200;
        c.letterGrey = 140;
        c.letterSize = 0.6;
        c.letterStroke = 1 / 3.0;
        c.heldToGoal = true;
        out.append(c);
    }
    // Light fills beside dark erasures whose smear reaches over the gap into
    // the paper around them, in rows and in columns of boxes.
    // Each resolution and each letter sees the lightest fill (25 % dark) once.
    const int pencils[3] = {191, 172, 153};
    const int resolutions[3] = {150, 200, 300};
    const int letterGreys[3] = {0, 100, 140};
    for (int d = 0; d < 3; ++d) {
        for (int l = 0; l < 3; ++l) {
            const int dpi = resolutions[d], grey = letterGreys[l];
            Condition c{"light fills beside reaching erasures, letters " + QByteArray::number(grey) + ", "
                            + QByteArray::number(dpi) + " dpi",
                        {Mark::Pencil}, {Mark::Erased}};
            c.extraBeside = true;
            c.extraPercent = 60;
            c.smear = SheetSpec::reachingSmear();
            c.erasedGrey = 180;
            c.pencilGrey = pencils[(d + l) % 3];
            c.optionLetters = grey > 0;
            c.letterGrey = grey;
            c.letterSize = 0.6;
            c.letterStroke = 1 / 3.0;
            c.vignette = 0.1;
            c.blur = 1.2 * dpi / 150;
            c.dpi = dpi;
            c.heldToGoal = true;
            out.append(c);
        }
    }
    return out;
}

// The card as the condition prints it: judgement blocks listing the
// choices' letters, option boxes narrowed to the condition's aspect.
QByteArray cardOf(const QByteArray &fixture, const Condition &c)
{
    using namespace CardFixture;
    QJsonObject root = QJsonDocument::fromJson(fixture).object();
    const int pages = valueAt(root, confPath() << "pageSheets").toArray().size();
    for (int p = 0; p < pages; ++p) {
        const int sections = valueAt(root, pagePath(p) << "sections").toArray().size();
        for (int s = 0; s < sections; ++s) {
            const int blocks = valueAt(root, sectionPath(p, s) << "contents" << "branch").toArray().size();
            for (int b = 0; b < blocks; ++b) {
                QJsonObject block = valueAt(root, blockPath(p, s, b)).toObject();
                if (!block.contains("firstOption"))
                    continue;
                if (!c.judgementLetters.isEmpty() && block.value("subAreaTopicType") == "Judge")
                    block["chooses"] = QJsonArray{"A", "B"};
                if (c.boxAspect > 0) {
                    QJsonObject box = block.value("firstOption").toObject();
                    box["width"] = std::round(box.value("height").toDouble() * c.boxAspect);
                    block["firstOption"] = box;
                }
                root = setAt(root, blockPath(p, s, b), block);
            }
        }
    }
    return toBytes(root);
}

struct MarkedQuestion
{
    QMap<int, Expect> boxes;
    Kind kind = Kind::Blank;
    bool solid = false;     // clear marks, all of them solid fills
};

// Question by question: a quarter left blank (some of them holding only the
// condition's extra, a stray dot or an erasure), about a third clearly
// marked, the rest marked the condition's way or clearly marked with its
// extra in another box; some multiple choices get a second clear mark.
// Returns what each box must come out as and what each question holds.
QMap<int, MarkedQuestion> markSheet(const SheetRenderer &renderer, const Condition &c, SheetSpec &spec,
                                    std::mt19937 &random)
{
    static const QVector<Mark> clear = {Mark::Full, Mark::Half, Mark::Light};
    QMap<int, MarkedQuestion> expected;
    for (int pos : renderer.layout().pagesOfSheet(0)) {
        for (const veduzu::ObjectiveQuestion &q : renderer.layout().pages[pos].questions) {
            const int options = q.options.size();
            MarkedQuestion &mq = expected[q.ix];
            for (int o = 0; o < options; ++o)
                mq.boxes[o] = Expect::Blank;
            const unsigned roll = random() % 100;
            const int first = int(random() % unsigned(options));
            auto draw = [&](int option, Mark m) {
                spec.mark(q.ix, option, m);
                mq.boxes[option] = expectOf(m);
            };
            auto pick = [&](const QVector<Mark> &pool) { return pool[int(random() % unsigned(pool.size()))]; };
            auto extra = [&] { return !c.extras.isEmpty() && (c.extraPercent >= 100 || int(random() % 100) < c.extraPercent); };
            auto beside = [&] {
                if (first == 0 || first == options - 1)
                    return first == 0 ? 1 : first - 1;
                return first + (random() % 2 ? 1 : -1);
            };
            auto other = [&] { return (first + 1 + int(random() % unsigned(options - 1))) % options; };
            if (roll < 25) {
                if (roll >= 15 && options > 1 && extra()) {
                    draw(first, pick(c.extras));
                    mq.kind = Kind::ExtraAlone;
                }
                continue;
            }
            const bool plain = roll < 55 || (c.marks.isEmpty() && c.extras.isEmpty());
            if (plain || c.marks.isEmpty()) {
                const Mark m = pick(clear);
                draw(first, m);
                mq.kind = Kind::Clear;
                mq.solid = m == Mark::Full;
                if ((!plain || c.extraBeside) && options > 1 && extra()) {
                    draw(c.extraBeside ? beside() : other(), pick(c.extras));
                    mq.kind = Kind::ClearAndExtra;
                }
            } else {
                draw(first, pick(c.marks));
                mq.kind = Kind::Other;
                if (c.extraBeside && options > 1 && extra())
                    draw(beside(), pick(c.extras));
            }
            if (q.type == 2 && random() % 2) {
                const int second = (first + 1) % options;
                if (mq.boxes[second] != Expect::Blank)
                    continue;
                const Mark m2 = pick(clear);
                draw(second, m2);
                mq.solid = mq.solid && m2 == Mark::Full;
            }
        }
    }
    return expected;
}

// What zxing-cpp reads in the bar-code box of the raw front page.
QString rawBarcode(const QImage &page, const QRect &box)
{
    const QImage crop = page.copy(box).convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    const ZXing::ImageView view(crop.constBits(), crop.width(), crop.height(), ZXing::ImageFormat::Lum,
                                crop.bytesPerLine());
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

struct Rate
{
    int n = 0;
    int flagged = 0;

    void add(bool isFlagged)
    {
        ++n;
        flagged += isFlagged;
    }
    Rate &operator+=(const Rate &o)
    {
        n += o.n;
        flagged += o.flagged;
        return *this;
    }
    double percent() const { return n ? 100.0 * flagged / n : 0; }
    // At most `percent` % of the questions flagged.
    bool within(double percent) const { return flagged * 100.0 <= percent * n; }
};

struct Tally
{
    int sheets = 0, silent = 0, blankBoxes = 0, blankRead = 0, mayMark = 0, mayMarkRead = 0;
    int erased = 0, erasedFlagged = 0, never = 0, toOperator = 0, idsRead = 0;
    int strokes = 0, strokesBlank = 0;  // ticks and crosses, and those read silently blank
    Rate questions, clear, solid, blank, clearAndDot, clearAndErased, extraAlone, other;

    Tally &operator+=(const Tally &o)
    {
        sheets += o.sheets;
        silent += o.silent;
        blankBoxes += o.blankBoxes;
        blankRead += o.blankRead;
        mayMark += o.mayMark;
        mayMarkRead += o.mayMarkRead;
        erased += o.erased;
        erasedFlagged += o.erasedFlagged;
        never += o.never;
        toOperator += o.toOperator;
        idsRead += o.idsRead;
        strokes += o.strokes;
        strokesBlank += o.strokesBlank;
        questions += o.questions;
        clear += o.clear;
        solid += o.solid;
        blank += o.blank;
        clearAndDot += o.clearAndDot;
        clearAndErased += o.clearAndErased;
        extraAlone += o.extraAlone;
        other += o.other;
        return *this;
    }
};

int scale()
{
    return std::max(1, qEnvironmentVariableIntValue("VEDUZU_CONDITIONS_SCALE"));
}

QByteArray rateText(const Rate &r)
{
    return QString("%1 of %2 (%3 %)").arg(r.flagged).arg(r.n).arg(r.percent(), 0, 'f', 2).toLocal8Bit();
}

}

class TestVeduzuConditions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsOrFlagsEveryMark_data();
    void readsOrFlagsEveryMark();
    void admissionNumbersUnderBlur();
    void pagesThatLookAlikeGoToTheOperator();
    void markThresholdKeepsItsDirection_data();
    void markThresholdKeepsItsDirection();
    void ticksOnMostBoxesOfALetterAreFlagged_data();
    void ticksOnMostBoxesOfALetterAreFlagged();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    int m_rows = 0;
    QByteArrayList m_names;         // conditions in table order
    QMap<QByteArray, Tally> m_byName;
    Rate m_letters;                 // clear questions under printed letters
    QMap<int, Rate> m_clearByDpi;   // clear questions by resolution
};

void TestVeduzuConditions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    RwOmrInit(0, 0, nullptr);
}

void TestVeduzuConditions::readsOrFlagsEveryMark_data()
{
    QTest::addColumn<QString>("cardFile");
    QTest::addColumn<int>("condition");
    const QVector<Condition> all = conditions();
    for (const char *card : {"answercard.json", "answercard_vertical.json", "answercard_dense.json"}) {
        for (int k = 0; k < all.size(); ++k) {
            const QByteArray tag = QByteArray(card) + ": " + all[k].name + " #" + QByteArray::number(k);
            QTest::newRow(tag.constData()) << QString(card) << k;
        }
    }
}

void TestVeduzuConditions::readsOrFlagsEveryMark()
{
    QFETCH(QString, cardFile);
    QFETCH(int, condition);
    const Condition c = conditions().at(condition);
    const QByteArray card = cardOf(TestFiles::fixture(cardFile), c);
    const SheetRenderer renderer(card);
    std::mt19937 random(unsigned(condition * 7 + cardFile.size()));

    // Drawn on this thread (only it prints text), read on two others as
    // each sheet is saved.
    const int sheets = (c.dpi > 200 ? 1 : 4) * scale();
    struct Drawn
    {
        SheetSpec spec;
        QMap<int, MarkedQuestion> expected;
        QStringList pages;
        QString rawId;
        Outcome out;
    };
    std::vector<Drawn> drawn(static_cast<size_t>(sheets));
    std::mutex lock;
    std::condition_variable saved;
    int drawnCount = 0;
    std::atomic<int> next{0};
    auto worker = [&] {
        RwOmrInit(0, 0, nullptr);
        for (int n = next++; n < sheets; n = next++) {
            {
                std::unique_lock<std::mutex> hold(lock);
                saved.wait(hold, [&] { return drawnCount > n; });
            }
            drawn[size_t(n)].out = recognise(drawn[size_t(n)].pages, card);
        }
    };
    std::thread readers[2] = {std::thread(worker), std::thread(worker)};
    for (int n = 0; n < sheets; ++n) {
        Drawn &d = drawn[size_t(n)];
        SheetSpec &spec = d.spec;
        spec.grey = c.grey && n % 4 != 0;
        spec.dpi = c.dpi;
        spec.admissionNumber = QString::number(30000000 + int(random() % 60000000));
        spec.skewDegrees = std::uniform_real_distribution<double>(-2, 2)(random);
        spec.shift = QPointF(int(random() % 9) - 4, int(random() % 9) - 4);
        spec.noise = 6;
        spec.seed = random();
        spec.lighting = c.lighting;
        spec.pencilGrey = c.pencilGrey;
        spec.erasedGrey = c.erasedGrey;
        spec.smear = c.smear;
        spec.strokeWidth = c.stroke;
        spec.strokeReach = c.strokeReach;
        spec.optionLetters = c.optionLetters;
        spec.letterGrey = c.letterGrey;
        spec.boldLetters = c.boldLetters;
        spec.letterSize = c.letterSize;
        spec.letterStroke = c.letterStroke;
        spec.judgementLetters = c.judgementLetters;
        spec.variedStrokes = c.variedStrokes;
        spec.vignette = c.vignette;
        spec.blur = c.blur;
        spec.salt = c.salt;
        spec.saltGrain = c.saltGrain;
        spec.dotSize = c.dotSize;
        spec.printPageNumber = c.pageNumber;
        d.expected = markSheet(renderer, c, spec, random);
        const QVector<QImage> images = renderer.render(spec);
        const QRectF barBox = renderer.layout().pages[0].barCode;
        d.rawId = rawBarcode(images[0], renderer.pageTransform(spec).mapRect(barBox).toAlignedRect());
        d.pages = SheetRenderer::save(images, m_dir.path(),
                                      QString("c%1_%2_%3").arg(condition).arg(cardFile.size()).arg(n), c.format,
                                      c.quality);
        if (d.pages.size() == 2 && c.backFirst)
            std::swap(d.pages[0], d.pages[1]);
        {
            const std::lock_guard<std::mutex> hold(lock);
            ++drawnCount;
        }
        saved.notify_all();
    }
    for (std::thread &t : readers)
        t.join();

    Tally t;
    for (int n = 0; n < sheets; ++n) {
        const SheetSpec &spec = drawn[size_t(n)].spec;
        const QMap<int, MarkedQuestion> &expected = drawn[size_t(n)].expected;
        const QStringList &pages = drawn[size_t(n)].pages;
        QCOMPARE(pages.size(), 2);
        const QString &rawId = drawn[size_t(n)].rawId;
        const Outcome &out = drawn[size_t(n)].out;
        const QByteArray where = QString("%1 sheet %2 code %3").arg(pages[0]).arg(n).arg(out.code).toLocal8Bit();
        ++t.sheets;

        const QString id = QString::fromLocal8Bit(out.result->studentId);
        QVERIFY2(id.isEmpty() || id == spec.admissionNumber, where + " misread id " + id.toLocal8Bit());
        if (!rawId.isEmpty())
            QVERIFY2(id == spec.admissionNumber, where + " id unread");
        t.idsRead += !id.isEmpty();

        if (rowErrorCode(out.code) == 1) {
            // Sent to the operator: only allowed when the page order was
            // unclear, and then nothing is read.
            QCOMPARE(out.code, int(RwOmrPageOrderUnknown));
            QCOMPARE(out.questionCount(), 0);
            ++t.toOperator;
            continue;
        }
        QCOMPARE(out.questionCount(), expected.size());
        for (auto q = expected.begin(); q != expected.end(); ++q) {
            const RwOmrQuestion *got = out.question(q.key());
            QVERIFY2(got, where);
            const bool flagged = got->val == 0 && got->chosenCount > 0;
            bool silent = false, never = false;
            for (auto b = q.value().boxes.begin(); b != q.value().boxes.end(); ++b) {
                const bool read = got->val & (1 << b.key());
                switch (b.value()) {
                case Expect::Blank:
                    ++t.blankBoxes;
                    t.blankRead += !flagged && read;
                    never = never || (!flagged && read);
                    break;
                case Expect::Clear:
                    silent = silent || (!flagged && !read);
                    break;
                case Expect::ReadOrFlag:
                    ++t.mayMark;
                    t.mayMarkRead += !flagged && read;
                    never = never || (!flagged && !read);
                    if (spec.marks.value(q.key()).value(b.key()) == Mark::Check
                        || spec.marks.value(q.key()).value(b.key()) == Mark::Cross) {
                        ++t.strokes;
                        t.strokesBlank += !flagged && !read;
                    }
                    break;
                case Expect::BlankOrFlag:
                    ++t.erased;
                    t.erasedFlagged += flagged;
                    never = never || (!flagged && read);
                    break;
                }
            }
            if (silent || never) {
                QByteArray drawnMarks;
                const QMap<int, Mark> onQuestion = spec.marks.value(q.key());
                for (auto m = onQuestion.begin(); m != onQuestion.end(); ++m)
                    drawnMarks += " " + QByteArray::number(m.key()) + ":" + QByteArray::number(int(m.value()));
                qWarning("%s: question %d read %d, drawn (option:mark)%s", where.constData(), q.key(), got->val,
                         drawnMarks.constData());
            }
            t.silent += silent || never;
            t.never += never;
            t.questions.add(flagged);
            switch (q.value().kind) {
            case Kind::Blank:
                t.blank.add(flagged);
                break;
            case Kind::Clear:
                t.clear.add(flagged);
                if (q.value().solid)
                    t.solid.add(flagged);
                break;
            case Kind::ClearAndExtra:
                (c.extras.contains(Mark::Dot) ? t.clearAndDot : t.clearAndErased).add(flagged);
                break;
            case Kind::ExtraAlone:
                t.extraAlone.add(flagged);
                break;
            case Kind::Other:
                t.other.add(flagged);
                break;
            }
        }
    }

    qInfo("%s: %d sheets, %d questions, review %.2f %%, silent %d; clear flagged %s, blank flagged %s, "
          "clear beside an erasure or dot flagged %s, an erasure or dot alone flagged %s, "
          "read-or-flag boxes %d (read %d), erased or dotted boxes %d (flagged %d), blank boxes %d (read %d), "
          "to operator %d, ids %d",
          QTest::currentDataTag(), t.sheets, t.questions.n, t.questions.percent(), t.silent,
          rateText(t.clear).constData(), rateText(t.blank).constData(),
          rateText(c.extras.contains(Mark::Dot) ? t.clearAndDot : t.clearAndErased).constData(),
          rateText(t.extraAlone).constData(), t.mayMark, t.mayMarkRead, t.erased, t.erasedFlagged, t.blankBoxes,
          t.blankRead, t.toOperator, t.idsRead);
    ++m_rows;
    if (!m_byName.contains(c.name))
        m_names.append(c.name);
    m_byName[c.name] += t;
    if (c.letterGrey > 0)
        m_letters += t.clear;
    m_clearByDpi[c.dpi] += t.clear;

    // Light fills, half-erasures, ticks and crosses are never silently
    // blank, clear marks never silently missed, erasures, stray dots and
    // blanks never silently a mark; a page read against the other page's
    // template would show as silent errors.
    QCOMPARE(t.silent, 0);
    if (!c.heldToGoal) {
        QVERIFY2(t.clear.within(2), "too many of the clearly filled questions flagged");
        return;
    }
    // As the review goal counts them: an erasure or a stray dot beside a
    // clear mark leaves the question clear, alone it leaves it blank.
    Rate clear = t.clear, blank = t.blank;
    clear += t.clearAndDot;
    clear += t.clearAndErased;
    blank += t.extraAlone;
    QVERIFY2(clear.within(0.8), "more than 0.8 % of the clearly filled questions flagged: " + rateText(clear));
    QVERIFY2(blank.within(1), "more than 1 % of the blank questions flagged: " + rateText(blank));
}

void TestVeduzuConditions::admissionNumbersUnderBlur()
{
    // Front pages at 150 dpi, blurred, as JPEG: the thin bars of the Code 128
    // number smear. A number is read right or not at all, and a number that
    // a bar-code reader reads on the raw page is read.
    struct Front
    {
        QByteArray card;
        QString number;
        QString path;
        QString raw;
        Outcome out;
    };
    const int perCard = 250;
    std::vector<Front> fronts;
    std::vector<SheetSpec> specs;
    std::mt19937 random(59);
    const QByteArray cards[2] = {TestFiles::fixture("answercard.json"), TestFiles::fixture("answercard_vertical.json")};
    for (int k = 0; k < 2 * perCard; ++k) {
        SheetSpec spec;
        spec.grey = k % 5 != 0;
        spec.admissionNumber = QString::number(10000000 + int(random() % 89999999));
        spec.skewDegrees = std::uniform_real_distribution<double>(-2, 2)(random);
        spec.noise = 4 + int(random() % 6);
        spec.seed = random();
        spec.blur = 1 + k % 2;
        spec.lighting = (random() % 4) * 0.1;
        specs.push_back(spec);
        fronts.push_back({cards[k / perCard], spec.admissionNumber,
                          m_dir.filePath(QString("id%1.jpg").arg(k)), QString(), {}});
    }
    // Drawn and read on four threads (no box labels: the bar code is what counts).
    const SheetRenderer renderers[2] = {SheetRenderer(cards[0]), SheetRenderer(cards[1])};
    std::atomic<size_t> next{0};
    std::atomic<int> unsaved{0};
    auto worker = [&] {
        RwOmrInit(0, 0, nullptr);
        for (size_t n = next++; n < fronts.size(); n = next++) {
            Front &f = fronts[n];
            const SheetRenderer &renderer = renderers[n / perCard];
            const QImage front = renderer.render(specs[n]).first();
            if (!front.save(f.path, "JPG", 30 + int(n * 7919 % 50))) {
                ++unsaved;
                continue;
            }
            const QRectF box = renderer.pageTransform(specs[n]).mapRect(renderer.layout().pages[0].barCode);
            f.raw = rawBarcode(QImage(f.path), box.toAlignedRect());
            f.out = recognise({f.path}, f.card);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker);
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(unsaved.load(), 0);

    int read = 0, misread = 0, rawRead = 0, rawMisread = 0, readOfRaw = 0;
    for (const Front &f : fronts) {
        const QString id = QString::fromLocal8Bit(f.out.result->studentId);
        read += !id.isEmpty();
        if (!id.isEmpty() && id != f.number) {
            ++misread;
            qWarning("%s: %s read as %s", qPrintable(f.path), qPrintable(f.number), qPrintable(id));
        }
        rawMisread += !f.raw.isEmpty() && f.raw != f.number;
        if (f.raw == f.number) {
            ++rawRead;
            readOfRaw += id == f.number;
        }
    }
    qInfo("admission numbers: %d blurred JPEG pages, read %d, misread %d; the reference reader read %d right "
          "(and %d wrong), of which the engine read %d",
          int(fronts.size()), read, misread, rawRead, rawMisread, readOfRaw);
    QCOMPARE(misread, 0);
    QVERIFY(rawRead > 100);
    QVERIFY(readOfRaw * 100 >= rawRead * 99);
}

void TestVeduzuConditions::pagesThatLookAlikeGoToTheOperator()
{
    // Both pages print the same boxes in the same places: without a page
    // number nothing tells them apart, so the sheet goes to the operator
    // instead of being read in feed order.
    const QJsonObject vertical = QJsonDocument::fromJson(TestFiles::fixture("answercard_vertical.json")).object();
    QJsonObject back = shifted(CardFixture::valueAt(vertical, CardFixture::pagePath(0)), 100).toObject();
    back["pageIndex"] = 1;
    const QByteArray card = CardFixture::toBytes(CardFixture::setAt(vertical, CardFixture::pagePath(1), back));

    const SheetRenderer renderer(card);
    SheetSpec spec;
    spec.printPageNumber = false;
    spec.mark(1, 0);
    spec.mark(101, 1);
    const QStringList drawn = SheetRenderer::save(renderer.render(spec), m_dir.path(), "alike", "png");
    const Outcome out = recognise({drawn[1], drawn[0]}, card);
    // Before 14: the missing admission number does not hide it.
    QCOMPARE(out.code, int(RwOmrPageOrderUnknown));
    QCOMPARE(rowErrorCode(out.code), 1);
    QCOMPARE(out.questionCount(), 0);
    QCOMPARE(out.outputs().size(), 2);

    // The operator's order settles it: re-recognition on the frames.
    RwOmrAnchorFrame frames[RwOmrFrameCount];
    const QTransform toPage = renderer.pageTransform(spec);
    for (int p = 0; p < 2; ++p) {
        const veduzu::CardPage &page = renderer.layout().pages[p];
        for (int k = 0; k < 4; ++k) {
            const QRectF r = toPage.mapRect(page.anchors[k]).adjusted(-20, -20, 20, 20);
            frames[4 * p + k].x = r.x();
            frames[4 * p + k].y = r.y();
            frames[4 * p + k].width = r.width();
            frames[4 * p + k].height = r.height();
        }
    }
    RwOmrResult result;
    const QByteArray paths = joinPaths(drawn);
    QCOMPARE(rowErrorCode(RwOmrSpecDo(paths.constData(), card.constData(), frames, &result)), 0);
    QCOMPARE(result.questions[0].ix, 1);
    QCOMPARE(result.questions[0].val, 1);
}

void TestVeduzuConditions::ticksOnMostBoxesOfALetterAreFlagged_data()
{
    QTest::addColumn<QString>("cardFile");
    QTest::addColumn<int>("mark");
    QTest::addColumn<double>("stroke");
    QTest::addColumn<double>("blur");
    QTest::addColumn<bool>("plainLetters");
    QTest::addColumn<int>("dpi");
    const QString many = QStringLiteral("answercard_vertical.json");
    QTest::newRow("check marks") << many << int(Mark::Check) << 0.14 << 0.0 << false << 150;
    QTest::newRow("thin blurred check marks") << many << int(Mark::Check) << 0.06 << 1.0 << false << 150;
    QTest::newRow("crosses") << many << int(Mark::Cross) << 0.08 << 0.0 << false << 150;
    // A card with two judgements: every box of its "T" is ticked, over a
    // dark plain letter.
    const QString few = QStringLiteral("answercard.json");
    for (int dpi : {150, 200})
        QTest::newRow(qPrintable(QString("hand ticks on two dark plain letters, %1 dpi").arg(dpi)))
            << few << int(Mark::Check) << 0.1 << 0.0 << true << dpi;
}

void TestVeduzuConditions::ticksOnMostBoxesOfALetterAreFlagged()
{
    // Every judgement of the card answered "T" with a tick: no blank "T" box
    // is left to show what the printed letter alone reads.
    QFETCH(QString, cardFile);
    QFETCH(int, mark);
    QFETCH(double, stroke);
    QFETCH(double, blur);
    QFETCH(bool, plainLetters);
    QFETCH(int, dpi);
    const QByteArray card = TestFiles::fixture(cardFile);
    const SheetRenderer renderer(card);
    SheetSpec spec;
    spec.admissionNumber = "20260066";
    spec.grey = true;
    spec.noise = 6;
    spec.dpi = dpi;
    spec.strokeWidth = stroke;
    spec.blur = blur;
    spec.letterGrey = 128;
    if (plainLetters) {
        spec.letterGrey = 100;
        spec.letterSize = 0.6;
        spec.letterStroke = 1 / 3.0;
        spec.variedStrokes = true;
    }
    QVector<int> judged;
    for (int pos : renderer.layout().pagesOfSheet(0)) {
        for (const veduzu::ObjectiveQuestion &q : renderer.layout().pages[pos].questions) {
            if (q.labels.value(0) == "T") {
                spec.mark(q.ix, 0, Mark(mark));
                judged.append(q.ix);
            } else {
                spec.mark(q.ix, 0);
            }
        }
    }
    QVERIFY(judged.size() >= 2);
    const QStringList pages = SheetRenderer::save(renderer.render(spec), m_dir.path(),
                                                  QString("ticked_%1_%2_%3_%4").arg(mark).arg(stroke).arg(plainLetters).arg(dpi),
                                                  "png");
    const Outcome out = recognise(pages, card);
    QCOMPARE(out.code, int(RwOmrAmbiguousMarks));
    for (int ix : judged) {
        const RwOmrQuestion *q = out.question(ix);
        QVERIFY(q);
        QVERIFY2(q->val == 0 && q->chosenCount == 1 && q->chosen[0].idx == 0,
                 QByteArray::number(ix) + " read " + QByteArray::number(q->val));
    }
}

void TestVeduzuConditions::markThresholdKeepsItsDirection_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("light");     // val of question 1, a fill at grey 120; -1: flagged
    QTest::addColumn<int>("pencil");    // val of question 2, a fill at grey 200
    QTest::newRow("default 160") << 160 << 1 << -1;
    // Ink must be far darker than the paper: the grey-120 fill is only
    // uncertain, the grey-200 one paper.
    QTest::newRow("strict 100") << 100 << -1 << 0;
    // Ink needs only be a little darker: the grey-200 fill is a mark.
    QTest::newRow("lenient 230") << 230 << 1 << 1;
}

void TestVeduzuConditions::markThresholdKeepsItsDirection()
{
    QFETCH(int, threshold);
    QFETCH(int, light);
    QFETCH(int, pencil);
    const QByteArray card = fixtureCard();
    SheetSpec spec;
    spec.grey = true;
    spec.lighting = 0.25;
    spec.pencilGrey = 200;
    spec.mark(1, 0, Mark::Light);
    spec.mark(2, 0, Mark::Pencil);
    const QStringList pages = SheetRenderer::save(SheetRenderer(card).render(spec), m_dir.path(),
                                                  QString("threshold%1").arg(threshold), "png");
    RwOmrParam param;
    param.thresholds[RwOmrThresholdNoAnswerMark] = threshold;
    RwOmrInit(0, 0, &param);
    const Outcome out = recognise(pages, card);
    RwOmrInit(0, 0, nullptr);
    auto seen = [&](int ix) {
        const RwOmrQuestion *q = out.question(ix);
        return q->val == 0 && q->chosenCount > 0 ? -1 : q->val;
    };
    QCOMPARE(seen(1), light);
    QCOMPARE(seen(2), pencil);
    QCOMPARE(seen(3), 0);
}

void TestVeduzuConditions::cleanupTestCase()
{
    // The rates hold for the whole table, not for a chosen row.
    if (m_rows < 3 * conditions().size())
        return;
    Tally all;
    qInfo("%-52s %6s %9s %9s %8s %8s %7s", "condition", "sheets", "questions", "review %", "clear %", "blank %",
          "silent");
    auto row = [](const char *name, const Tally &t) {
        qInfo("%-52s %6d %9d %9.2f %8.2f %8.2f %7d", name, t.sheets, t.questions.n, t.questions.percent(),
              t.clear.percent(), t.blank.percent(), t.silent);
    };
    for (const QByteArray &name : m_names) {
        const Tally &t = m_byName.value(name);
        all += t;
        row(name.constData(), t);
    }
    row("all", all);
    qInfo("flagged: clear questions %s, solid fills %s, blank questions %s, clear beside a stray dot %s, "
          "clear beside an erasure %s, a stray dot or erasure alone %s, light marks, ticks and crosses %s",
          rateText(all.clear).constData(), rateText(all.solid).constData(), rateText(all.blank).constData(),
          rateText(all.clearAndDot).constData(), rateText(all.clearAndErased).constData(),
          rateText(all.extraAlone).constData(), rateText(all.other).constData());
    qInfo("flagged: clear questions under printed letters %s", rateText(m_letters).constData());
    for (auto r = m_clearByDpi.begin(); r != m_clearByDpi.end(); ++r)
        qInfo("flagged: clear questions at %d dpi %s", r.key(), rateText(r.value()).constData());
    qInfo("blank boxes read %d of %d; check marks and crosses %d, silently blank %d; to operator %d",
          all.blankRead, all.blankBoxes, all.strokes, all.strokesBlank, all.toOperator);

    QVERIFY(all.sheets >= 300);
    QCOMPARE(all.silent, 0);
    QVERIFY(all.strokes >= 500);
    QCOMPARE(all.strokesBlank, 0);
    // Questions that are not in doubt rarely go to review.
    QVERIFY(all.clear.n >= 5000 && all.blank.n >= 3000 && all.clearAndDot.n >= 500);
    QVERIFY2(all.clear.within(0.8), "more than 0.8 % of the clear questions flagged");
    QVERIFY2(all.blank.within(1.0), "more than 1 % of the blank questions flagged");
    QVERIFY2(all.clearAndDot.within(1.5), "more than 1.5 % of the clear questions with a stray dot flagged");
    QVERIFY2(m_letters.within(1.0), "more than 1 % of the clear questions under printed letters flagged");
}

QTEST_MAIN(TestVeduzuConditions)
#include "tst_veduzu_conditions.moc"
