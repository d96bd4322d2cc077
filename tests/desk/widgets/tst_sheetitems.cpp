/*
 * Tests the single items laid over a scanned page. RWRectItem outlines lay out ChoiceItems bubble
 * rows through setChoices, after setIxList has given one ix per row. Clicks turn into a bit mask
 * in val and an answer text. RWPageRectItem keeps its anchors inside the frame. RWSpinBoxItem
 * checks a typed score against the full score found in subjectInfo().scoreUtil, commits it on
 * Enter and otherwise shows a warning. RWButtonItem toggles between right and wrong images.
 */
#include "ChoiceItems.h"
#include "DeskTest.h"
#include "RWButtonItem.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "RWSpinBoxItem.h"
#include "RWSubjectInfo.h"
#include "RWToolTip.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Unlike a plain scene press, this also sets the item-local position and can use another button,
// which the button test needs for its right-button case.
void press(QGraphicsItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setButton(button);
    event.setButtons(button);
    event.setScenePos(item->sceneBoundingRect().center());
    event.setPos(item->boundingRect().center());
    item->scene()->sendEvent(item, &event);
}

// A full-score table with one entry, so no request is ever made.
void installFullScore(int ix, double full)
{
    // arg(full) writes 10.0 as 10, so the table holds a plain number.
    const QByteArray reply = QStringLiteral(R"({"code":0,"data":[{"ix":%1,"blockIndex":0,"score":%2}]})")
                                 .arg(ix)
                                 .arg(full)
                                 .toUtf8();
    QVERIFY(subjectInfo().scoreUtil.setRightAnswer(reply));
}

// ix values start at 7, so ixes(5) gives 7 to 11.
QVector<int> ixes(int n)
{
    QVector<int> list;
    for (int i = 0; i < n; ++i)
        list << 7 + i;
    return list;
}

// The warning the box shows for a rejected entry, with the full score filling the range; full 10
// gives [0，10].
QString warningFor(double full)
{
    return QStringLiteral("请输入分值区间为[0，%1]且区间最小单元为0.5分的分值").arg(full);
}

} // namespace

// The items laid over a scanned page: outlines with their bubble rows, the
// score box and the right/wrong button, the page frame's anchors.
class TestSheetItems : public QObject
{
    Q_OBJECT
private slots:
    void choicesLayTheGrid_data();
    void choicesLayTheGrid();
    void relayingKeepsTheRows();
    void bubblesReportTheAnswer();
    void shownAnswersEmitNothing();
    void unmarkingOneKeepsTen();
    void anchorsStayInsideTheFrame_data();
    void anchorsStayInsideTheFrame();
    void scoreIsCommittedWhenTyped_data();
    void scoreIsCommittedWhenTyped();
    void warningClearsAfterTwoSeconds();
    void unknownItemOpensNoEditor();
    void scoreTexts_data();
    void scoreTexts();
    void buttonTogglesAndSwapsImages();
};

void TestSheetItems::choicesLayTheGrid_data()
{
    QTest::addColumn<QRectF>("firstOption");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<double>("rowOffset");
    QTest::addColumn<double>("colOffset");
    QTest::addColumn<int>("ixCount");
    QTest::addColumn<bool>("laid");
    // Each option is 20 by 10. In the first row the options step 25 across and 30 down.
    const QRectF first(100, 200, 20, 10);
    QTest::newRow("five rows of four") << first << 5 << 4 << 30.0 << 25.0 << 5 << true;
    // Zero rows or columns, a negative offset, or fewer ix values than rows all make setChoices
    // refuse.
    QTest::newRow("no rows") << first << 0 << 4 << 30.0 << 25.0 << 5 << false;
    QTest::newRow("no columns") << first << 5 << 0 << 30.0 << 25.0 << 5 << false;
    QTest::newRow("negative row offset") << first << 5 << 4 << -30.0 << 25.0 << 5 << false;
    QTest::newRow("negative column offset") << first << 5 << 4 << 30.0 << -25.0 << 5 << false;
    QTest::newRow("three ix for five rows") << first << 5 << 4 << 30.0 << 25.0 << 3 << false;
}

