/*
 * Renders answer sheets with SheetRenderer into one temporary directory, passes their paths and an
 * answer-card JSON to the engine entry points RwOmrDo, RwOmrDoAppointPage and RwOmrSpecDo, and
 * checks the return codes and the RwOmrResult fields against what was drawn. initTestCase loads
 * the fixture card once and checks the directory. init calls RwOmrInit without a parameter record
 * before every test function. Tests that need other settings pass their own RwOmrParam to
 * RwOmrInit. Outcome, recognise and rowErrorCode from EngineCase.h turn each engine call into a
 * value that can be checked.
 */
#include "EngineCase.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstddef>
#include <stdexcept>
#include <thread>

using namespace enginecase;

// Each private slot is one QTest test function. A slot whose name ends in _data fills the table of
// rows for the slot of the same name, which then runs once per row.
class TestVeduzu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void versionFitsTheBuffer();
    void recordsKeepTheirLayout();
    void readsEveryPartOfASheet();
    void outputImagesAlignWithTheTemplateTimesZoom();
    void absentMarkGives17();
    void failures_data();
    void failures();
    void nonJsonCardThrows();
    void operatorFramesRecoverCutOffAnchors();
    void untrustedFramesAreRefused_data();
    void untrustedFramesAreRefused();
    void threeAnchorsAreEnough();
    void pageNumberPicksTheSheet();
    void appointedPageWhenTheCodeIsMissing();
    void redInkModeIsPerThread();
    void limitsOfTheRecord();
    void monochromeScansAreRead();
    void hostileInputsGiveACode();
    void recognisedMarksCanBeOutlined();
    void admissionNumberFitsTheCard_data();
    void admissionNumberFitsTheCard();

private:
    // A sheet whose four anchors were cut off, scanned turned and shifted.
    static SheetSpec cutOffAnchors();
    // Renders the spec with the given card, or with the fixture when the card is empty, and saves
    // every page under m_dir. Callers give each drawing its own name, as
    // admissionNumberFitsTheCard does with a counter, so a test reads the files it drew itself.
    QStringList draw(const SheetSpec &spec, const QString &name, const QString &format = "png",
                     const QByteArray &card = QByteArray());

    // The fixture card's bytes, read once. They are the default card for draw and for most
    // recognitions.
    QByteArray m_card;
    // Holds every rendered page and every image the engine writes. QTemporaryDir removes it when
    // the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestVeduzu::initTestCase()
{
    m_card = fixtureCard();
    // A failure in initTestCase stops QTest from running any test function, so an unreadable
    // fixture shows up once here instead of failing every test.
    QVERIFY(!m_card.isEmpty());
    QVERIFY(m_dir.isValid());
}

void TestVeduzu::init()
{
    // Runs on the main thread before each test, so a parameter record set by
    // recognisedMarksCanBeOutlined does not reach the tests after it.
    RwOmrInit(0, 0, nullptr);
}

QStringList TestVeduzu::draw(const SheetSpec &spec, const QString &name, const QString &format,
                             const QByteArray &card)
{
    // The renderer takes its page layout from the card, so a drawing made with twoSheetCard or a
    // hand-built card matches that card's geometry.
    const SheetRenderer renderer(card.isEmpty() ? m_card : card);
    // Returns one path per rendered page, in page order. The fixture card gives two pages.
    return SheetRenderer::save(renderer.render(spec), m_dir.path(), name, format);
}

void TestVeduzu::versionFitsTheBuffer()
{
    char buffer[RwOmrVersionSize] = {};
    // The buffer starts zeroed and qstrnlen stops at the buffer size, so even a version that fills
    // the buffer without a terminator still gives a bounded length.
    RwOmrVersion(buffer);
    const int length = int(qstrnlen(buffer, sizeof(buffer)));
    QVERIFY(length > 0);
    QVERIFY(length <= 29);
}

void TestVeduzu::recordsKeepTheirLayout()
{
    // The parameter record has no pointers, so its layout is the same on every build.
    QCOMPARE(sizeof(RwOmrParam), size_t(80));
    // These byte offsets pin the parameter record the callers fill in. A reordered or resized
    // field would move the offsets after it and fail here first.
    QCOMPARE(offsetof(RwOmrParam, outScore), size_t(8));
    QCOMPARE(offsetof(RwOmrParam, redPixelType), size_t(16));
    QCOMPARE(offsetof(RwOmrParam, reserved20), size_t(20));
    QCOMPARE(offsetof(RwOmrParam, isWriteRecImg), size_t(21));
    QCOMPARE(offsetof(RwOmrParam, isBarCodeEnhance), size_t(23));
    QCOMPARE(offsetof(RwOmrParam, markRatio), size_t(28));
    QCOMPARE(offsetof(RwOmrParam, thresholds), size_t(48));
    QCOMPARE(offsetof(RwOmrParam, isReadRed), size_t(72));
    // A default-constructed record is what redInkModeIsPerThread and recognisedMarksCanBeOutlined
    // start from before changing one flag, so these defaults are the settings those tests
    // otherwise rely on.
    const RwOmrParam p;
    QCOMPARE(p.compressImageRatio, 50);
    QCOMPARE(p.bitDepth, 8);
    QCOMPARE(p.outScore, 0.5);
    QCOMPARE(p.thresholds[0], 250);
    QCOMPARE(p.thresholds[5], 120);
    QCOMPARE(p.anchorSizeTolerance, 0.8f);
    QVERIFY(p.reserved20 && p.isWriteRecImg && !p.isDisRecMark && p.isBarCodeEnhance && !p.isReadRed);

    // The result keeps the field order and sizes the server reads.
    QCOMPARE(offsetof(RwOmrResult, studentId), size_t(608));
    QCOMPARE(offsetof(RwOmrResult, reserved632), size_t(632));
    QCOMPARE(offsetof(RwOmrResult, zoom), size_t(664));
    QCOMPARE(offsetof(RwOmrResult, questions), size_t(700));
    // 700 + 1000 × 260 = 260700, so pageIndex sits right after a run of 1000 question records of
    // 260 bytes each.
    QCOMPARE(sizeof(RwOmrQuestion), size_t(260));
    QCOMPARE(sizeof(RwOmrChosen), size_t(8));
    QCOMPARE(offsetof(RwOmrResult, pageIndex), size_t(260700));
    // These members are containers; answerItems is a std::vector. Their sizes depend on the
    // standard library, so only their order is checked and not their offsets.
    QVERIFY(offsetof(RwOmrResult, chooseGroups) < offsetof(RwOmrResult, fillBlanks));
    QVERIFY(offsetof(RwOmrResult, fillBlanks) < offsetof(RwOmrResult, answerItems));
    QCOMPARE(sizeof(RwOmrAnchorFrame), size_t(96));
}

