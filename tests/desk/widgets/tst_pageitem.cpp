/*
 * Builds the page item from the first page of the sample answer card and checks it. The tests
 * cover the score boxes, the objective outlines, the fill-in blanks with their buttons, the
 * written-answer frames, the scoreChanged signals, scaling, how outlines line up with a rendered
 * sheet, and the page frame's anchors. Each test starts from the full-score table that init
 * installs into subjectInfo().scoreUtil; the boxes and buttons use that table for full scores.
 * Card variants are made by editing the fixture JSON with setAt at confPath, sectionPath or
 * blockPath. Each variant is then read back through SheetConf by firstPage.
 */
#include "CardFixture.h"
#include "ChoiceItems.h"
#include "DeskTest.h"
#include "RWButtonItem.h"
#include "RWPageItem.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "RWSectionItem.h"
#include "RWSpinBoxItem.h"
#include "RWSubjectInfo.h"
#include "SheetConf.h"
#include "SheetImages.h"
#include "TestFiles.h"

#include <QDoubleSpinBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace CardFixture;

namespace {

// Sends a left-button press at the centre of the item's scene bounding rectangle, straight to the
// item through its scene. Only the scene position is set, so the item must already be in a scene.
void press(QGraphicsItem *item)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    event.setScenePos(item->sceneBoundingRect().center());
    item->scene()->sendEvent(item, &event);
}

// The sample exam's full scores, for the fixture card; `without` leaves one item out.
void installScoreTable(int without = 0)
{
    // Keeps every entry of the sample reply whose ix differs from without. installScoreTable(11)
    // drops the full score of ix 11, which the first fill-in blank uses.
    const QByteArray reply = TestFiles::read(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/getSheetScore.json"));
    QJsonObject root = QJsonDocument::fromJson(reply).object();
    QJsonArray kept;
    for (const QJsonValue &entry : root.value(QStringLiteral("data")).toArray()) {
        if (entry.toObject().value(QStringLiteral("ix")).toInt() != without)
            kept.append(entry);
    }
    // Writes the filtered array back, otherwise root would still carry every entry.
    root[QStringLiteral("data")] = kept;
    QVERIFY(!kept.isEmpty());
    // The re-serialised JSON replaces whatever table an earlier test installed.
    QVERIFY(subjectInfo().scoreUtil.setRightAnswer(QJsonDocument(root).toJson()));
}

// The card's first page as the layout reader reads it.
PageLayout firstPage(const QByteArray &card)
{
    // qFatal stops the whole run here because the helper must return a layout, and QVERIFY can
    // only return from a void function.
    SheetConf conf;
    if (!conf.unserialized(card) || conf.sheets.isEmpty() || conf.sheets.first().isEmpty())
        qFatal("answer card not read: %s", qPrintable(conf.errorText));
    // Returns a copy; callers hand its address to RWPageItem, so the copy must outlive the item.
    return conf.sheets.first().first();
}

// The fixture card as one of answer-sheet type 2 or 4: objective blocks'
// first options (and on type 2 their positions) relative to the section.
QJsonObject relativeCard(int answerSheetType)
{
    // The answer sheet type is set first; the blocks are then rewritten one section at a time.
    QJsonObject card = CardFixture::card();
    card = setAt(card, confPath() << QStringLiteral("answerSheetType"), answerSheetType);
    // pages is a snapshot of the unedited card, so every offset below is taken from absolute
    // values. Each key is shifted once even though card keeps changing.
    const QJsonArray pages = valueAt(card, confPath() << QStringLiteral("pageSheets")).toArray();
    for (int p = 0; p < pages.size(); ++p) {
        const QJsonArray sections = pages.at(p).toObject().value(QStringLiteral("sections")).toArray();
        for (int s = 0; s < sections.size(); ++s) {
            const QJsonObject section = sections.at(s).toObject();
            // Only objective sections have bubble blocks whose options are re-expressed.
            if (section.value(QStringLiteral("type")).toString() != QLatin1String("Object"))
                continue;
            const QJsonObject where = valueAt(section, {QStringLiteral("contents"), QStringLiteral("position")}).toObject();
            const double top = where.value(QStringLiteral("top")).toDouble();
            const double left = where.value(QStringLiteral("left")).toDouble();
            const QJsonArray blocks = valueAt(section, {QStringLiteral("contents"), QStringLiteral("branch")}).toArray();
            for (int b = 0; b < blocks.size(); ++b) {
                QStringList keys{QStringLiteral("firstOption")};
                if (answerSheetType == 2)
                    keys << QStringLiteral("position");
                for (const QString &key : keys) {
                    QJsonObject r = blocks.at(b).toObject().value(key).toObject();
                    // Subtracts the section's position. For example, a first option at top 450 in
                    // a section at top 400 becomes top 50.
                    r[QStringLiteral("top")] = r.value(QStringLiteral("top")).toDouble() - top;
                    r[QStringLiteral("left")] = r.value(QStringLiteral("left")).toDouble() - left;
                    // setAt returns a new object, so reassigning card accumulates the edits across
                    // blocks and keys.
                    card = setAt(card, blockPath(p, s, b) << key, r);
                }
            }
        }
    }
    return card;
}

// Lists each outline's first ix in objectItems order, so a test can check how the outlines are
// sorted.
QVector<int> firstIxes(const RWPageItem &item)
{
    QVector<int> firsts;
    for (const RWRectItem *outline : item.objectItems)
        firsts << outline->ixList.first();
    return firsts;
}

// Flattens every rectangle in a fixed order: outlines, then each fill-blank frame followed by its
// blanks, then answer frames. Two results can therefore be compared entry by entry.
QList<QRectF> geometry(const RWPageItem &item)
{
    QList<QRectF> rects;
    for (const RWRectItem *outline : item.objectItems)
        rects << outline->itemRect();
    for (const RWSectionItem *frame : item.fillBlankSections) {
        rects << frame->rect();
        for (const RWRectItem *blank : frame->items)
            rects << blank->itemRect();
    }
    for (const RWSectionItem *frame : item.answerSections)
        rects << frame->rect();
    return rects;
}

// Divides position and size by two, giving the expected geometry after setScale(0.5).
QList<QRectF> halved(const QList<QRectF> &rects)
{
    QList<QRectF> out;
    for (const QRectF &r : rects)
        out << QRectF(r.x() / 2, r.y() / 2, r.width() / 2, r.height() / 2);
    return out;
}

// Yields null when the blank's attached item is not an RWButtonItem; callers check the result with
// QVERIFY.
RWButtonItem *buttonOf(const RWRectItem *blank)
{
    return dynamic_cast<RWButtonItem *>(blank->attachedItem);
}

} // namespace

