// Hundreds of rendered sheets, spoilt like real scans, read by the engine
// from several threads at once: every mark, admission number and page
// number must come back, and every ambiguous mark must be flagged.

#include "EngineCase.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace enginecase;

// Qt Test harness whose single slot renders 300 random sheets, reads them on three threads and
// checks every result against what was drawn.
class TestVeduzuBulk : public QObject
{
    Q_OBJECT

private slots:
    void readsRenderedSheets();
};

namespace {

// One random sheet: the spec it is drawn from, and the saved page paths that a worker thread fills
// in later.
struct SheetCase
{
    SheetSpec spec;
    QStringList paths;
};

// Rolls 0–99 per question. Below 8 the question is left blank, 8–29 gives a light mark and 30 or
// more a full one. From 90 an erased mark is added two boxes on, and from 96 a faint mark three
// boxes on. For example, with 4 options and first = 1, roll 97 marks box 1 full, box 3 erased and
// box 0 faint.
SheetCase randomSheet(const SheetRenderer &renderer, std::mt19937 &random, int n)
{
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    SheetCase c;
    SheetSpec &s = c.spec;
    s.sheet = int(random() % unsigned(renderer.sheetCount()));
    // Eight digits always: the offset runs 0 to 89999998, so the number lies between 10000000 and
    // 99999998.
    s.admissionNumber = QString::number(10000000 + int(random() % 89999999));
    // Every third sheet (n = 0, 3, 6, …) is drawn at 200 dpi.
    s.dpi = n % 3 == 0 ? 200 : 150;
    s.skewDegrees = uniform(-3, 3);
    s.shift = QPointF(uniform(-8, 8), uniform(-8, 8));
    s.scale = uniform(0.98, 1.01);
    s.scanMargin = 20;
    s.noise = uniform(0, 12);
    // Seeding with n makes each sheet's noise repeatable from its index alone.
    s.seed = unsigned(n);
    s.grey = n % 4 != 0;
    // About one sheet in 25 is marked absent, which the final code check expects to win over
    // everything else.
    s.absent = random() % 25 == 0;
    for (int pos : renderer.layout().pagesOfSheet(s.sheet)) {
        for (const veduzu::ObjectiveQuestion &q : renderer.layout().pages[pos].questions) {
            const int options = q.options.size();
            const unsigned roll = random() % 100;
            if (roll < 8)
                continue;                                       // left blank
            const int first = int(random() % unsigned(options));
            const SheetSpec::Mark how = roll < 30 ? SheetSpec::Mark::Light : SheetSpec::Mark::Full;
            s.mark(q.ix, first, how);
            if (q.type == 2 && random() % 2)
                s.mark(q.ix, (first + 1) % options, how);       // a second answer of a multiple choice
            if (roll >= 90)
                s.mark(q.ix, (first + 2) % options, SheetSpec::Mark::Erased);
            if (roll >= 96)
                s.mark(q.ix, (first + 3) % options, SheetSpec::Mark::Faint);
        }
        for (const veduzu::ChoiceBox &box : renderer.layout().pages[pos].choices) {
            if (random() % 2)
                s.chosenOptional.insert(box.ix);
        }
    }
    return c;
}

}