void TestSheetItems::choicesLayTheGrid()
{
    QFETCH(QRectF, firstOption);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(double, rowOffset);
    QFETCH(double, colOffset);
    QFETCH(int, ixCount);
    QFETCH(bool, laid);
    RWRectItem outline(QRectF(10, 10, 300, 400));
    outline.setIxList(ixes(ixCount));
    // Only the short-ixList row prints the warning; rows with no rows never reach that check.
    if (ixCount < rows && rows > 0)
        QTest::ignoreMessage(QtWarningMsg, "RWRectItem::setChoices: 5 rows but 3 ixList entries");

    QCOMPARE(outline.setChoices(firstOption, rows, cols, rowOffset, colOffset), laid);
    if (!laid) {
        // A refused layout leaves the outline's rectangle, rows and option frame as they were.
        QCOMPARE(outline.itemRect(), QRectF(10, 10, 300, 400));
        QVERIFY(outline.rows.isEmpty());
        QVERIFY(!outline.optionFrame());
        return;
    }
    // The corner is the outline's 10, 10 plus the first option's 100, 200. The width is 3 × 25 +
    // 20 = 95 and the height 4 × 30 + 10 = 130.
    QCOMPARE(outline.itemRect(), QRectF(110, 210, 95, 130));
    QCOMPARE(outline.rows.size(), 5);
    // Row 4 takes the fifth ix, 11.
    QCOMPARE(outline.rows.at(4)->ix, 11);
    const RWRectItem *bubble = outline.rows.at(2)->options.at(3);
    // Row 2, option 3 sits 3 × 25 = 75 across and 2 × 30 = 60 down.
    QCOMPARE(outline.mapFromItem(bubble, QPointF(0, 0)), QPointF(75, 60));
    QCOMPARE(bubble->boundingRect(), QRectF(0, 0, 20, 10));
    // The option frame is one option's size and starts hidden.
    QCOMPARE(outline.optionFrame()->rect(), QRectF(0, 0, 20, 10));
    QVERIFY(!outline.optionFrame()->isVisible());
}

void TestSheetItems::relayingKeepsTheRows()
{
    RWRectItem outline(QRectF(0, 0, 10, 10));
    outline.setIxList(ixes(5));
    QVERIFY(outline.setChoices(QRectF(100, 200, 20, 10), 5, 4, 30, 25));
    // The row pointers are kept to show that a second layout with the same row count reuses them.
    const QVector<ChoiceItems *> first = outline.rows;
    QVERIFY(outline.setChoices(QRectF(0, 0, 10, 5), 5, 4, 15, 12.5));
    QCOMPARE(outline.rows, first);
    // The first option at 0, 0 keeps the corner at 100, 200. The size is 3 × 12.5 + 10 = 47.5 by 4
    // × 15 + 5 = 65.
    QCOMPARE(outline.itemRect(), QRectF(100, 200, 47.5, 65));
    QCOMPARE(outline.mapFromItem(outline.rows.at(2)->options.at(3), QPointF(0, 0)), QPointF(37.5, 30));
    // Fewer rows drops the extra ones.
    QVERIFY(outline.setChoices(QRectF(0, 0, 10, 5), 2, 4, 15, 12.5));
    QCOMPARE(outline.rows.size(), 2);
}