// The page item over a page of the fixture card: its boxes, outlines,
// blanks and frames, the scores it relays, its scale, and outlines that land
// on the printed bubbles; the page frame's anchors.
class TestPageItem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void boxesPerSection_data();
    void boxesPerSection();
    void outlinesSortedByFirstIx_data();
    void outlinesSortedByFirstIx();
    void fillBlankButtonsRelayScores();
    void blankWithoutStandardAnswerGoesBackToWrong();
    void writtenAnswerBoxRelaysScores();
    void scaleIsAbsolute();
    void resetScoresEmitsNothing();
    void outlinesLandOnTheBubbles_data();
    void outlinesLandOnTheBubbles();
    void pageFrameAnchors();
    void screenshots();
};

// QTest runs init before every test function, so the entry removed by
// blankWithoutStandardAnswerGoesBackToWrong is back for the next test.
void TestPageItem::init()
{
    installScoreTable();
}

void TestPageItem::boxesPerSection_data()
{
    // keys lists the section indices that get a score box.
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("fixture") << bytes() << QList<int>{0, 1, 2};
    // Without the written answer's score bar, section 2 gets neither a box nor an answer frame.
    QTest::newRow("written answer without score bar")
        << toBytes(setAt(card(), blockPath(0, 2, 0) << QStringLiteral("scoreBar"), QJsonValue::Undefined))
        << QList<int>{0, 1};
    // A Composition section still gets box 2; its expected type is still AnswerQuestion, from the
    // types list below.
    QJsonObject composition = setAt(card(), sectionPath(0, 2) << QStringLiteral("type"), QStringLiteral("Composition"));
    QTest::newRow("composition") << toBytes(composition) << QList<int>{0, 1, 2};
}