void TestVeduzuBulk::readsRenderedSheets()
{
    const QByteArray card = twoSheetCard();
    const SheetRenderer renderer(card);
    QCOMPARE(renderer.sheetCount(), 2);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const int count = 300;
    // A fixed seed keeps all 300 cases the same from run to run.
    std::mt19937 random(20261212);
    QVector<SheetCase> cases;
    // Cases are built here on one thread before any worker starts, so the generator is never
    // shared between threads.
    for (int n = 0; n < count; ++n)
        cases.append(randomSheet(renderer, random, n));

    // Drawing and reading run on three threads, so the engine is also shown
    // re-entrant.
    std::vector<Outcome> outcomes(count);
    // Each fetch-add hands out one index, so each sheet is drawn and read by exactly one worker.
    // Workers write only to their own cases[n] and outcomes[n], which are sized beforehand.
    std::atomic<int> next{0};
    auto worker = [&] {
        // Each worker initialises the engine on its own thread before its first recognise.
        RwOmrInit(0, 0, nullptr);
        for (int n = next++; n < count; n = next++) {
            SheetCase &c = cases[n];
            c.paths = SheetRenderer::save(renderer.render(c.spec), dir.path(), QString("s%1").arg(n),
                                          n % 10 == 0 ? "png" : "bmp");
            outcomes[size_t(n)] = recognise(c.paths, card);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(worker);
    for (std::thread &t : threads)
        t.join();

    // These counters show at the end that the random mix really produced ambiguous, light and
    // erased marks.
    int ambiguousSeen = 0, lightSeen = 0, erasedSeen = 0;
    for (int n = 0; n < count; ++n) {
        const SheetSpec &spec = cases[n].spec;
        const Outcome &out = outcomes[size_t(n)];
        QCOMPARE(cases[n].paths.size(), 2);
        const QByteArray where = QString("sheet %1 (%2)").arg(n).arg(cases[n].paths.first()).toLocal8Bit();
        bool ambiguous = false;
        int questions = 0;
        for (int pos : renderer.layout().pagesOfSheet(spec.sheet)) {
            for (const veduzu::ObjectiveQuestion &q : renderer.layout().pages[pos].questions) {
                ++questions;
                const RwOmrQuestion *got = out.question(q.ix);
                QVERIFY2(got, where + " code " + QByteArray::number(out.code));
                QCOMPARE(got->num, q.num);
                QCOMPARE(got->type, q.type);
                const QMap<int, SheetSpec::Mark> marks = spec.marks.value(q.ix);
                const int want = expectedVal(marks);
                for (SheetSpec::Mark m : marks) {
                    lightSeen += m == SheetSpec::Mark::Light;
                    erasedSeen += m == SheetSpec::Mark::Erased;
                }
                // A negative expected value means the drawn marks are ambiguous. The engine must
                // then report val 0 and list at least one faint-marked box among its candidates.
                if (want < 0) {
                    ambiguous = true;
                    ++ambiguousSeen;
                    QVERIFY2(got->val == 0, where + " question " + QByteArray::number(q.ix));
                    bool listed = false;
                    for (int k = 0; k < got->chosenCount; ++k)
                        listed = listed || spec.marks.value(q.ix).value(got->chosen[k].idx) == SheetSpec::Mark::Faint;
                    QVERIFY2(listed, where);
                } else {
                    QVERIFY2(got->val == want, where + " question " + QByteArray::number(q.ix) + " val "
                                                   + QByteArray::number(got->val) + " want "
                                                   + QByteArray::number(want));
                    // The number of chosen boxes must equal the number of bits in the expected
                    // value; for example, want 0b101 means 2 boxes.
                    QCOMPARE(got->chosenCount, qPopulationCount(quint32(want)));
                }
            }
        }
        QCOMPARE(out.questionCount(), questions);
        QVERIFY2(QString::fromLocal8Bit(out.result->studentId) == spec.admissionNumber, where);
        // The page index is the sheet index plus one.
        QCOMPARE(out.result->pageIndex, spec.sheet + 1);
        // Precedence of the result code: absent first, then ambiguous marks, otherwise OK.
        QCOMPARE(out.code, spec.absent ? int(RwOmrAbsent) : ambiguous ? int(RwOmrAmbiguousMarks) : int(RwOmrOk));
        QCOMPARE(out.outputs().size(), 2);

        // The card has exactly one choose group; each of its items must be chosen exactly when the
        // spec inserted it.
        QCOMPARE(int(out.result->chooseGroups.size()), 1);
        for (const RwOmrChooseItem &item : out.result->chooseGroups.front().items)
            QCOMPARE(item.chosen, spec.chosenOptional.contains(item.ix));
    }
    QVERIFY(ambiguousSeen > 10);
    QVERIFY(lightSeen > 100);
    QVERIFY(erasedSeen > 50);
}

QTEST_MAIN(TestVeduzuBulk)
#include "tst_veduzu_bulk.moc"
