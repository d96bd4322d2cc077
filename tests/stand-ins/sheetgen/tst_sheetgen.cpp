/*
 * Checks SheetRenderer and the sheetgen program, which draw answer-sheet page images from a card
 * JSON under the options of a SheetSpec. Each test builds a renderer from a fixture card, sets
 * SheetSpec fields such as dpi, marks, grey, lighting, blur, smear and geometry, and renders the
 * pages. It then measures grey levels inside rectangles taken from renderer.layout(). When a test
 * renders at another dpi, scaled converts layout rectangles by dpi/150, and meanGrey averages the
 * inside of a rectangle. The last test runs sheetgen as a child process and checks its files, its
 * output and its exit codes.
 */
#include "CardFixture.h"
#include "SheetRenderer.h"
#include "TestFiles.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestSheetgen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesHaveThePaperSizeAtTheDpi();
    void marksSitInTheirBoxes();
    void scanConditions();
    void erasuresSmearAroundTheirBox();
    void reachingSmearCoversTheGapToTheNextBox_data();
    void reachingSmearCoversTheGapToTheNextBox();
    void judgementBoxesPrintTheirOwnLetters();
    void barcodeAndPageNumber();
    void transformFollowsSkewShiftAndScale();
    void commandLine();

private:
    // Bytes of answercard.json, read once in initTestCase and used by most tests.
    QByteArray m_card;
};

namespace {

// Averages qGray over the rectangle rounded to pixels and shrunk by 2 pixels on each side, so a
// box's outline stays out. For example, a 20×20 box averages its inner 16×16 = 256 pixels. An
// empty area reads as white, 255.
double meanGrey(const QImage &image, const QRectF &r)
{
    const QRect box = r.toRect().adjusted(2, 2, -2, -2);
    long sum = 0, n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x, ++n)
            sum += qGray(image.pixel(x, y));
    return n ? double(sum) / n : 255.0;
}

// Scales position and size from layout units to pixels, e.g. k = 200/150 moves a box at x = 150 to
// x = 200.
QRectF scaled(const QRectF &r, double k)
{
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

}

void TestSheetgen::initTestCase()
{
    m_card = TestFiles::fixture(QStringLiteral("answercard.json"));
}

void TestSheetgen::pagesHaveThePaperSizeAtTheDpi()
{
    const SheetRenderer renderer(m_card);
    // One sheet of the card gives two page images.
    QCOMPARE(renderer.sheetCount(), 1);
    SheetSpec spec;
    for (int dpi : {150, 200, 300}) {
        spec.dpi = dpi;
        const QVector<QImage> pages = renderer.render(spec);
        QCOMPARE(pages.size(), 2);
        // Size scales with dpi from 1240×1754 at 150: 200 dpi gives 1653×2339, and 300 dpi gives
        // 2480×3508.
        QCOMPARE(pages[0].size(), QSize(qRound(1240 * dpi / 150.0), qRound(1754 * dpi / 150.0)));
    }
    spec.grey = true;
    spec.scanMargin = 20;
    spec.dpi = 150;
    const QVector<QImage> grey = renderer.render(spec);
    QCOMPARE(grey[1].format(), QImage::Format_Grayscale8);
    // A 20-pixel scan margin on each side grows 1240×1754 to 1280×1794.
    QCOMPARE(grey[1].size(), QSize(1280, 1794));
    // Text that is not a card makes the constructor throw std::invalid_argument.
    QVERIFY_EXCEPTION_THROWN(SheetRenderer("not a card"), std::invalid_argument);
}