void TestVeduzu::readsEveryPartOfASheet()
{
    // The expected zoom further down is the scan's dpi over 150, so drawing at 200 dpi gives about
    // 1.333.
    SheetSpec spec;
    spec.dpi = 200;
    spec.admissionNumber = "00123456";
    spec.skewDegrees = 1.5;
    spec.noise = 8;
    // mark(question, option) draws a filled option. expectedVal turns option k into bit 1 << k, so
    // option 0 reads as val 1 and option 1 as val 2.
    spec.mark(1, 0);
    spec.mark(2, 1, SheetSpec::Mark::Light);
    spec.mark(3, 2, SheetSpec::Mark::Erased);
    spec.mark(4, 0);
    spec.mark(4, 3);                            // two answers to a single choice
    // A faint mark makes the question ambiguous. That alone sets the overall code to
    // RwOmrAmbiguousMarks, which the check after recognise expects.
    spec.mark(5, 1, SheetSpec::Mark::Faint);
    spec.mark(6, 0);
    spec.mark(6, 2);
    spec.mark(9, 1);
    // Question 16 is the second member of the optional group, so the group check below expects
    // items[1] chosen and items[0] not.
    spec.chosenOptional.insert(16);
    spec.rightFills.insert(12);
    // Each key is a question and a score-bar block, as the answerItems checks show: "17-2" becomes
    // items[4] with blockIndex 2 and score 3, and "17-1" becomes items[3] with score 0.
    spec.scores.insert("13-0", 27.5);
    spec.scores.insert("15-0", 8);
    spec.scores.insert("17-2", 3);
    spec.scores.insert("17-1", 0);
    // BMP pages are used so the engine also writes a "_ori.jpg" copy of each, which the end of
    // this test looks for.
    const QStringList pages = draw(spec, "every", "bmp");
    QCOMPARE(pages.size(), 2);

    const Outcome out = recognise(pages, m_card);
    QCOMPARE(out.code, int(RwOmrAmbiguousMarks));
    // RwOmrAmbiguousMarks still counts as a good row, so an ambiguous question does not reject the
    // sheet.
    QCOMPARE(rowErrorCode(out.code), 0);
    QCOMPARE(QString::fromLocal8Bit(out.result->studentId), QString("00123456"));
    QCOMPARE(out.result->pageIndex, 1);
    QVERIFY(qAbs(out.result->zoom - 200.0 / 150.0) < 0.01);

    // Objective questions in card order; the type codes of the engine.
    QCOMPARE(out.questionCount(), 10);
    const int order[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int types[10] = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(out.result->questions[i].ix, order[i]);
        QCOMPARE(out.result->questions[i].num, order[i]);
        QCOMPARE(out.result->questions[i].type, types[i]);
    }
    QCOMPARE(out.question(1)->val, 1);
    QCOMPARE(out.question(2)->val, 2);                   // light pencil is a mark
    QCOMPARE(out.question(3)->val, 0);                   // an erased mark is not
    QCOMPARE(out.question(3)->chosenCount, 0);
    // Options 0 and 3 give 1 | 8 = 9. A single-choice question keeps both bits, so the double
    // answer stays visible.
    QCOMPARE(out.question(4)->val, 9);                   // both marks, so the review sees it
    QCOMPARE(out.question(5)->val, 0);                   // ambiguous: no answer, candidate listed
    QCOMPARE(out.question(5)->chosenCount, 1);
    QCOMPARE(out.question(5)->chosen[0].idx, 1);
    // A faint candidate scores above 0 but below 102, which is 40 % of 255.
    QVERIFY(out.question(5)->chosen[0].score > 0 && out.question(5)->chosen[0].score < 255 * 0.4);
    QCOMPARE(out.question(6)->val, 5);
    QCOMPARE(out.question(6)->chosenCount, 2);
    QCOMPARE(out.question(6)->chosen[0].idx, 0);
    QCOMPARE(out.question(6)->chosen[1].idx, 2);
    // A firm mark scores above 200 on the same 0–255 scale, and the score is a whole number.
    QVERIFY(out.question(6)->chosen[0].score > 200);
    QCOMPARE(out.question(6)->chosen[0].score, float(int(out.question(6)->chosen[0].score)));
    QCOMPARE(out.question(7)->val, 0);
    QCOMPARE(out.question(9)->val, 2);

    // The optional-question group with both of its questions.
    QCOMPARE(int(out.result->chooseGroups.size()), 1);
    const RwOmrChooseGroup &group = out.result->chooseGroups.front();
    QCOMPARE(group.group, 1);
    QCOMPARE(group.mode, 1);
    QCOMPARE(int(group.items.size()), 2);
    QCOMPARE(group.items[0].ix, 15);
    QVERIFY(!group.items[0].chosen);
    QCOMPARE(group.items[1].ix, 16);
    QVERIFY(group.items[1].chosen);
    QVERIFY(group.items[1].score > group.items[0].score);

    // Fill-in items with their keys and the marker's judgement.
    QCOMPARE(int(out.result->fillBlanks.size()), 2);
    QCOMPARE(QString::fromStdString(out.result->fillBlanks[0].key), QString("11.0.11"));
    QCOMPARE(out.result->fillBlanks[0].ix, 11);
    QVERIFY(!out.result->fillBlanks[0].isRight);
    QCOMPARE(out.result->fillBlanks[1].num, 12);
    QVERIFY(out.result->fillBlanks[1].isRight);

    // Written answers, one item per score bar, in page order.
    const std::vector<RwOmrAnswerItem> &items = out.result->answerItems;
    QCOMPARE(int(items.size()), 5);
    QCOMPARE(items[0].ixs, std::vector<int>{13});
    QCOMPARE(items[0].score, 27.5f);
    QVERIFY(!items[0].isException);
    QCOMPARE(items[1].ixs, std::vector<int>{14});
    QVERIFY(items[1].isException);                       // nothing marked
    QCOMPARE(items[2].ixs, (std::vector<int>{15, 16}));
    QCOMPARE(items[2].nums, (std::vector<int>{15, 16}));
    QCOMPARE(items[2].score, 8.0f);
    QCOMPARE(items[3].blockIndex, 1);
    QCOMPARE(items[3].score, 0.0f);
    // A marked 0 cell is a score of zero, not a blank bar, so it is not an exception.
    QVERIFY(!items[3].isException);                      // the 0 cell is a score
    QCOMPARE(items[4].blockIndex, 2);
    QCOMPARE(items[4].score, 3.0f);

    // Output images: one per page, joined without a trailing comma; a BMP
    // page also gets its JPEG original.
    const QStringList outputs = out.outputs();
    QCOMPARE(outputs.size(), 2);
    for (const QString &path : outputs) {
        QVERIFY(!path.isEmpty());
        QVERIFY(!QImage(path).isNull());
    }
    // left(size - 4) drops ".bmp", so page "every_0.bmp" expects "every_0_ori.jpg" next to it.
    for (const QString &page : pages)
        QVERIFY(!QImage(page.left(page.size() - 4) + "_ori.jpg").isNull());
}