void TestSheetItems::bubblesReportTheAnswer()
{
    QGraphicsScene scene;
    auto *outline = new RWRectItem(QRectF(0, 0, 10, 10));
    scene.addItem(outline);
    outline->sectionIndex = 3;
    outline->setIxList({7});
    QVERIFY(outline->setChoices(QRectF(0, 0, 20, 10), 1, 4, 30, 25));
    ChoiceItems *row = outline->rows.first();
    QSignalSpy changed(row, &ChoiceItems::answerChanged);

    struct Step
    {
        int click;
        int val;
        QString text;
    };
    // val has bit i set when option i is marked. The text lists marked options in click order:
    // clicking 2 then 0 gives val 5 and text 20.
    const Step steps[] = {
        {2, 4, QStringLiteral("2")},
        {0, 5, QStringLiteral("20")},
        {2, 1, QStringLiteral("0")},
        {0, 0, QString()},
    };
    for (const Step &step : steps) {
        press(row->options.at(step.click));
        QCOMPARE(changed.count(), 1);
        // answerChanged carries the row's ix, the new mask and the outline's sectionIndex.
        QCOMPARE(changed.takeFirst(), (QVariantList{7, step.val, 3}));
        QCOMPARE(row->val, step.val);
        QCOMPARE(row->answerText, step.text);
        for (int i = 0; i < 4; ++i) {
            const RWRectItem *bubble = row->options.at(i);
            QCOMPARE(bubble->checked, bool(step.val & (1 << i)));
            // When nothing is marked, every bubble gets the empty colour at width 1.
            if (step.val == 0)
                QCOMPARE(bubble->pen(), QPen(QBrush(row->emptyPen.color()), 1, Qt::SolidLine, Qt::SquareCap,
                                             Qt::BevelJoin));
            else if (!bubble->checked)
                QCOMPARE(bubble->pen(), row->uncheckedPen);
            else
                QCOMPARE(bubble->pen(), step.text.size() > 1 ? row->multiCheckedPen : row->checkedPen);
        }
    }
    QCOMPARE(row->checkedPen.color(), QColor(26, 158, 255, 255));
    QCOMPARE(row->checkedPen.width(), 2);
}

void TestSheetItems::shownAnswersEmitNothing()
{
    RWRectItem outline(QRectF(0, 0, 10, 10));
    outline.setIxList({7, 8});
    QVERIFY(outline.setChoices(QRectF(0, 0, 20, 10), 2, 4, 30, 25));
    ChoiceItems *row = outline.rows.first();
    QSignalSpy changed(row, &ChoiceItems::answerChanged);

    // Option 9 does not exist on a four-option row and is ignored. Options 0 and 3 give val 9 and
    // the text 03.
    QVERIFY(outline.setChoiceAnswer(0, {3, 0, 9}));
    QCOMPARE(row->val, 9);
    QCOMPARE(row->answerText, QStringLiteral("03"));
    QVERIFY(row->options.at(0)->checked && row->options.at(3)->checked);
    QCOMPARE(row->options.at(0)->pen(), row->multiCheckedPen);

    // Row indexes outside 0 to 1 are refused and change nothing.
    QVERIFY(!outline.setChoiceAnswer(-1, {1}));
    QVERIFY(!outline.setChoiceAnswer(2, {1}));
    QCOMPARE(row->val, 9);
    QCOMPARE(outline.rows.at(1)->val, 0);

    // An empty list clears the row; the bubbles get the empty colour at width 2.
    QVERIFY(outline.setChoiceAnswer(0, {}));
    QCOMPARE(row->val, 0);
    QCOMPARE(row->answerText, QString());
    for (const RWRectItem *bubble : qAsConst(row->options)) {
        QVERIFY(!bubble->checked);
        QCOMPARE(bubble->pen().color(), row->emptyPen.color());
        QCOMPARE(bubble->pen().width(), 2);
    }
    // Answers set from code never emit answerChanged.
    QCOMPARE(changed.count(), 0);
}