void TestSheetgen::marksSitInTheirBoxes()
{
    const SheetRenderer renderer(m_card);
    SheetSpec spec;
    spec.dpi = 200;
    // mark takes a 1-based question and a 0-based option: mark(1, 0) is checked at
    // q[0].options[0], and mark(2, 1) at q[1].options[1].
    spec.mark(1, 0);
    spec.mark(2, 1, SheetSpec::Mark::Light);
    spec.mark(3, 2, SheetSpec::Mark::Erased);
    spec.mark(4, 3, SheetSpec::Mark::Faint);
    spec.absent = true;
    spec.rightFills.insert(11);
    spec.redInk = true;
    spec.scores.insert("13-0", 12.5);
    const QVector<QImage> pages = renderer.render(spec);
    const double k = 200 / 150.0;
    const veduzu::CardPage &front = renderer.layout().pages[0];

    const QVector<veduzu::ObjectiveQuestion> &q = front.questions;
    // Expected means: a full fill under 90, light 100–160, erased over 200, faint 150–240, and the
    // unmarked neighbour over 230.
    QVERIFY(meanGrey(pages[0], scaled(q[0].options[0], k)) < 90);
    const double light = meanGrey(pages[0], scaled(q[1].options[1], k));
    QVERIFY2(light > 100 && light < 160, qPrintable(QString::number(light)));
    QVERIFY(meanGrey(pages[0], scaled(q[2].options[2], k)) > 200);
    const double faint = meanGrey(pages[0], scaled(q[3].options[3], k));
    QVERIFY(faint > 150 && faint < 240);
    QVERIFY(meanGrey(pages[0], scaled(q[0].options[1], k)) > 230);
    QVERIFY(meanGrey(pages[0], scaled(front.absentMark, k)) < 90);

    // With redInk the judgement mark is red: high red and low green at the centre of the first
    // fill's judgeRect.
    const QColor judge = pages[0].pixelColor(scaled(front.fills[0].judgeRect, k).center().toPoint());
    QVERIFY(judge.red() > 180 && judge.green() < 80);
    // 12.5 is the cells 10, 2 and 0.5.
    const QVector<QRectF> cells = front.scoreBars[0].cells();
    for (int c = 0; c < cells.size(); ++c) {
        const bool marked = c == 0 || c == 7 || c == 15;
        QCOMPARE(meanGrey(pages[0], scaled(cells[c], k)) < 170, marked);
    }
}

void TestSheetgen::scanConditions()
{
    const SheetRenderer renderer(m_card);
    SheetSpec spec;
    spec.grey = true;
    // pencilGrey sets the exact grey of a Pencil fill, checked as 190 at its centre; letterGrey
    // sets the darkest grey of the printed letters.
    spec.pencilGrey = 190;
    spec.strokeWidth = 0.2;
    spec.letterGrey = 90;
    spec.mark(1, 0, SheetSpec::Mark::Pencil);
    spec.mark(2, 0, SheetSpec::Mark::Half);
    spec.mark(3, 0, SheetSpec::Mark::HalfErased);
    spec.mark(4, 0, SheetSpec::Mark::Check);
    spec.mark(5, 0, SheetSpec::Mark::Cross);
    const QVector<veduzu::ObjectiveQuestion> &q = renderer.layout().pages[0].questions;
    // Rendered at the default dpi, so layout rectangles are measured unscaled.
    const QImage plain = renderer.render(spec)[0];

    QCOMPARE(qGray(plain.pixel(q[0].options[0].center().toPoint())), 190);
    // Half a box dark, half paper.
    const double half = meanGrey(plain, q[1].options[0]);
    QVERIFY2(half > 110 && half < 170, qPrintable(QString::number(half)));
    const double halfErased = meanGrey(plain, q[2].options[0]);
    QVERIFY2(halfErased > 110 && halfErased < 170, qPrintable(QString::number(halfErased)));
    // q[3] and q[4] hold the Check and Cross strokes, which darken the box less than a fill does.
    for (int n : {3, 4}) {
        const double stroke = meanGrey(plain, q[n].options[0]);
        QVERIFY2(stroke > 150 && stroke < 225, qPrintable(QString::number(stroke)));
    }
    // The printed letter: its darkest pixels have the chosen grey.
    const QRect blank = q[0].options[1].toRect().adjusted(3, 3, -3, -3);
    int darkest = 255;
    for (int y = blank.top(); y <= blank.bottom(); ++y)
        for (int x = blank.left(); x <= blank.right(); ++x)
            darkest = std::min(darkest, qGray(plain.pixel(x, y)));
    QVERIFY2(darkest >= 85 && darkest < 120, qPrintable(QString::number(darkest)));

    spec.lighting = 0.3;
    const QImage lit = renderer.render(spec)[0];
    // Lighting 0.3 leaves the top white and brings the bottom row to 255 × (1 − 0.3) = 178.5, so
    // 178 within 1.
    QCOMPARE(qGray(lit.pixel(600, 2)), 255);
    QVERIFY(qAbs(qGray(lit.pixel(600, lit.height() - 1)) - 178) <= 1);

    spec.lighting = 0;
    spec.blur = 2;
    const QImage blurred = renderer.render(spec)[0];
    // The anchor's edge is smeared: grey where it was black against white.
    const QPoint edge(int(renderer.layout().pages[0].anchors[0].left()), 55);
    QCOMPARE(qGray(plain.pixel(edge)), 0);
    const int smeared = qGray(blurred.pixel(edge));
    QVERIFY2(smeared > 40 && smeared < 215, qPrintable(QString::number(smeared)));
}