void TestVeduzu::outputImagesAlignWithTheTemplateTimesZoom()
{
    SheetSpec spec;
    spec.dpi = 200;
    spec.admissionNumber = "42";
    spec.skewDegrees = -2.5;
    spec.shift = QPointF(-6, -4);
    spec.scale = 0.99;
    spec.noise = 6;
    // ix % 4 marks option 1, 2, 3, 0, 1 for questions 1 to 5. The option loop below uses the same
    // rule to decide which box must be dark.
    for (int ix = 1; ix <= 5; ++ix)
        spec.mark(ix, ix % 4);
    spec.chosenOptional.insert(15);
    const QStringList pages = draw(spec, "aligned");
    const Outcome out = recognise(pages, m_card);
    QCOMPARE(out.code, int(RwOmrOk));
    const double zoom = out.result->zoom;
    const SheetRenderer renderer(m_card);
    const veduzu::CardLayout &layout = renderer.layout();

    // The box is shrunk 2 px on each side so printed outlines and rounding at the edge do not
    // count. An empty box returns 255, which reads as unmarked.
    auto meanGrey = [](const QImage &image, const QRectF &r) {
        const QRect box = r.toRect().adjusted(2, 2, -2, -2);
        long sum = 0, n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x, ++n)
                sum += qGray(image.pixel(x, y));
        return n ? double(sum) / n : 255.0;
    };
    // The engine's output images are deskewed onto the template scaled by zoom. Template
    // rectangles times zoom must therefore land on the drawn content, even though the scan was
    // skewed by −2.5°, shifted and scaled by 0.99.
    auto scaled = [zoom](const QRectF &r) {
        return QRectF(r.x() * zoom, r.y() * zoom, r.width() * zoom, r.height() * zoom);
    };

    const QStringList outputs = out.outputs();
    QCOMPARE(outputs.size(), 2);
    for (int p = 0; p < 2; ++p) {
        const QImage image(outputs[p]);
        // The output width is the template page width times zoom, rounded. With zoom 1.333, a
        // 1240-unit page would be 1653 px wide.
        QCOMPARE(image.width(), qRound(layout.pages[p].size.width() * zoom));
        // Every anchor in the output must average darker than 80 grey. A misaligned output would
        // put white paper under part of the box.
        for (const QRectF &anchor : layout.pages[p].anchors)
            QVERIFY2(meanGrey(image, scaled(anchor)) < 80, qPrintable(QString("page %1 anchor %2 grey %3").arg(p).arg(anchor.x()).arg(meanGrey(image, scaled(anchor)))));
    }
    const QImage front(outputs[0]);
    for (const veduzu::ObjectiveQuestion &q : layout.pages[0].questions.mid(0, 5)) {
        for (int c = 0; c < q.options.size(); ++c) {
            const double grey = meanGrey(front, scaled(q.options[c]));
            if (c == q.ix % 4)
                QVERIFY2(grey < 80, qPrintable(QString("ix %1 option %2 grey %3").arg(q.ix).arg(c).arg(grey)));
            else
                QVERIFY2(grey > 200, qPrintable(QString("ix %1 option %2 grey %3").arg(q.ix).arg(c).arg(grey)));
        }
    }
    const QImage back(outputs[1]);
    // Question 15 was chosen, so the first optional box on the back must be dark and the second
    // must stay white.
    QVERIFY(meanGrey(back, scaled(layout.pages[1].choices[0].rect)) < 80);
    QVERIFY(meanGrey(back, scaled(layout.pages[1].choices[1].rect)) > 200);
}

void TestVeduzu::absentMarkGives17()
{
    SheetSpec spec;
    spec.admissionNumber = "77001";
    spec.absent = true;
    spec.mark(1, 2);
    const Outcome out = recognise(draw(spec, "absent"), m_card);
    // rowErrorCode maps the engine's absent code 17 to row code 4, which sets it apart from both
    // good rows (0) and failures (1).
    QCOMPARE(out.code, int(RwOmrAbsent));
    QCOMPARE(rowErrorCode(out.code), 4);
    QCOMPARE(QString::fromLocal8Bit(out.result->studentId), QString("77001"));
    // Marks are still read on an absent sheet: option 2 gives val 4, and both pages still get
    // output images.
    QCOMPARE(out.question(1)->val, 4);
    QCOMPARE(out.outputs().size(), 2);
}