void TestPageItem::boxesPerSection()
{
    QFETCH(QByteArray, card);
    QFETCH(QList<int>, keys);
    const PageLayout page = firstPage(card);
    // page is declared first, so it is destroyed after the item that points at it.
    RWPageItem item(&page, true);
    QCOMPARE(item.pageIndex, 0);
    QCOMPARE(item.type(), int(QGraphicsItem::UserType + 103));
    QCOMPARE(item.scoreBoxes.keys(), keys);
    // Indexed by key, so key 0 is Object, 1 is FillBlank and 2 is AnswerQuestion.
    const QStringList types{QStringLiteral("Object"), QStringLiteral("FillBlank"), QStringLiteral("AnswerQuestion")};
    for (int key : keys) {
        RWSpinBoxItem *box = item.scoreBoxes.value(key);
        QCOMPARE(box->parentItem(), &item);
        QCOMPARE(box->type, types.at(key));
        // Only the written-answer box opens an editor.
        QCOMPARE(box->editable, key == 2);
    }
    QCOMPARE(item.objectItems.size(), 3);
    QCOMPARE(item.fillBlankSections.size(), 1);
    QCOMPARE(item.fillBlankSections.first()->items.size(), 2);
    QCOMPARE(item.answerSections.size(), keys.contains(2) ? 1 : 0);
    // Built places: the objective box at its section, the fill-in box one
    // box lower, the written-answer box below its score bar too.
    QCOMPARE(item.scoreBoxes.value(0)->pos(), QPointF(80, 400));
    QCOMPARE(item.scoreBoxes.value(1)->pos(), QPointF(80, 720));
    if (keys.contains(2)) {
        QCOMPARE(item.scoreBoxes.value(2)->pos(), QPointF(80, 950));
        // 13 is the written answer's ix, whose full score of 10 comes from the installed table.
        QCOMPARE(item.scoreBoxes.value(2)->ix, 13);
    }
}

void TestPageItem::outlinesSortedByFirstIx_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QVector<int>>("firsts");
    // In the fixture, the first ix values of the three objective blocks are 1, 6 and 9.
    QTest::newRow("fixture") << bytes() << QVector<int>{1, 6, 9};
    // Giving block 0 the ix values 21 to 25 and block 1 the values 1 to 3 shows that outlines are
    // ordered by first ix, not by block order: 1, 9, 21.
    QJsonObject swapped = setAt(card(), blockPath(0, 0, 0) << QStringLiteral("ixList"), QJsonArray{21, 22, 23, 24, 25});
    swapped = setAt(swapped, blockPath(0, 0, 1) << QStringLiteral("ixList"), QJsonArray{1, 2, 3});
    QTest::newRow("first ix 21 before 1") << toBytes(swapped) << QVector<int>{1, 9, 21};
    // A block without ixList gets no outline, leaving 1 and 9.
    QJsonObject noIx = setAt(card(), blockPath(0, 0, 1) << QStringLiteral("ixList"), QJsonValue::Undefined);
    QTest::newRow("a block without ixList") << toBytes(noIx) << QVector<int>{1, 9};
}

void TestPageItem::outlinesSortedByFirstIx()
{
    QFETCH(QByteArray, card);
    QFETCH(QVector<int>, firsts);
    const PageLayout page = firstPage(card);
    // Only the row without ixList expects fewer than three outlines. The warning is printed while
    // the item is built, so the ignore must come before the constructor.
    if (firsts.size() < 3)
        QTest::ignoreMessage(QtWarningMsg, "RWPageItem: an objective block of page 0 section 0 has no ixList; no outline");
    RWPageItem item(&page, true);
    QCOMPARE(firstIxes(item), firsts);
    for (const RWRectItem *outline : item.objectItems) {
        // One bubble row is built for each ix of the outline.
        QCOMPARE(outline->rows.size(), outline->ixList.size());
        QVERIFY(!(outline->flags() & QGraphicsItem::ItemIsMovable));
    }
}