void TestSheetgen::erasuresSmearAroundTheirBox()
{
    const SheetRenderer renderer(m_card);
    SheetSpec spec;
    spec.grey = true;
    // erasedGrey sets the residue left in an erased box, read as exactly 180 at its centre.
    spec.erasedGrey = 180;
    spec.pencilGrey = 200;
    spec.mark(1, 1, SheetSpec::Mark::Erased);
    spec.mark(2, 1, SheetSpec::Mark::Refilled);
    const QVector<veduzu::ObjectiveQuestion> &q = renderer.layout().pages[0].questions;
    const QImage page = renderer.render(spec)[0];

    const QRectF erased = q[0].options[1];
    QCOMPARE(qGray(page.pixel(erased.center().toPoint())), 180);
    // Pencil over the residue darkens it: 180 × 200 / 255.
    QVERIFY(qAbs(qGray(page.pixel(q[1].options[1].center().toPoint())) - 141) <= 1);
    // The smear darkens the paper just beyond the box, less than the residue,
    // and leaves the boxes beside it as printed.
    const int beyond = qGray(page.pixel(QPointF(erased.center().x(), erased.top() - 0.2 * erased.height()).toPoint()));
    QVERIFY2(beyond > 215 && beyond < 240, qPrintable(QString::number(beyond)));
    QCOMPARE(qGray(page.pixel(QPointF(erased.center().x(), erased.top() - erased.height()).toPoint())), 255);
    // q[3] is unmarked, so its options 0 and 2 serve as the printed reference for the neighbours
    // of the erased box.
    for (int option : {0, 2})
        QVERIFY(qAbs(meanGrey(page, q[0].options[option]) - meanGrey(page, q[3].options[option])) < 1);
}

void TestSheetgen::reachingSmearCoversTheGapToTheNextBox_data()
{
    QTest::addColumn<QString>("cardFile");
    QTest::addColumn<bool>("column");
    // The same check runs on a card whose options lie in a row and on one whose options lie in a
    // column.
    QTest::newRow("row") << "answercard.json" << false;
    QTest::newRow("column") << "answercard_vertical.json" << true;
}

// The reaching smear darkens the gap to the next box and the paper around
// that box on the side facing the erasure, not its far side nor its inside.
void TestSheetgen::reachingSmearCoversTheGapToTheNextBox()
{
    QFETCH(QString, cardFile);
    QFETCH(bool, column);
    const SheetRenderer renderer(TestFiles::fixture(cardFile));
    const veduzu::ObjectiveQuestion *question = nullptr;
    for (const veduzu::ObjectiveQuestion &q : renderer.layout().pages[0].questions) {
        // Takes the first question with at least three options laid out the wanted way: options[1]
        // below options[0] means a column.
        if (!question && q.options.size() >= 3 && (q.options[1].top() > q.options[0].top()) == column)
            question = &q;
    }
    QVERIFY(question);
    SheetSpec spec;
    spec.grey = true;
    // Without letters the boxes print empty, so any darkening around them comes from the smear
    // alone.
    spec.optionLetters = false;
    spec.erasedGrey = 180;
    spec.smear = SheetSpec::reachingSmear();
    // Rendered before the mark is added, as the reference for the next box.
    const QImage clean = renderer.render(spec)[0];
    spec.mark(question->ix, 0, SheetSpec::Mark::Erased);
    const QImage page = renderer.render(spec)[0];

    const QRectF erased = question->options[0], next = question->options[1];
    auto greyAt = [&](const QPointF &at) { return qGray(page.pixel(at.toPoint())); };
    // Half-way across the gap, and the paper just beyond the next box.
    const QPointF gap = column ? QPointF(erased.center().x(), (erased.bottom() + next.top()) / 2)
                               : QPointF((erased.right() + next.left()) / 2, erased.center().y());
    // 0.3 of a box height past the next box, on the side away from the erasure; the row case also
    // uses the height.
    const QPointF farSide = column ? QPointF(next.center().x(), next.bottom() + 0.3 * next.height())
                                   : QPointF(next.right() + 0.3 * next.height(), next.center().y());
    // 0.4 as dark as the residue: 255 × (1 - 0.4 × 75 / 255).
    QVERIFY2(qAbs(greyAt(gap) - 225) <= 2, qPrintable(QString::number(greyAt(gap))));
    QCOMPARE(greyAt(farSide), 255);
    // Inside the next box the grey matches the clean render, which is plain paper.
    QVERIFY(qAbs(meanGrey(page, next) - meanGrey(clean, next)) < 1);
    QCOMPARE(qRound(meanGrey(clean, next)), 255);
}