void TestVeduzu::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    // The number of output images the engine must still list for that failure.
    QTest::addColumn<int>("outputs");
    // A readable front with a white back is a blank page. The engine still writes both outputs.
    QTest::newRow("blank page") << "blank" << int(RwOmrBlankPage) << 2;
    QTest::newRow("no anchors") << "anchorless" << int(RwOmrAnchorsMissing) << 2;
    QTest::newRow("two anchors") << "twoanchors" << int(RwOmrAnchorsMissing) << 2;
    // When the back page is unreadable, only the readable front gets an output.
    QTest::newRow("not an image") << "garbage" << int(RwOmrImageUnreadable) << 1;
    QTest::newRow("missing file") << "missing" << int(RwOmrImageUnreadable) << 1;
    QTest::newRow("missing front page") << "missingfront" << int(RwOmrImageUnreadable) << 1;
    // With bad arguments or a card without pages, no output image is written.
    QTest::newRow("no paths") << "nopaths" << int(RwOmrBadArguments) << 0;
    QTest::newRow("three paths") << "threepaths" << int(RwOmrBadArguments) << 0;
    QTest::newRow("card without pages") << "nopages" << int(RwOmrCardUnusable) << 0;
}

void TestVeduzu::failures()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(int, outputs);
    SheetSpec spec;
    spec.admissionNumber = "1234";
    // Every row starts from a good two-page drawing and breaks exactly one input, so the expected
    // code comes from that one change.
    const QStringList good = draw(spec, "good_" + kind);
    QStringList paths = good;
    QByteArray card = m_card;
    if (kind == "blank") {
        QImage white(1240, 1754, QImage::Format_Grayscale8);
        white.fill(255);
        paths[1] = m_dir.filePath("white.png");
        QVERIFY(white.save(paths[1]));
    } else if (kind == "anchorless" || kind == "twoanchors") {
        // droppedAnchors is a bit per anchor: 0xF drops all four, and 0x5 drops the two in bits 0
        // and 2. With only two left, the page cannot be registered.
        spec.droppedAnchors = kind == "anchorless" ? 0xF : 0x5;
        paths = draw(spec, kind);
    } else if (kind == "garbage") {
        paths[1] = m_dir.filePath("garbage.png");
        QFile f(paths[1]);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file begins with the PNG signature but holds only text, so the engine has to fail
        // while decoding, not while matching the file extension.
        f.write("\x89PNG not really an image");
    } else if (kind == "missing") {
        paths[1] = m_dir.filePath("nowhere.png");
    } else if (kind == "missingfront") {
        paths[0] = m_dir.filePath("nowhere.png");
    } else if (kind == "nopaths") {
        paths.clear();
    } else if (kind == "threepaths") {
        // Three paths are more pages than a sheet of this card has.
        paths.append(good.first());
    } else if (kind == "nopages") {
        card = R"({"data":{"sheet":{"conf":{"pageSheets":[]}}}})";
    }
    const Outcome out = recognise(paths, card);
    QCOMPARE(out.code, code);
    // Every failure row maps to row code 1.
    QCOMPARE(rowErrorCode(out.code), 1);
    QCOMPARE(out.outputs().size(), outputs);
    // A failed sheet lists copies of its readable pages, each named after its page.
    for (const QString &path : out.outputs()) {
        // Each output is the page's path with "_rec.jpg" in place of ".png". Stripping that suffix
        // finds the source page, whose size the copy must match.
        const QString page = path.left(path.size() - int(qstrlen("_rec.jpg")));
        QVERIFY2(QImage(path).size() == QImage(page + ".png").size(), qPrintable(path));
    }

    RwOmrResult *none = nullptr;
    // A null result record is refused with RwOmrBadArguments even when the pages and card are
    // good.
    QCOMPARE(RwOmrDo(joinPaths(good).constData(), m_card.constData(), none), int(RwOmrBadArguments));
}

void TestVeduzu::nonJsonCardThrows()
{
    SheetSpec spec;
    const QByteArray paths = joinPaths(draw(spec, "nonjson"));
    RwOmrResult result;
    // Text that is not JSON, a top-level array and an empty string must each throw an exception
    // with a message. These are not returned as a code.
    for (const char *card : {"not json at all", "[1, 2, 3]", ""}) {
        bool threw = false;
        try {
            RwOmrDo(paths.constData(), card, &result);
        } catch (const std::exception &e) {
            threw = qstrlen(e.what()) > 0;
        }
        QVERIFY2(threw, card);
    }
    QVERIFY_EXCEPTION_THROWN(RwOmrDoAppointPage(paths.constData(), "{", 0, &result), std::invalid_argument);
    // The frames keep their defaults; only the card is wrong here, and RwOmrSpecDo must still
    // throw std::invalid_argument for it.
    const RwOmrAnchorFrame frames[RwOmrFrameCount];
    QVERIFY_EXCEPTION_THROWN(RwOmrSpecDo(paths.constData(), "x", frames, &result), std::invalid_argument);
}

// All four anchors are dropped (0xF), and the page is skewed 2° and shifted, so plain recognition
// cannot register it. Both frame tests share this sheet.
SheetSpec TestVeduzu::cutOffAnchors()
{
    SheetSpec spec;
    spec.dpi = 200;
    spec.admissionNumber = "5550001";
    spec.skewDegrees = 2;
    spec.shift = QPointF(-6, 5);
    spec.droppedAnchors = 0xF;
    spec.mark(3, 1);
    return spec;
}