void TestPageItem::fillBlankButtonsRelayScores()
{
    const PageLayout page = firstPage(bytes());
    QGraphicsScene scene;
    // Heap-allocated because the scene deletes the items it holds. The scene is declared after
    // page and goes first.
    auto *item = new RWPageItem(&page, true);
    scene.addItem(item);
    QSignalSpy scores(item, &RWPageItem::scoreChanged);
    RWRectItem *blank = item->fillBlankSections.first()->items.first();
    QVERIFY(!(blank->flags() & QGraphicsItem::ItemIsMovable));
    RWButtonItem *button = buttonOf(blank);
    QVERIFY(button);
    QCOMPARE(button->parentItem(), blank);
    // The button sits just left of its blank, at x equal to minus its width, and is centred on a
    // height of 140. For example, a 50-high button gets y = 45.
    QCOMPARE(button->pos(), QPointF(-button->sceneBoundingRect().width(), (140 - button->sceneBoundingRect().height()) / 2));

    // The first press marks the blank right and relays its full score of 3. The second press takes
    // it back to 0. Both signals carry ix 11 and type FillBlank.
    press(button);
    press(button);
    QCOMPARE(scores.count(), 2);
    QCOMPARE(scores.at(0), (QVariantList{11, QStringLiteral("0"), 3.0, QStringLiteral("FillBlank"), 0}));
    QCOMPARE(scores.at(1), (QVariantList{11, QStringLiteral("0"), 0.0, QStringLiteral("FillBlank"), 0}));

    // A press on the blank itself leaves it where it is.
    const QPointF before = blank->pos();
    press(blank);
    // The release completes a press-and-release pair; the unchanged position shows that blanks are
    // not movable.
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    scene.sendEvent(blank, &release);
    QCOMPARE(blank->pos(), before);
}

void TestPageItem::blankWithoutStandardAnswerGoesBackToWrong()
{
    // ix 11 now has no entry in the full-score table.
    installScoreTable(11);
    const PageLayout page = firstPage(bytes());
    QGraphicsScene scene;
    auto *item = new RWPageItem(&page, true);
    scene.addItem(item);
    QSignalSpy scores(item, &RWPageItem::scoreChanged);
    RWButtonItem *button = buttonOf(item->fillBlankSections.first()->items.first());
    // The hover image is set to the right mark first, so the checks below can see the press put it
    // back.
    button->setHoverImage(QImage(QStringLiteral(":/Resources/img/mark_right.png")));

    // With no full score, the press emits nothing, leaves the button unchecked and shows the wrong
    // mark for both images.
    press(button);
    QCOMPARE(scores.count(), 0);
    QVERIFY(!button->checked);
    QCOMPARE(button->image, RWButtonItem::wrongImage());
    QCOMPARE(button->hoverImage, RWButtonItem::wrongImage());
}

void TestPageItem::writtenAnswerBoxRelaysScores()
{
    const PageLayout page = firstPage(bytes());
    QGraphicsScene scene;
    auto *item = new RWPageItem(&page, true);
    scene.addItem(item);
    QSignalSpy scores(item, &RWPageItem::scoreChanged);
    RWSpinBoxItem *box = item->scoreBoxes.value(2);
    // The editor is created only on a press.
    press(box);
    QVERIFY(box->spinBox);
    QCOMPARE(box->maxScore, 10.0);
    // Selecting first makes the typed text replace the current value.
    box->spinBox->selectAll();
    QTest::keyClicks(box->spinBox, QStringLiteral("7.5"));
    // Enter commits the typed 7.5, which is below the full score of 10.
    QTest::keyClick(box->spinBox, Qt::Key_Enter);
    QCOMPARE(scores.count(), 1);
    QCOMPARE(scores.first(), (QVariantList{13, QStringLiteral("0"), 7.5, QStringLiteral("AnswerQuestion"), 0}));

    // The objective and fill-in boxes are not editable.
    press(item->scoreBoxes.value(0));
    QVERIFY(!item->scoreBoxes.value(0)->spinBox);
}