void TestSheetgen::judgementBoxesPrintTheirOwnLetters()
{
    // The fixture lists T and F for its judgements; a copy lists A and B.
    using namespace CardFixture;
    QJsonObject root = card();
    // Sets chooses to A and B on every Judge block of every section of page 0; setAt returns the
    // changed object, so root is reassigned.
    const int sections = valueAt(root, pagePath(0) << "sections").toArray().size();
    for (int s = 0; s < sections; ++s) {
        const int blocks = valueAt(root, sectionPath(0, s) << "contents" << "branch").toArray().size();
        for (int b = 0; b < blocks; ++b) {
            if (valueAt(root, blockPath(0, s, b) << "subAreaTopicType") == "Judge")
                root = setAt(root, blockPath(0, s, b) << "chooses", QJsonArray{"A", "B"});
        }
    }
    const SheetRenderer listed(m_card), abCard(toBytes(root));
    SheetSpec spec;
    spec.grey = true;
    spec.letterGrey = 100;
    spec.letterStroke = 1 / 3.0;
    const QImage asListed = listed.render(spec)[0];
    const QImage ab = abCard.render(spec)[0];
    // judgementLetters makes judgement boxes print T and F, whatever the card lists.
    spec.judgementLetters = QStringList{"T", "F"};
    const QImage ownSigns = abCard.render(spec)[0];

    int judgementBoxes = 0;
    for (const veduzu::ObjectiveQuestion &q : listed.layout().pages[0].questions) {
        for (const QRectF &box : q.options) {
            const QRect r = box.toAlignedRect();
            const bool judgement = q.isJudgement();
            judgementBoxes += judgement;
            // The sheet's own signs, whatever the card lists; choice boxes keep the card's letters.
            QCOMPARE(ownSigns.copy(r), asListed.copy(r));
            // The A/B card differs from the listed one in exactly the judgement boxes.
            QCOMPARE(ab.copy(r) == asListed.copy(r), !judgement);
        }
    }
    // Four boxes on page 0 belong to judgement questions, so the loop did compare judgement boxes.
    QCOMPARE(judgementBoxes, 4);
}

void TestSheetgen::barcodeAndPageNumber()
{
    const SheetRenderer renderer(m_card);
    SheetSpec spec;
    // grey gives Grayscale8, one byte per pixel, which is the layout the Lum view passed to ZXing
    // reads.
    spec.admissionNumber = "2026001234";
    spec.grey = true;
    const QVector<QImage> pages = renderer.render(spec);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    const ZXing::ImageView view(pages[0].constBits(), pages[0].width(), pages[0].height(), ZXing::ImageFormat::Lum,
                                pages[0].bytesPerLine());
    QCOMPARE(QString::fromStdString(ZXing::ReadBarcode(view, hints).text()), spec.admissionNumber);

    // Page n carries n in binary, lowest bit in the left cell.
    for (int p = 0; p < 2; ++p) {
        const QVector<QRectF> cells = veduzu::CardLayout::pageNumberCells(renderer.layout().pages[p].pageNumber);
        // Cell c is dark below 80 when bit c of p + 1 is set, e.g. page 2 = binary 10: cell 0
        // light, cell 1 dark.
        for (int c = 0; c < cells.size(); ++c)
            QCOMPARE(meanGrey(pages[p], cells[c]) < 80, bool((p + 1) & (1 << c)));
    }
    spec.printPageNumber = false;
    const QVector<QImage> bare = renderer.render(spec);
    // With printPageNumber off, the page-number area stays light.
    QVERIFY(meanGrey(bare[0], renderer.layout().pages[0].pageNumber) > 230);
}