void TestVeduzu::operatorFramesRecoverCutOffAnchors()
{
    SheetSpec spec = cutOffAnchors();
    spec.mark(7, 3);
    const QStringList pages = draw(spec, "cut");
    QCOMPARE(recognise(pages, m_card).code, int(RwOmrAnchorsMissing));

    // The console's default frames are 80 pixels; the operator centres them
    // on where the anchors were printed.
    const SheetRenderer renderer(m_card);
    // The same transform places the anchors of both pages, because the renderer applies one spec's
    // skew, shift and dpi to every page.
    const QTransform toPixels = renderer.pageTransform(spec);
    RwOmrAnchorFrame frames[RwOmrFrameCount];
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 4; ++k) {
            const QPointF c = toPixels.map(renderer.layout().pages[p].anchors[k].center());
            // Frames 0–3 belong to the front page and frames 4–7 to the back. Subtracting 40 from
            // the centre gives an 80 px box centred on the printed spot.
            frames[4 * p + k].x = c.x() - 40;
            frames[4 * p + k].y = c.y() - 40;
            frames[4 * p + k].width = 80;
            frames[4 * p + k].height = 80;
        }
    }
    RwOmrResult result;
    const int code = RwOmrSpecDo(joinPaths(pages).constData(), m_card.constData(), frames, &result);
    QCOMPARE(code, int(RwOmrOk));
    QCOMPARE(QString::fromLocal8Bit(result.studentId), QString("5550001"));
    // questions[2] is question 3, because questions come in card order. Option 1 gives val 2, and
    // question 7's option 3 gives 8.
    QCOMPARE(result.questions[2].val, 2);
    QCOMPARE(result.questions[6].val, 8);

    // With the anchors printed, the blob inside each frame refines it: frames
    // placed off-centre still find the anchor.
    spec.droppedAnchors = 0;
    const QStringList printed = draw(spec, "framed");
    for (RwOmrAnchorFrame &f : frames) {
        // This moves every frame 15 px right and 12 px up, about 19 px off centre. That is still
        // inside the 40 px half-width, so the anchor blob lies in the frame and pulls it back.
        f.x += 15;
        f.y -= 12;
    }
    RwOmrResult refined;
    QCOMPARE(RwOmrSpecDo(joinPaths(printed).constData(), m_card.constData(), frames, &refined), int(RwOmrOk));
    QCOMPARE(refined.questions[6].val, 8);
}

void TestVeduzu::untrustedFramesAreRefused_data()
{
    QTest::addColumn<QString>("frames");
    // Where the console puts the frames: nothing of the operator's in them.
    QTest::newRow("left on the card's places") << "card";
    QTest::newRow("one corner off the others' shape") << "oneOff";
    QTest::newRow("left and right swapped: a mirrored page") << "mirrored";
    QTest::newRow("at a scale no scan of the paper has") << "shrunk";
}

// The sheet of operatorFramesRecoverCutOffAnchors: frames that hold no
// anchor stand for them only where the operator put them, and only when
// they keep the card's shape and scale. Otherwise the sheet is refused as
// unacceptable.
void TestVeduzu::untrustedFramesAreRefused()
{
    QFETCH(QString, frames);
    const SheetSpec spec = cutOffAnchors();
    const QStringList pages = draw(spec, "untrusted-" + frames);
    const SheetRenderer renderer(m_card);
    const QTransform toPixels = renderer.pageTransform(spec);
    const veduzu::CardPage &first = renderer.layout().pages.first();
    const QSize image = QImage(pages.first()).size();
    const QPointF middle(image.width() / 2.0, image.height() / 2.0);

    RwOmrAnchorFrame given[RwOmrFrameCount];
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 4; ++k) {
            const QPointF printed = toPixels.map(renderer.layout().pages[p].anchors[k].center());
            // Each template anchor centre is scaled by image size over template page size. This is
            // where frames land when nobody moves them.
            const QPointF card(first.anchors[k].center().x() * image.width() / first.size.width(),
                               first.anchors[k].center().y() * image.height() / first.size.height());
            QPointF centre = frames == "card" ? card : printed;
            if (frames == "oneOff" && k == 0)
                centre += QPointF(60, 45);
            if (frames == "shrunk")
                centre = middle + (centre - middle) * 0.6;
            // k ^ 1 swaps corners 0 and 1, and 2 and 3. The row name gives these as left-right
            // pairs, so the frames describe a mirrored page.
            const int corner = frames == "mirrored" ? k ^ 1 : k;
            RwOmrAnchorFrame &f = given[4 * p + corner];
            f.x = std::round(centre.x()) - 40;
            f.y = std::round(centre.y()) - 40;
            f.width = 80;
            f.height = 80;
        }
    }
    RwOmrResult result;
    // None of the four variants holds an anchor blob, and each breaks placement, shape or scale,
    // so each must end in RwOmrAnchorsMissing.
    QCOMPARE(RwOmrSpecDo(joinPaths(pages).constData(), m_card.constData(), given, &result), int(RwOmrAnchorsMissing));
}

void TestVeduzu::threeAnchorsAreEnough()
{
    SheetSpec spec;
    spec.admissionNumber = "31";
    spec.skewDegrees = 1;
    // Bit 2 drops a single anchor. The three left must still register the page well enough to read
    // question 8's option 3 as val 8.
    spec.droppedAnchors = 0x4;
    spec.mark(8, 3);
    const Outcome out = recognise(draw(spec, "three"), m_card);
    QCOMPARE(out.code, int(RwOmrOk));
    QCOMPARE(out.question(8)->val, 8);
}