void TestPageItem::scaleIsAbsolute()
{
    const PageLayout page = firstPage(bytes());
    RWPageItem item(&page, true);
    const QList<QRectF> built = geometry(item);
    // The first outline at scale 1; the factors below are checked against this list.
    QCOMPARE(built.first(), QRectF(160, 440, 220, 168));

    // Setting the same factor twice halves the geometry once, so the factor is applied relative to
    // the built layout, not the current one.
    item.setScale(0.5f);
    item.setScale(0.5f);
    QCOMPARE(item.scale, 0.5f);
    QCOMPARE(geometry(item), halved(built));
    // Bubble 2 of row 1 sits 60 across and 18 down from the halved outline's corner at 80, 220.
    QCOMPARE(item.objectItems.first()->rows.at(1)->options.at(2)->sceneBoundingRect().topLeft(),
             QPointF(80 + 60, 220 + 18));
    // Boxes: the objective one above its section, the others at (y - 40) times the factor.
    QCOMPARE(item.scoreBoxes.value(0)->pos(), QPointF(40, 200 - 40));
    QCOMPARE(item.scoreBoxes.value(1)->pos(), QPointF(40, 340));
    QCOMPARE(item.scoreBoxes.value(2)->pos(), QPointF(40, 455));

    // After enlarging to 2, a call with 0.5 leaves the scale at 2 and the geometry doubled.
    RWPageItem enlarged(&page, true);
    enlarged.setScale(2.0f);
    const QList<QRectF> doubled = geometry(enlarged);
    QCOMPARE(halved(doubled), built);
    enlarged.setScale(0.5f);
    QCOMPARE(enlarged.scale, 2.0f);
    QCOMPARE(geometry(enlarged), doubled);
}

void TestPageItem::resetScoresEmitsNothing()
{
    // A default PageLayout builds no boxes, so resetScores has nothing to reset and emits nothing.
    const PageLayout empty;
    RWPageItem bare(&empty, true);
    QSignalSpy bareScores(&bare, &RWPageItem::scoreChanged);
    bare.resetScores();
    QCOMPARE(bareScores.count(), 0);

    const PageLayout page = firstPage(bytes());
    RWPageItem item(&page, true);
    QSignalSpy scores(&item, &RWPageItem::scoreChanged);
    // Resetting puts the box's text back to 0 without relaying a score.
    item.scoreBoxes.value(2)->setScore(6);
    item.resetScores();
    QCOMPARE(item.scoreBoxes.value(2)->scoreTextItem->toPlainText(), QStringLiteral("0"));
    QCOMPARE(scores.count(), 0);
}

void TestPageItem::outlinesLandOnTheBubbles_data()
{
    QTest::addColumn<QByteArray>("card");
    // Four layouts: the fixture with absolute positions, the relative types 2 and 4, and a card
    // with options running downwards in column groups.
    QTest::newRow("type 1") << bytes();
    QTest::newRow("type 2") << toBytes(relativeCard(2));
    QTest::newRow("type 4") << toBytes(relativeCard(4));
    QTest::newRow("column groups, options downwards")
        << TestFiles::fixture(QStringLiteral("answercard_vertical.json"));
}

void TestPageItem::outlinesLandOnTheBubbles()
{
    QFETCH(QByteArray, card);
    const PageLayout page = firstPage(card);
    RWPageItem item(&page, true);
    QVERIFY(!item.objectItems.isEmpty());

    // SheetImages lays out and renders the same card; its first page gives each question's printed
    // option rectangles.
    const SheetImages images(card);
    const veduzu::CardPage &engine = images.layout().pages.first();
    SheetSpec spec;
    for (const veduzu::ObjectiveQuestion &question : engine.questions)
        spec.mark(question.ix, question.ix % question.options.size());
    QTemporaryDir dir;
    const SheetImages::Sheet sheet = images.render(spec, dir.path(), QStringLiteral("stu"));
    const QImage front(sheet.paths.first());
    QVERIFY(!front.isNull());

    int checked = 0;
    for (const RWRectItem *outline : qAsConst(item.objectItems)) {
        for (const ChoiceItems *row : outline->rows) {
            // Matches the outline row with the rendered question that has the same ix.
            const auto read = std::find_if(engine.questions.cbegin(), engine.questions.cend(),
                                           [row](const veduzu::ObjectiveQuestion &q) { return q.ix == row->ix; });
            QVERIFY(read != engine.questions.cend());
            QCOMPARE(row->options.size(), read->options.size());
            for (int c = 0; c < row->options.size(); ++c) {
                const QRectF bubble = row->options.at(c)->sceneBoundingRect();
                const QRectF printed = read->options.at(c);
                // Each bubble's corner must be within one unit of the printed box in both axes.
                QVERIFY2(qAbs(bubble.x() - printed.x()) < 1 && qAbs(bubble.y() - printed.y()) < 1,
                         qPrintable(QStringLiteral("ix %1 option %2").arg(row->ix).arg(c)));
                // The bubble centre is mapped through toPixels into the rendered image. A marked
                // box must read darker than 100 and an empty one lighter than 150.
                const int grey = qGray(front.pixel(sheet.toPixels.map(bubble.center()).toPoint()));
                const bool marked = c == row->ix % row->options.size();
                QVERIFY2(marked ? grey < 100 : grey > 150,
                         qPrintable(QStringLiteral("ix %1 option %2 grey %3").arg(row->ix).arg(c).arg(grey)));
                ++checked;
            }
        }
    }
    int printedBoxes = 0;
    for (const veduzu::ObjectiveQuestion &question : engine.questions)
        printedBoxes += question.options.size();
    // The total compared must equal the number of printed option boxes.
    QCOMPARE(checked, printedBoxes);
}