void TestSheetgen::transformFollowsSkewShiftAndScale()
{
    const SheetRenderer renderer(m_card);
    SheetSpec spec;
    spec.dpi = 200;
    spec.skewDegrees = 3;
    spec.shift = QPointF(10, -5);
    spec.scale = 0.98;
    spec.scanMargin = 20;
    // 0x2 has only bit 1 set, so anchor 1 is dropped and it alone must read light.
    spec.droppedAnchors = 0x2;
    const QVector<QImage> pages = renderer.render(spec);
    // pageTransform maps layout points onto the skewed, shifted, scaled and margined page, so each
    // anchor centre is looked up where it lands.
    const QTransform t = renderer.pageTransform(spec);
    for (int a = 0; a < 4; ++a) {
        const QPoint c = t.map(renderer.layout().pages[0].anchors[a].center()).toPoint();
        QCOMPARE(qGray(pages[0].pixel(c)) < 50, a != 1);
    }
}

void TestSheetgen::commandLine()
{
    QTemporaryDir dir;
    QProcess gen;
    const QString program = QStringLiteral(SHEET_BIN_DIR "/sheetgen");
    // Two pages at 100 dpi, each 1240 × 100 / 150 = 826.67, so 827 pixels wide.
    gen.start(program, {"--card", SHEET_FIXTURE_DIR "/answercard.json", "--out", dir.path(), "--name", "cli",
                        "--format", "bmp", "--dpi", "100", "--id", "55", "--mark", "1:2:light", "--mark",
                        "1:3:erased", "--smear", "reaching", "--no-letters", "--score", "13-0:4", "--skew", "1"});
    QVERIFY(gen.waitForFinished(30000));
    QCOMPARE(gen.exitCode(), 0);
    // sheetgen prints the written paths on standard output, separated by commas.
    const QStringList paths = QString::fromLocal8Bit(gen.readAllStandardOutput()).trimmed().split(',');
    QCOMPARE(paths.size(), 2);
    for (const QString &path : paths)
        QCOMPARE(QImage(path).width(), qRound(1240 * 100 / 150.0));

    // The renderer takes no platform from the environment: with X11 named
    // and no display to reach, the sheet is still drawn under its own name.
    QProcessEnvironment x11 = QProcessEnvironment::systemEnvironment();
    x11.insert("QT_QPA_PLATFORM", "xcb");
    x11.insert("DISPLAY", ":9971");
    gen.setProcessEnvironment(x11);
    gen.start(program, {"--card", SHEET_FIXTURE_DIR "/answercard.json", "--out", dir.path(), "--name", "x11",
                        "--dpi", "60"});
    QVERIFY(gen.waitForFinished(30000));
    QCOMPARE(gen.exitCode(), 0);
    // Without --format the files are PNG, named after --name with _1 and _2 for the two pages.
    QVERIFY(QFile::exists(dir.filePath("x11_1.png")) && QFile::exists(dir.filePath("x11_2.png")));
    // Restores the environment for the runs with bad arguments.
    gen.setProcessEnvironment(QProcessEnvironment::systemEnvironment());

    // Each set must end with exit code 2: a missing card file, a malformed --mark, the gif format,
    // sheet 3 of a one-sheet card, and that --smear value.
    const QList<QStringList> bad = {{"--card", dir.filePath("none.json")},
                                    {"--card", SHEET_FIXTURE_DIR "/answercard.json", "--mark", "x"},
                                    {"--card", SHEET_FIXTURE_DIR "/answercard.json", "--format", "gif"},
                                    {"--card", SHEET_FIXTURE_DIR "/answercard.json", "--sheet", "3"},
                                    {"--card", SHEET_FIXTURE_DIR "/answercard.json", "--smear", "0.3,0.4,1.6"}};
    for (const QStringList &args : bad) {
        // args is const, so it is copied before --out is appended.
        gen.start(program, QStringList(args) << "--out" << dir.path());
        QVERIFY(gen.waitForFinished(30000));
        QCOMPARE(gen.exitCode(), 2);
    }
}

QTEST_MAIN(TestSheetgen)
#include "tst_sheetgen.moc"