void TestVeduzu::pageNumberPicksTheSheet()
{
    // twoSheetCard appends copies of the two pages as pageIndex 2 and 3, with questions moved up
    // by 20 and the optional group id raised by 1.
    const QByteArray card = twoSheetCard();
    SheetSpec spec;
    // Sheet 1 draws the second sheet, so question 21 and optional question 35 are the shifted
    // copies of question 1 and question 15.
    spec.sheet = 1;
    spec.admissionNumber = "2024";
    spec.mark(21, 3);
    spec.chosenOptional.insert(35);
    const QStringList pages = draw(spec, "second", "png", card);

    const Outcome out = recognise(pages, card);
    QCOMPARE(out.code, int(RwOmrOk));
    // pageIndex reports the front page of the sheet that was read: 2, not 0. None of the first
    // sheet's questions appear.
    QCOMPARE(out.result->pageIndex, 2);
    QCOMPARE(out.question(21)->val, 8);
    QVERIFY(!out.question(1));
    // The copy's group id is 1 + 1 = 2, from the chooseTopicGroup shift in twoSheetCard.
    QCOMPARE(out.result->chooseGroups.front().group, 2);

    // Pages fed back first: the outputs still come front first.
    const Outcome swapped = recognise({pages[1], pages[0]}, card);
    QCOMPARE(swapped.result->pageIndex, 2);
    QCOMPARE(swapped.question(21)->val, 8);
    // The first output matches the one from front-first order, so the engine orders the pages by
    // what it reads, not by the order they were given.
    QCOMPARE(swapped.outputs().first(), out.outputs().first());

    // Pages of two different sheets do not make a sheet.
    SheetSpec first;
    first.admissionNumber = "2024";
    const QStringList other = draw(first, "first", "png", card);
    // A front of sheet 0 paired with a back of sheet 1 must fail as a row.
    QCOMPARE(rowErrorCode(recognise({other[0], pages[1]}, card).code), 1);

    // Without a page number the sheet of a two-sheet card is unknown.
    spec.printPageNumber = false;
    const Outcome unnumbered = recognise(draw(spec, "unnumbered", "png", card), card);
    // Without a page number, the sheet of a two-sheet card is unknown. The engine returns
    // RwOmrPageNumberUnread with pageIndex 0 and no questions, but it still reads the admission
    // number and writes both outputs.
    QCOMPARE(unnumbered.code, int(RwOmrPageNumberUnread));
    QCOMPARE(unnumbered.result->pageIndex, 0);
    QCOMPARE(unnumbered.questionCount(), 0);
    QCOMPARE(QString::fromLocal8Bit(unnumbered.result->studentId), QString("2024"));
    QCOMPARE(unnumbered.outputs().size(), 2);
}

void TestVeduzu::appointedPageWhenTheCodeIsMissing()
{
    const QByteArray card = twoSheetCard();
    SheetSpec spec;
    spec.sheet = 1;
    spec.admissionNumber = "808";
    spec.printPageNumber = false;
    spec.mark(22, 1);
    const QStringList pages = draw(spec, "appointed", "png", card);

    RwOmrResult result;
    // Only the front page is passed, with sheet 1 appointed because the page number is missing.
    QCOMPARE(RwOmrDoAppointPage(pages[0].toLocal8Bit().constData(), card.constData(), 1, &result), int(RwOmrOk));
    QCOMPARE(result.pageIndex, 2);
    // The second sheet's questions are 21 to 30 in card order, so index 1 is question 22. Its
    // option 1 reads as val 2.
    QCOMPARE(result.questions[1].ix, 22);
    QCOMPARE(result.questions[1].val, 2);
    // A single page gives a single output path, so there is no comma between paths.
    QCOMPARE(QString::fromLocal8Bit(result.imagePaths).count(','), 0);

    // A printed page number outweighs the appointed sheet.
    spec.printPageNumber = true;
    const QStringList numbered = draw(spec, "appointed2", "png", card);
    RwOmrResult second;
    // Sheet 0 is appointed, but the printed number says sheet 1. The check below expects pageIndex
    // 2, so the printed number wins.
    RwOmrDoAppointPage(numbered[0].toLocal8Bit().constData(), card.constData(), 0, &second);
    QCOMPARE(second.pageIndex, 2);

    RwOmrResult bad;
    // This card has only sheets 0 and 1, so appointing 5 or −1 must fail as a row.
    QCOMPARE(rowErrorCode(RwOmrDoAppointPage(pages[0].toLocal8Bit().constData(), card.constData(), 5, &bad)), 1);
    QCOMPARE(rowErrorCode(RwOmrDoAppointPage(pages[0].toLocal8Bit().constData(), card.constData(), -1, &bad)), 1);
}

void TestVeduzu::redInkModeIsPerThread()
{
    SheetSpec spec;
    spec.admissionNumber = "9";
    spec.rightFills = {11};
    spec.scores.insert("13-0", 6);
    const QStringList black = draw(spec, "blackink");
    spec.redInk = true;
    const QStringList red = draw(spec, "redink");

    RwOmrParam redMode;
    redMode.isReadRed = true;
    Outcome blackInRedMode, redInRedMode;
    // RwOmrInit here affects only the thread that calls it. The main thread runs its own
    // recognition at the same time without calling it again, and keeps the settings init left.
    std::thread other([&] {
        RwOmrInit(0, 0, &redMode);
        blackInRedMode = recognise(black, m_card);
        redInRedMode = recognise(red, m_card);
    });
    // This thread keeps the defaults while the other reads red ink only.
    const Outcome blackHere = recognise(black, m_card);
    // The other thread writes Outcome values the main thread later reads. join must come before
    // those reads.
    other.join();

    QVERIFY(blackHere.result->fillBlanks[0].isRight);
    QCOMPARE(blackHere.result->answerItems[0].score, 6.0f);
    // In red mode, black marks are not seen: the fill is not judged right, and the score bar reads
    // as an exception.
    QVERIFY(!blackInRedMode.result->fillBlanks[0].isRight);
    QVERIFY(blackInRedMode.result->answerItems[0].isException);
    // The same sheet drawn in red ink reads in red mode exactly as black ink reads in the default
    // mode.
    QVERIFY(redInRedMode.result->fillBlanks[0].isRight);
    QCOMPARE(redInRedMode.result->answerItems[0].score, 6.0f);
    QVERIFY(!redInRedMode.result->answerItems[0].isException);
}