void TestSheetItems::unmarkingOneKeepsTen()
{
    QGraphicsScene scene;
    auto *outline = new RWRectItem(QRectF(0, 0, 10, 10));
    scene.addItem(outline);
    outline->setIxList({7});
    // Twelve options, so option 10 exists.
    QVERIFY(outline->setChoices(QRectF(0, 0, 20, 10), 1, 12, 30, 25));
    ChoiceItems *row = outline->rows.first();
    press(row->options.at(10));
    // Marking 10 then 1 gives the text 101. Unmarking 1 must remove only that entry and leave 10,
    // not cut a 1 out of 10.
    press(row->options.at(1));
    QCOMPARE(row->answerText, QStringLiteral("101"));
    press(row->options.at(1));
    QCOMPARE(row->answerText, QStringLiteral("10"));
    // Only bit 10 remains, which is 1024, and the lone mark uses the single-check pen.
    QCOMPARE(row->val, 1 << 10);
    QCOMPARE(row->options.at(10)->pen(), row->checkedPen);
}

void TestSheetItems::anchorsStayInsideTheFrame_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QPointF>("afterMove");
    QTest::addColumn<bool>("rightEdgeInside");
    // The view shows the scene at half size: 50 pixels drag 100 units.
    QTest::newRow("past the left edge") << 0 << QPoint(-50, 0) << QPointF(-20, 80) << false;
    QTest::newRow("past the right edge") << 1 << QPoint(150, 0) << QPointF(1140, 80) << true;
}