void TestPageItem::pageFrameAnchors()
{
    RWPageRectItem frame;
    QCOMPARE(frame.anchors.size(), 4);
    // On a 1000 by 1400 page, the four 50 by 50 anchors sit 80 in from the left and top. The right
    // and bottom ones are at 1000 - 160 = 840 and 1400 - 160 = 1240.
    frame.setPageRect(QRectF(0, 0, 1000, 1400), {});
    const QList<QPointF> corners{{80, 80}, {840, 80}, {840, 1240}, {80, 1240}};
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(frame.anchors.at(k)->itemRect(), QRectF(corners.at(k), QSizeF(50, 50)));
        QCOMPARE(frame.anchors.at(k)->parentItem(), &frame);
        QVERIFY(frame.anchors.at(k)->flags() & QGraphicsItem::ItemIsMovable);
    }
    // An anchor the user moved keeps its place when the same page rectangle is set again.
    frame.anchors.at(2)->setPos(500, 600);
    frame.setPageRect(QRectF(0, 0, 1000, 1400), {});
    QCOMPARE(frame.anchors.at(2)->pos(), QPointF(500, 600));
    // A different page size lays the anchors out again, so anchor 2 goes to 1000 - 160 = 840 on
    // both axes and the move is lost.
    frame.setPageRect(QRectF(0, 0, 1000, 1000), {});
    QCOMPARE(frame.anchors.at(2)->pos(), QPointF(840, 840));
}

void TestPageItem::screenshots()
{
    // One screenshot of the absolute card and one of the type 2 card.
    const struct
    {
        QByteArray card;
        QString name;
    } shots[] = {{bytes(), QStringLiteral("pageitem.png")},
                 {toBytes(relativeCard(2)), QStringLiteral("pageitem_type2.png")}};
    for (const auto &shot : shots) {
        const PageLayout page = firstPage(shot.card);
        const SheetImages images(shot.card);
        SheetSpec spec;
        for (const veduzu::ObjectiveQuestion &question : images.layout().pages.first().questions)
            spec.mark(question.ix, question.ix % question.options.size());
        QTemporaryDir dir;
        const SheetImages::Sheet sheet = images.render(spec, dir.path(), QStringLiteral("stu"));

        QGraphicsScene scene;
        // The rendered sheet is the background, so the items are drawn over the printed page.
        scene.addPixmap(QPixmap(sheet.paths.first()));
        auto *item = new RWPageItem(&page, true);
        scene.addItem(item);
        item->setScale(1.0f);
        for (RWRectItem *outline : qAsConst(item->objectItems)) {
            for (int k = 0; k < outline->rows.size(); ++k) {
                const ChoiceItems *row = outline->rows.at(k);
                // Shows on each row the same option the render marked.
                outline->setChoiceAnswer(k, {row->ix % row->options.size()});
            }
        }
        RWButtonItem *right = buttonOf(item->fillBlankSections.first()->items.first());
        // One blank is shown as checked with the right mark, and the fill-in and written boxes
        // show scores of 3 and 7.5.
        right->setImage(QImage(QStringLiteral(":/Resources/img/mark_right.png")));
        right->setChecked(true);
        item->scoreBoxes.value(1)->setScore(3);
        item->scoreBoxes.value(2)->setScore(7.5);
        QGraphicsView view(&scene);
        // Viewed at 0.6 so the page fits the 780 by 1080 window.
        view.scale(0.6, 0.6);
        view.resize(780, 1080);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(DeskTest::screenshot(&view, QStringLiteral("widgets"), shot.name));
    }
}

DESK_TEST_MAIN(TestPageItem)
#include "tst_pageitem.moc"