void TestVeduzu::limitsOfTheRecord()
{
    // One block of 1001 questions with 31 options, all of the first
    // question's options marked, and a fill-in item keyed by its "ixs".
    QJsonObject block{{"subAreaTopicType", "MultiChoice"},
                      {"chooseCount", 31},
                      {"rows", 1001},
                      {"rowOffset", 40},
                      {"colOffset", 36},
                      {"firstOption", QJsonObject{{"top", 300}, {"left", 70}, {"width", 30}, {"height", 24}}}};
    QJsonArray ixs;
    for (int i = 1; i <= 1001; ++i)
        ixs.append(i);
    block.insert("ixList", ixs);
    block.insert("numList", ixs);
    const QJsonObject fill{{"subAreaTopicType", "FillBlank"},
                           {"smallTopicList", QJsonArray{QJsonObject{
                                {"ix", 1002}, {"num", 1002}, {"ixs", "1002.3.1"},
                                {"numPosition", QJsonObject{{"top", 10}, {"left", 10}, {"width", 40}, {"height", 30}}}}}}};
    const QJsonObject page{{"pageIndex", 0},
                           {"sections", QJsonArray{
                                QJsonObject{{"type", "MultiChoice"},
                                            {"contents", QJsonObject{{"position", QJsonObject{{"top", 280}, {"left", 60}, {"width", 1120}, {"height", 100}}},
                                                                     {"branch", QJsonArray{block}}}}},
                                QJsonObject{{"type", "FillBlank"},
                                            {"contents", QJsonObject{{"position", QJsonObject{{"top", 900}, {"left", 60}, {"width", 600}, {"height", 60}}},
                                                                     {"branch", QJsonArray{fill}}}}}}}};
    // The hand-built card has one page, so the renderer draws one page and the engine is given a
    // single path.
    const QByteArray card = QJsonDocument(QJsonObject{{"data", QJsonObject{{"sheet", QJsonObject{{"conf", QJsonObject{{"pageSheets", QJsonArray{page}}}}}}}}}).toJson();

    SheetSpec spec;
    // All 31 options of question 1 are marked, more than the chosen list of a question record can
    // hold.
    for (int c = 0; c < 31; ++c)
        spec.mark(1, c);
    const QStringList pages = draw(spec, "limits", "png", card);
    QCOMPARE(pages.size(), 1);
    const Outcome out = recognise(pages, card);
    // Running past the record's limits still gives an accepted row code.
    QCOMPARE(rowErrorCode(out.code), 0);
    // The record keeps the first RwOmrMaxQuestions questions of the 1001. questions[999] holding
    // ix 1000 shows they stay in card order.
    QCOMPARE(out.questionCount(), int(RwOmrMaxQuestions));
    QCOMPARE(out.result->questions[999].ix, 1000);
    // chosenCount stops at RwOmrMaxChosen. chosen[29] being option 29 shows the entries that are
    // kept stay in option order.
    QCOMPARE(out.result->questions[0].chosenCount, int(RwOmrMaxChosen));
    QCOMPARE(out.result->questions[0].chosen[29].idx, 29);
    // The fill-in key is the card's "ixs" string, kept exactly as written.
    QCOMPARE(QString::fromStdString(out.result->fillBlanks.at(0).key), QString("1002.3.1"));
}

void TestVeduzu::monochromeScansAreRead()
{
    // Scanners deliver 1-bit and palette pages as well.
    SheetSpec spec;
    spec.dpi = 200;
    spec.admissionNumber = "7007";
    spec.mark(6, 1);
    spec.mark(6, 3);
    const SheetRenderer renderer(m_card);
    const QVector<QImage> pages = renderer.render(spec);
    QStringList paths;
    for (int p = 0; p < pages.size(); ++p) {
        // The front is saved as 1-bit and the back as an 8-bit palette image, so both kinds of
        // scanner output go through one recognition.
        const QImage image = pages[p].convertToFormat(p == 0 ? QImage::Format_Mono : QImage::Format_Indexed8);
        paths.append(m_dir.filePath(QString("mono_%1.bmp").arg(p)));
        QVERIFY(image.save(paths.last()));
    }
    const Outcome out = recognise(paths, m_card);
    QCOMPARE(out.code, int(RwOmrOk));
    // Options 1 and 3 give 2 | 8 = 10.
    QCOMPARE(out.question(6)->val, 10);
    QCOMPARE(QString::fromLocal8Bit(out.result->studentId), QString("7007"));
}

void TestVeduzu::hostileInputsGiveACode()
{
    SheetSpec spec;
    spec.admissionNumber = "1";
    const QByteArray paths = joinPaths(draw(spec, "hostile"));

    RwOmrAnchorFrame frames[RwOmrFrameCount];
    for (RwOmrAnchorFrame &f : frames) {
        // The x coordinate is NaN and the y coordinate keeps its default; the sizes are an
        // ordinary 80 px.
        f.x = qQNaN();
        f.width = 80;
        f.height = 80;
    }
    // A record that held a sheet keeps none of it after a failed call.
    RwOmrResult result;
    // The first call fills the record with a good sheet, so the failing call that follows must
    // clear it, not leave old values behind.
    QCOMPARE(RwOmrDo(paths.constData(), m_card.constData(), &result), int(RwOmrOk));
    QVERIFY(!result.chooseGroups.empty());
    QCOMPARE(rowErrorCode(RwOmrSpecDo(paths.constData(), m_card.constData(), frames, &result)), 1);
    // A type of 0 ends the question list, as Outcome::questionCount reads it, so this means no
    // questions are left.
    QCOMPARE(result.questions[0].type, 0);
    QVERIFY(result.chooseGroups.empty() && result.answerItems.empty());
    QCOMPARE(result.studentId[0], '\0');
    for (RwOmrAnchorFrame &f : frames) {
        // Coordinates far outside any page must fail as a row.
        f.x = 1e12;
        f.y = -1e12;
    }
    QCOMPARE(rowErrorCode(RwOmrSpecDo(paths.constData(), m_card.constData(), frames, &result)), 1);
    // All frames on one spot: no page can be registered on them.
    for (RwOmrAnchorFrame &f : frames) {
        f.x = 10;
        f.y = 10;
        f.width = 0;
        f.height = 0;
    }
    QCOMPARE(rowErrorCode(RwOmrSpecDo(paths.constData(), m_card.constData(), frames, &result)), 1);

    // Each card is valid JSON with an impossible content: a huge page size, empty anchors, absurd
    // choice counts and rows, non-object pages, and data as an array. These must give a code and
    // leave no questions. Unlike nonJsonCardThrows, nothing here throws.
    const QList<QByteArray> cards = {
        R"({"data":{"sheet":{"conf":{"pageWidth":1e300,"pageHeight":1e300,"pageSheets":[{"pageIndex":0}]}}}})",
        R"({"data":{"sheet":{"conf":{"pageSheets":[{"pageIndex":0,"anchors":[{},{},{},{}]}]}}}})",
        R"({"data":{"sheet":{"conf":{"pageSheets":[{"sections":[{"type":"Object","contents":{"position":{},
            "branch":[{"ixList":[1,2,3],"chooseCount":100000,"rows":-4}]}}]}]}}}})",
        R"({"data":{"sheet":{"conf":{"pageSheets":[1, "x", null]}}}})",
        R"({"data":[]})"};
    for (const QByteArray &card : cards) {
        RwOmrResult r;
        const int code = RwOmrDo(paths.constData(), card.constData(), &r);
        // Whatever code comes back, an unusable card must never be reported as an absent student.
        QVERIFY2(code != RwOmrAbsent, card);
        QCOMPARE(r.questions[0].type, 0);
    }
}