void TestSheetItems::anchorsStayInsideTheFrame()
{
    QFETCH(int, anchor);
    QFETCH(QPoint, drag);
    QFETCH(QPointF, afterMove);
    QFETCH(bool, rightEdgeInside);
    // The scene extends past the frame, so the drag stays inside the scene.
    QGraphicsScene scene(-200, -200, 1600, 1800);
    auto *frame = new RWPageRectItem;
    scene.addItem(frame);
    frame->setPageRect(QRectF(0, 0, 1000, 1400), {});
    QGraphicsView view(&scene);
    view.scale(0.5, 0.5);
    view.resize(700, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    RWRectItem *item = frame->anchors.at(anchor);
    const QPoint start = view.mapFromScene(item->sceneBoundingRect().center());
    QWidget *viewport = view.viewport();
    // The scene finds the item under the global position, so it is given.
    const auto send = [viewport](QEvent::Type type, const QPoint &at, Qt::MouseButton button,
                                 Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + drag, Qt::NoButton, Qt::LeftButton);
    // The first move past the edge is still applied.
    QCOMPARE(item->pos(), afterMove);
    // Once outside, further moves are dropped.
    send(QEvent::MouseMove, start + drag * 2, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(item->pos(), afterMove);
    send(QEvent::MouseButtonRelease, start + drag * 2, Qt::LeftButton, Qt::NoButton);

    // After release, the anchor is put back inside. The right one ends with its right edge one
    // unit inside the frame; the left one ends at x 1.
    if (rightEdgeInside) {
        QCOMPARE(item->x() + item->itemWidth, frame->boundingRect().right() - 1);
        QCOMPARE(item->y(), 80.0);
    } else {
        QCOMPARE(item->pos(), QPointF(1, 80));
    }
}

void TestSheetItems::scoreIsCommittedWhenTyped_data()
{
    QTest::addColumn<double>("full");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariantList>("emitted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("editor");
    QTest::addColumn<bool>("warned");
    // The box holds 4 before each entry.
    QTest::newRow("full score") << 10.0 << "10" << QVariantList{10.0} << "10" << 10.0 << false;
    // 10.5 and 11 are rejected: nothing is emitted, the box keeps 4 and the warning is set.
    QTest::newRow("above the full score") << 10.0 << "10.5" << QVariantList{} << "4" << 4.0 << true;
    // 2.3 is off the half-point grid, so 2 is committed and the warning is still set.
    QTest::newRow("off the half grid") << 10.0 << "2.3" << QVariantList{2.0} << "2" << 2.0 << true;
    QTest::newRow("a half") << 10.0 << "2.5" << QVariantList{2.5} << "2.5" << 2.5 << false;
    // Re-entering the stored 4 emits nothing.
    QTest::newRow("the stored score") << 10.0 << "4" << QVariantList{} << "4" << 4.0 << false;
    QTest::newRow("eleven of ten") << 10.0 << "11" << QVariantList{} << "4" << 4.0 << true;
    QTest::newRow("twelve of twelve") << 12.0 << "12" << QVariantList{12.0} << "12" << 12.0 << false;
}

void TestSheetItems::scoreIsCommittedWhenTyped()
{
    QFETCH(double, full);
    QFETCH(QString, typed);
    QFETCH(QVariantList, emitted);
    QFETCH(QString, shown);
    QFETCH(double, editor);
    QFETCH(bool, warned);
    installFullScore(13, full);
    QGraphicsScene scene;
    auto *box = new RWSpinBoxItem;
    scene.addItem(box);
    box->setSize(120, 40);
    box->ix = 13;
    box->setScore(4);
    QSignalSpy clicked(box, &RWSpinBoxItem::clicked);
    QSignalSpy changed(box, &RWSpinBoxItem::valueChanged);

    press(box);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(box->spinBox && box->proxy && box->proxy->isVisible());
    QCOMPARE(box->spinBox->objectName(), QStringLiteral("spinBox"));
    QCOMPARE(box->maxScore, full);
    // The editor accepts one beyond each end, so 11 can be typed when the full score is 10.
    QCOMPARE(box->spinBox->maximum(), full + 1);
    QCOMPARE(box->spinBox->minimum(), -1.0);
    QCOMPARE(box->spinBox->value(), 4.0);

    box->spinBox->selectAll();
    QTest::keyClicks(box->spinBox, typed);
    // Typing alone commits nothing; only Enter does.
    QCOMPARE(changed.count(), 0);
    QTest::keyClick(box->spinBox, Qt::Key_Enter);

    QVariantList values;
    for (const QList<QVariant> &args : qAsConst(changed)) {
        // Each valueChanged carries ix 13, block 0 as text, and the score at index 3.
        QCOMPARE(args.at(0).toInt(), 13);
        QCOMPARE(args.at(1).toString(), QStringLiteral("0"));
        values << args.at(3);
    }
    QCOMPARE(values, emitted);
    QCOMPARE(box->scoreTextItem->toPlainText(), shown);
    QCOMPARE(box->spinBox->value(), editor);
    // tipText holds the warning only for rejected or corrected entries.
    QCOMPARE(box->tipText, warned ? warningFor(full) : QString());
}

void TestSheetItems::warningClearsAfterTwoSeconds()
{
    installFullScore(13, 10);
    QGraphicsScene scene;
    auto *box = new RWSpinBoxItem;
    scene.addItem(box);
    box->setSize(120, 40);
    box->ix = 13;
    press(box);
    QElapsedTimer clock;
    clock.start();
    box->spinBox->selectAll();
    QTest::keyClicks(box->spinBox, QStringLiteral("10.5"));
    // Return commits like Enter.
    QTest::keyClick(box->spinBox, Qt::Key_Return);
    QCOMPARE(box->tipText, warningFor(10));
    // The warning clears by itself within four seconds, but not before about 1.9 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(box->tipText.isEmpty(), 4000);
    QVERIFY(clock.elapsed() >= 1900);
}

void TestSheetItems::unknownItemOpensNoEditor()
{
    installFullScore(13, 10);
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    view.resize(400, 300);
    view.show();
    auto *box = new RWSpinBoxItem;
    scene.addItem(box);
    box->setSize(120, 40);
    // ix 99 has no entry in the table, so no full score is known.
    box->ix = 99;
    QSignalSpy clicked(box, &RWSpinBoxItem::clicked);
    QSignalSpy changed(box, &RWSpinBoxItem::valueChanged);

    press(box);
    QVERIFY(!box->spinBox && !box->proxy);
    // The tip is found as a child of the view, which is why this test shows one.
    auto *tip = view.findChild<RWToolTip *>();
    QVERIFY(tip);
    QVERIFY(tip->isVisible());
    // The tip says the question's full score could not be obtained, so no score can be given.
    QCOMPARE(tip->text(), QStringLiteral("未获取到该题满分，无法给分"));
    QCOMPARE(clicked.count() + changed.count(), 0);

    // setScore still works without a full score.
    box->setScore(3);
    QCOMPARE(box->scoreTextItem->toPlainText(), QStringLiteral("3"));
    RWToolTip::hideText();
}

void TestSheetItems::scoreTexts_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("add");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << 0.0 << false << 3.0 << "3";
    QTest::newRow("half") << 0.0 << false << 2.5 << "2.5";
    // Negative scores show as 0, whether set directly or reached by adding -5 to 3.
    QTest::newRow("negative") << 0.0 << false << -4.0 << "0";
    QTest::newRow("added below zero") << 3.0 << true << -5.0 << "0";
    QTest::newRow("added half") << 0.0 << true << 1.5 << "1.5";
}

void TestSheetItems::scoreTexts()
{
    QFETCH(double, start);
    QFETCH(bool, add);
    QFETCH(double, value);
    RWSpinBoxItem box;
    box.setSize(120, 40);
    box.setScore(start);
    QSignalSpy changed(&box, &RWSpinBoxItem::valueChanged);
    if (add)
        box.addScore(value);
    else
        box.setScore(value);
    QTEST(box.scoreTextItem->toPlainText(), "shown");
    // The stored score is clamped too, not just its text.
    QVERIFY(box.score >= 0);
    QCOMPARE(changed.count(), 0);
    // The label sits on the first quarter, the score on the third.
    QVERIFY(qAbs(box.scoreTextItem->pos().x() + box.scoreTextItem->boundingRect().width() / 2 - 90) <= 1);
    QVERIFY(qAbs(box.labelItem->pos().x() + box.labelItem->boundingRect().width() / 2 - 30) <= 1);
}

void TestSheetItems::buttonTogglesAndSwapsImages()
{
    QGraphicsScene scene;
    auto *button = new RWButtonItem;
    scene.addItem(button);
    button->ix = 11;
    button->blockIndex = QStringLiteral("2");
    const QImage wrong = RWButtonItem::wrongImage();
    QCOMPARE(button->image, wrong);
    QCOMPARE(button->hoverImage, wrong);
    // Before any image is set, the button is the wrong mark's width and 50 high.
    QCOMPARE(button->boundingRect(), QRectF(-0.5, -0.5, wrong.width(), 50));

    // setChecked alone swaps no images.
    button->setChecked(true);
    QVERIFY(button->checked);
    QCOMPARE(button->image, wrong);
    button->setChecked(false);

    const QImage right(QStringLiteral(":/Resources/img/mark_right.png"));
    // A set image is scaled to a height of 50.
    button->setImage(right);
    QCOMPARE(button->image.height(), 50);
    QVERIFY(button->image != wrong);
    const QImage shownRight = button->image;
    QSignalSpy clicked(button, &RWButtonItem::clicked);

    // A right-button press is ignored.
    press(button, Qt::RightButton);
    QCOMPARE(clicked.count(), 0);
    // A left press checks the button and emits true with ix 11, block 2 and 0. It shows the wrong
    // image and hovers with the right one; the second press reverses all of this.
    press(button);
    QCOMPARE(clicked.takeFirst(), (QVariantList{true, 11, QStringLiteral("2"), 0}));
    QCOMPARE(button->image, wrong);
    QCOMPARE(button->hoverImage, shownRight);
    press(button);
    QCOMPARE(clicked.takeFirst(), (QVariantList{false, 11, QStringLiteral("2"), 0}));
    QCOMPARE(button->image, shownRight);
    QCOMPARE(button->hoverImage, wrong);
    QVERIFY(!button->checked);

    // Hover images are scaled to a height of 55.
    button->setHoverImage(right);
    QCOMPARE(button->hoverImage.height(), 55);
}

DESK_TEST_MAIN(TestSheetItems)
#include "tst_sheetitems.moc"