void TestVeduzu::recognisedMarksCanBeOutlined()
{
    SheetSpec spec;
    spec.admissionNumber = "3";
    spec.mark(1, 3);
    const QStringList pages = draw(spec, "outlined");
    RwOmrParam param;
    // isDisRecMark makes the engine draw an outline around each mark it recognised on the output
    // image. It is set after drawing, and init resets it before the next test.
    param.isDisRecMark = true;
    RwOmrInit(0, 0, &param);
    const Outcome out = recognise(pages, m_card);
    QCOMPARE(out.question(1)->val, 8);
    const QImage image(out.outputs().first());
    const QRectF box = SheetRenderer(m_card).layout().pages[0].questions[0].options[3];
    const double zoom = out.result->zoom;
    // The outline runs two pixels outside the box, where the page is white.
    const QPoint left(qRound(box.left() * zoom) - 2, qRound(box.center().y() * zoom));
    QVERIFY(qGray(image.pixel(left)) < 100);
}


void TestVeduzu::admissionNumberFitsTheCard_data()
{
    QTest::addColumn<QJsonValue>("format");     // the card's "barCode"."format"
    QTest::addColumn<int>("length");            // the card's "ticketNum"."length", 0: none
    QTest::addColumn<QString>("printed");       // Code 128 on the page
    QTest::addColumn<QString>("read");
    QTest::newRow("Code 128 when the card names none") << QJsonValue() << 0 << "20260001" << "20260001";
    QTest::newRow("the card's length") << QJsonValue() << 8 << "20260001" << "20260001";
    // Seven digits on a card that asks for eight must read as no number.
    QTest::newRow("shorter than the card's length") << QJsonValue() << 8 << "2026001" << "";
    QTest::newRow("letters and digits") << QJsonValue() << 0 << "AB12cd" << "AB12cd";
    QTest::newRow("other characters") << QJsonValue() << 0 << "12-34" << "";
    // The card names only Code39 while the page carries Code 128, so the barcode is not accepted.
    QTest::newRow("another symbology named") << QJsonValue("Code39") << 0 << "20260001" << "";
    QTest::newRow("one of the symbologies named")
        << QJsonValue(QJsonArray{"Code39", "Code128"}) << 0 << "20260001" << "20260001";
}

void TestVeduzu::admissionNumberFitsTheCard()
{
    QFETCH(QJsonValue, format);
    QFETCH(int, length);
    QFETCH(QString, printed);
    QFETCH(QString, read);
    QJsonObject root = QJsonDocument::fromJson(m_card).object();
    // toObject returns copies, so each nested object is edited and then written back level by
    // level, from the page up to the root, in the lines that follow.
    QJsonObject data = root["data"].toObject(), sheet = data["sheet"].toObject(), conf = sheet["conf"].toObject();
    QJsonArray pages = conf["pageSheets"].toArray();
    QJsonObject front = pages[0].toObject();
    QJsonObject barCode = front["barCode"].toObject(), ticketNum = front["ticketNum"].toObject();
    // A null format or a zero length leaves the fixture's own values, which are what the first row
    // checks.
    if (!format.isNull())
        barCode["format"] = format;
    if (length > 0)
        ticketNum["length"] = length;
    front["barCode"] = barCode;
    front["ticketNum"] = ticketNum;
    pages[0] = front;
    conf["pageSheets"] = pages;
    sheet["conf"] = conf;
    data["sheet"] = sheet;
    root["data"] = data;
    const QByteArray card = QJsonDocument(root).toJson(QJsonDocument::Compact);

    SheetSpec spec;
    spec.admissionNumber = printed;
    spec.mark(1, 0);
    // The counter gives each data row its own file name in the shared directory, so no row reads a
    // page drawn by another.
    static int drawn = 0;
    const Outcome out = recognise(draw(spec, QString("number%1").arg(++drawn), "png", card), card);
    QCOMPARE(QString::fromLocal8Bit(out.result->studentId), read);
    // An empty read means the engine refused the printed number, which must come with
    // RwOmrStudentIdUnread; otherwise RwOmrOk.
    QCOMPARE(out.code, read.isEmpty() ? int(RwOmrStudentIdUnread) : int(RwOmrOk));
    // Question 1 is read either way, so refusing the number does not stop the rest of the sheet.
    QCOMPARE(out.question(1)->val, 1);
}

QTEST_MAIN(TestVeduzu)
#include "tst_veduzu.moc"
