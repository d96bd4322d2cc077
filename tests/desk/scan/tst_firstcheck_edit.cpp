/*
 * Exercises area editing in the first check dialog: geometry rules (edge hit bands, clamped box
 * moves, section resizing, pan offsets) are checked as data tables against FirstCheckGeometry,
 * then mouse work is driven through a FirstCheckTest probe wrapped around a live JVFirstCheck.
 * Interactive tests start from showPage, which loads the fixture card over a blank 368 x 520 page
 * so one pixel is four card units. They then press, move and drag at label points that labelRect
 * computes from the probe's current scale and offsets. Moving a section by its corner depends on
 * the IsCtrObjMove scan setting, which init turns off and single tests turn on. Saving writes the
 * card file and posts to a server; the failed upload's message box is answered by a DeskModal
 * handler that cleanup removes.
 */
#include "CardFixture.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "FirstCheckGeometry.h"
#include "FirstCheckTest.h"
#include "GlobalData.h"
#include "RWZadeVudiConf.h"
#include "SheetImages.h"
#include "TestFiles.h"

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using namespace CardFixture;
namespace Geometry = FirstCheckGeometry;

Q_DECLARE_METATYPE(PositionInfo)
Q_DECLARE_METATYPE(Geometry::Edge)

namespace {

// Builds a card-space rectangle; the arguments run top, left, width, height, the same order text
// prints, not QRect's x, y order.
PositionInfo area(double top, double left, double width, double height)
{
    PositionInfo r;
    r.top = top;
    r.left = left;
    r.width = width;
    r.height = height;
    return r;
}

// Renders a rectangle as "top,left,width,height" so rows can compare positions as one string;
// QString::arg prints a whole double without decimals, so 20.0 appears as 20.
QString text(const PositionInfo &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.top).arg(r.left).arg(r.width).arg(r.height);
}

// Feeds the global configuration a small JSON document whose IsCtrObjMove value is the string
// "true" or "false", not a JSON boolean. With it on, dragging a section's top-left corner moves
// the section; with it off, as init leaves it, the same press only shows the move cursor.
void setObjectMove(bool on)
{
    GlobalData::g_pZadeVudiConf->setScanConfig(
        QStringLiteral("{\"data\":{\"IsCtrObjMove\":\"%1\"}}").arg(on ? "true" : "false").toUtf8());
}

} // namespace

// Area editing in the first check: picking corners and edges, moving boxes
// and sections, resizing sections and panning the zoomed page.
class TestFirstCheckEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void edgeTable_data();
    void edgeTable();
    void moveClampsToTheExtent_data();
    void moveClampsToTheExtent();
    void resizeTable_data();
    void resizeTable();
    void panTable_data();
    void panTable();

    void cornerPicks_data();
    void cornerPicks();
    void boxWinsOverASectionCorner();
    void objectiveSectionMovesOnlyByItsCorner();
    void sectionMoveKeepsItsInnerAreas();
    void withoutObjectMoveASectionCornerHoldsThePage();
    void draggedBoxStopsAtTheBorder();
    void panning();
    void savedCardHasOnlyTheMovedEntries();
    void screenshot();

private:
    // A page of 368 x 520 pixels: fitted at 1, a card unit a quarter pixel.
    void showPage();
    // Maps a card rectangle to label pixels with the full scale zoomParam * fitScale * zoom and
    // the current pan offsets, so points follow whatever zoom a test has set; after showPage the
    // scale is 0.25 * 1 * 1.
    QRect labelRect(const PositionInfo &r) const
    {
        return Geometry::labelRect(r, m_probe->zoomParam * m_probe->fitScale * m_probe->zoom, m_probe->offsetX,
                                   m_probe->offsetY);
    }
    // A reference into the probe's template, so edits a test makes are seen by the dialog's hit
    // tests and drawing without reloading.
    PageInfo &front() { return m_probe->page.pages[0]; }

    // The probe is built on a reference to this dialog, so the dialog must outlive m_probe.
    std::unique_ptr<JVFirstCheck> m_dialog;
    std::unique_ptr<FirstCheckTest> m_probe;
};

// Both settings live in global state that earlier tests change, so each test restores sheet type 1
// and object moves off before building a fresh dialog.
void TestFirstCheckEdit::init()
{
    GlobalData::g_iAnswerSheetType = 1;
    setObjectMove(false);
    m_dialog.reset(new JVFirstCheck);
    m_probe.reset(new FirstCheckTest(*m_dialog));
}

void TestFirstCheckEdit::cleanup()
{
    // Drops any modal handler a test installed, then destroys the probe before the dialog it
    // refers to.
    DeskModal::setHandler({});
    m_probe.reset();
    m_dialog.reset();
}

// A 368 x 520 image fits the label at scale 1; with zoomparam 0.25 a card unit is a quarter pixel,
// so a one-pixel drag is four units.
void TestFirstCheckEdit::showPage()
{
    QImage image(368, 520, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A failed QVERIFY here returns from showPage only; the failure is already recorded for the
    // calling test.
    QVERIFY(image.save(QStringLiteral("page.png")));
    QVERIFY(TestFiles::write(QStringLiteral("card.json"), bytes()));
    m_dialog->ReadTemplate(QStringLiteral("card.json"));
    ScanItemInfo item;
    item.imagePaths = QStringList{QStringLiteral("page.png")};
    item.answerInfo = QStringLiteral("{\"zoomparam\":0.25}");
    m_dialog->setScanItem(item);
    m_dialog->ShowImage();
    QCOMPARE(m_probe->fitScale, 1.0);
}

// Each row is a point and the edge edgeAt should report, -1 meaning none. The left edge answers
// for x 98 to 101 and y 103 to 137, leaving three pixels at each end to corner picks. The right
// edge answers for x 149 to 151, the top for y 99 to 101 between x 103 and 147, and the bottom for
// y 139 to 141.
void TestFirstCheckEdit::edgeTable_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("edge");
    // The rectangle (100, 100, 50 x 40): inner and outer limits across and
    // along each edge.
    const struct {
        const char *name;
        QPoint point;
        int edge;
    } rows[] = {
        {"left outer", {98, 120}, Geometry::Left},      {"left beyond", {97, 120}, -1},
        {"left inner", {101, 120}, Geometry::Left},     {"left inside", {102, 120}, -1},
        {"left along top", {100, 103}, Geometry::Left}, {"left above", {100, 102}, -1},
        {"left along bottom", {100, 137}, Geometry::Left}, {"left below", {100, 138}, -1},
        {"right inner", {149, 120}, Geometry::Right},   {"right inside", {148, 120}, -1},
        {"right outer", {151, 120}, Geometry::Right},   {"right beyond", {152, 120}, -1},
        {"top outer", {120, 99}, Geometry::Top},        {"top beyond", {120, 98}, -1},
        {"top inner", {120, 101}, Geometry::Top},       {"top inside", {120, 102}, -1},
        {"top along left", {103, 100}, Geometry::Top},  {"top corner", {102, 101}, -1},
        {"top along right", {147, 100}, Geometry::Top}, {"top past right", {148, 100}, -1},
        {"bottom inner", {120, 139}, Geometry::Bottom}, {"bottom inside", {120, 138}, -1},
        {"bottom outer", {120, 141}, Geometry::Bottom}, {"bottom beyond", {120, 142}, -1},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.point << row.edge;
}

void TestFirstCheckEdit::edgeTable()
{
    QFETCH(QPoint, point);
    QFETCH(int, edge);
    QCOMPARE(static_cast<int>(Geometry::edgeAt(QRect(100, 100, 50, 40), point)), edge);
}

// d is press minus current position, so the box moves against d by d / k card units and is then
// clamped inside the extent divided by k.
void TestFirstCheckEdit::moveClampsToTheExtent_data()
{
    QTest::addColumn<QPoint>("d");
    QTest::addColumn<QString>("moved");
    // A box 50 x 20 at (10, 10) on a 400 x 300 extent, k = 2.
    QTest::newRow("follows") << QPoint(-20, 10) << "5,20,50,20";
    // The previous row: d (-20, 10) at k 2 moves left 10 to 20 and top 10 to 5. Here, pushed
    // right, the box's left stops at 400 / 2 - 50 = 150.
    QTest::newRow("past the right border") << QPoint(-1000, 0) << "10,150,50,20";
    QTest::newRow("past the left border") << QPoint(1000, 0) << "10,0,50,20";
    // The top stops at 300 / 2 - 20 = 130, putting the bottom on the extent's 150.
    QTest::newRow("past the bottom") << QPoint(0, -1000) << "130,10,50,20";
    QTest::newRow("past the top") << QPoint(0, 1000) << "0,10,50,20";
}

void TestFirstCheckEdit::moveClampsToTheExtent()
{
    QFETCH(QPoint, d);
    QFETCH(QString, moved);
    PositionInfo box = area(10, 10, 50, 20);
    Geometry::moveBox(box, d, 2, QSizeF(400, 300));
    QCOMPARE(text(box), moved);
}

// Edges are ints: 0 top, 1 bottom, 2 left, 3 right. At k 1 a positive d.y raises the top or bottom
// and a positive d.x moves the left edge leftwards. A change that would leave a side under 3 units
// is refused whole.
void TestFirstCheckEdit::resizeTable_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<PositionInfo>("before");
    QTest::addColumn<QPoint>("d");
    QTest::addColumn<QString>("after");
    // k = 1 on a 400 x 400 extent.
    QTest::newRow("top up below 10 refused") << 0 << area(8, 50, 100, 50) << QPoint(0, 3) << "8,50,100,50";
    // A top at 10 may still rise: 10 - 3 = 7 with height 50 + 3 = 53, while the row above,
    // starting at 8, is left alone.
    QTest::newRow("top up from 10 may pass it") << 0 << area(10, 50, 100, 50) << QPoint(0, 3) << "7,50,100,53";
    QTest::newRow("top down") << 0 << area(50, 50, 100, 50) << QPoint(0, -5) << "55,50,100,45";
    // Height 5 - 3 = 2 would fall under 3, so the size is kept; the bottom rows show that 3 itself
    // is allowed.
    QTest::newRow("top down below height 3") << 0 << area(50, 50, 100, 5) << QPoint(0, -3) << "50,50,100,5";
    QTest::newRow("bottom up to height 3") << 1 << area(50, 50, 100, 5) << QPoint(0, 2) << "50,50,100,3";
    QTest::newRow("bottom up below height 3") << 1 << area(50, 50, 100, 4) << QPoint(0, 2) << "50,50,100,4";
    QTest::newRow("bottom down") << 1 << area(50, 50, 100, 50) << QPoint(0, -7) << "50,50,100,57";
    // The bottom would reach 300 + 80 + 25 = 405; it is clamped to 390, ten units inside the 400
    // extent, giving height 90.
    QTest::newRow("bottom past the border") << 1 << area(300, 50, 100, 80) << QPoint(0, -25) << "300,50,100,90";
    QTest::newRow("left to the left") << 2 << area(50, 50, 100, 50) << QPoint(5, 0) << "50,45,105,50";
    QTest::newRow("left past 10") << 2 << area(50, 12, 100, 50) << QPoint(5, 0) << "50,10,100,50";
    QTest::newRow("left to the right") << 2 << area(50, 50, 100, 50) << QPoint(-5, 0) << "50,55,95,50";
    QTest::newRow("left right below width 3") << 2 << area(50, 50, 5, 50) << QPoint(-3, 0) << "50,50,5,50";
    // The right side sits at 100 + 295 = 395, past 390, and the left edge does not move in either
    // direction.
    QTest::newRow("left near the right border")
        << 2 << area(50, 100, 295, 50) << QPoint(5, 0) << "50,100,295,50";
    QTest::newRow("left near the right border, rightwards")
        << 2 << area(50, 100, 295, 50) << QPoint(-5, 0) << "50,100,295,50";
    QTest::newRow("right to the right") << 3 << area(50, 50, 100, 50) << QPoint(-10, 0) << "50,50,110,50";
    QTest::newRow("right below width 3") << 3 << area(50, 50, 4, 50) << QPoint(2, 0) << "50,50,4,50";
    QTest::newRow("right past the border") << 3 << area(50, 50, 340, 50) << QPoint(-10, 0) << "50,50,340,50";
    // 330 + 15 would put the right side at 395; it is clamped to 390, width 340.
    QTest::newRow("right into the room") << 3 << area(50, 50, 330, 50) << QPoint(-15, 0) << "50,50,340,50";
}

void TestFirstCheckEdit::resizeTable()
{
    QFETCH(int, edge);
    QFETCH(PositionInfo, before);
    QFETCH(QPoint, d);
    QFETCH(QString, after);
    Geometry::resizeSection(before, static_cast<Geometry::Edge>(edge), d, 1, QSizeF(400, 400));
    QCOMPARE(text(before), after);
}

// The new offset is the press offset plus d, clamped between 0 and the extent less the label: 800
// - 368 = 432 across, 1000 - 520 = 480 down.
void TestFirstCheckEdit::panTable_data()
{
    QTest::addColumn<QPoint>("pressOffset");
    QTest::addColumn<QPoint>("d");
    QTest::addColumn<QPoint>("offset");
    // An 800 x 1000 extent in a 368 x 520 label.
    QTest::newRow("follows") << QPoint(0, 0) << QPoint(100, 50) << QPoint(100, 50);
    QTest::newRow("from the press offset") << QPoint(100, 100) << QPoint(-30, 20) << QPoint(70, 120);
    QTest::newRow("held at the far border") << QPoint(0, 0) << QPoint(1000, 1000) << QPoint(432, 480);
    // 20 - 50 would be -30, so both offsets hold at 0.
    QTest::newRow("held at 0") << QPoint(20, 20) << QPoint(-50, -50) << QPoint(0, 0);
}

void TestFirstCheckEdit::panTable()
{
    QFETCH(QPoint, pressOffset);
    QFETCH(QPoint, d);
    QFETCH(QPoint, offset);
    QCOMPARE(Geometry::pan(pressOffset, d, QSizeF(800, 1000), QSize(368, 520)), offset);
}

// Each box and corner is tried at six steps from the exact corner: one pixel diagonally in any
// direction picks it, two pixels sideways or down does not. Box indices follow the rects array in
// cornerPicks.
void TestFirstCheckEdit::cornerPicks_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("corner");
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<bool>("picked");
    const QList<QPair<QPoint, bool>> steps{{{1, 1}, true},   {{-1, -1}, true}, {{1, -1}, true},
                                           {{2, 0}, false},  {{-2, 0}, false}, {{0, 2}, false}};
    const char *const boxes[] = {"ticket", "absence", "barcode"};
    const char *const corners[] = {"top-left", "bottom-left", "top-right", "bottom-right"};
    for (int box = 0; box < 3; ++box) {
        for (int corner = 0; corner < 4; ++corner) {
            for (const auto &step : steps)
                QTest::addRow("%s %s %+d,%+d", boxes[box], corners[corner], step.first.x(), step.first.y())
                    << box << corner << step.first << step.second;
        }
        // Two pixels above the top-left corner: only the admission number reaches up.
        QTest::addRow("%s top-left 2 above", boxes[box]) << box << 0 << QPoint(0, -2) << (box == 0);
        // Three pixels above is out of reach for every box.
        QTest::addRow("%s top-left 3 above", boxes[box]) << box << 0 << QPoint(0, -3) << false;
    }
}

void TestFirstCheckEdit::cornerPicks()
{
    QFETCH(int, box);
    QFETCH(int, corner);
    QFETCH(QPoint, step);
    QFETCH(bool, picked);
    showPage();
    // Kept in the box column's order so one index selects the rectangle, the probe's corner test
    // and the expected picked id.
    const PositionInfo rects[] = {front().ticketNum, front().testmark, front().barCode};
    const QRect r = labelRect(rects[box]);
    // Listed top-left, bottom-left, top-right, bottom-right to match the corner column, built from
    // x + width, one more than QRect::right().
    const QPoint corners[] = {r.topLeft(), QPoint(r.x(), r.y() + r.height()), QPoint(r.x() + r.width(), r.y()),
                              QPoint(r.x() + r.width(), r.y() + r.height())};
    const QPoint at = corners[corner] + step;
    const bool tests[] = {m_probe->isTicketNumCorner(at), m_probe->isTestMarkCorner(at), m_probe->isBarCodeCorner(at)};
    QCOMPARE(tests[box], picked);

    m_probe->mouse(QEvent::MouseButtonPress, at);
    // A picked box is stored as a negative id, -1 - box: -1, -2 or -3 for the three boxes.
    QCOMPARE(m_probe->boxPicked && m_probe->pickedBox == -1 - box, picked);
    if (picked)
        QCOMPARE(m_probe->cursor(), Qt::SizeAllCursor);
}

void TestFirstCheckEdit::boxWinsOverASectionCorner()
{
    showPage();
    // Puts the fill-in section's top-left on the admission number's, so one point is both a
    // section corner and a box corner.
    front().sections[1].position.top = front().ticketNum.top;
    front().sections[1].position.left = front().ticketNum.left;
    const QPoint corner = labelRect(front().ticketNum).topLeft();
    QVERIFY(m_probe->isSectionCorner(corner));
    m_probe->mouse(QEvent::MouseButtonPress, corner);
    QVERIFY(m_probe->boxPicked);
    QCOMPARE(m_probe->pickedBox, -1);
}

// The objective section (index 0) offers no resize edges, whereas the fill-in section's left edge
// is found and reported as section 1, edge 2. With object moves on, the objective section still
// moves from its top-left corner.
void TestFirstCheckEdit::objectiveSectionMovesOnlyByItsCorner()
{
    showPage();
    const SectionInfo objective = front().sections.at(0);
    const QRect r = labelRect(objective.position);
    const QPoint leftEdge(r.x(), r.y() + r.height() / 2);
    QVERIFY(!m_probe->isSectionEdge(leftEdge));
    m_probe->mouse(QEvent::MouseButtonPress, leftEdge);
    QVERIFY(!m_probe->edgePicked);
    m_probe->mouse(QEvent::MouseButtonRelease, leftEdge);

    // The fill-in section below has its edges.
    const QRect fillIn = labelRect(front().sections.at(1).position);
    QVERIFY(m_probe->isSectionEdge(QPoint(fillIn.x(), fillIn.y() + fillIn.height() / 2)));
    QCOMPARE(m_probe->pickedSection, 1);
    QCOMPARE(m_probe->pickedEdge, 2);

    setObjectMove(true);
    // 8 by 4 pixels at four card units per pixel is 32 by 16 units, which the expected position
    // reflects.
    m_probe->drag(r.topLeft(), r.topLeft() + QPoint(8, 4));
    QCOMPARE(text(front().sections.at(0).position), text(area(416, 112, 1080, 250)));
}

// A section move changes only its position; its original position, score bars, topic frames and
// branch rectangles keep their values.
void TestFirstCheckEdit::sectionMoveKeepsItsInnerAreas()
{
    showPage();
    setObjectMove(true);
    const SectionInfo before = front().sections.at(2);
    const QRect r = labelRect(before.position);
    // -3 by 5 pixels becomes left - 12 and top + 20 in card units; the size stays 1080 x 780.
    m_probe->drag(r.topLeft(), r.topLeft() + QPoint(-3, 5));
    const SectionInfo &after = front().sections.at(2);
    QCOMPARE(text(after.position), text(area(before.position.top + 20, before.position.left - 12, 1080, 780)));
    QCOMPARE(text(after.origPosition), text(before.origPosition));
    QCOMPARE(text(after.scoreBars.at(0)), text(before.scoreBars.at(0)));
    QCOMPARE(text(after.topicFrames.at(0)), text(before.topicFrames.at(0)));
    QCOMPARE(text(after.branchRects.at(0)), text(before.branchRects.at(0)));
}

// With object moves off and zoom 2, so the page could pan, a press on a section corner shows the
// move cursor yet a 30-pixel move changes neither the section nor the pan offsets.
void TestFirstCheckEdit::withoutObjectMoveASectionCornerHoldsThePage()
{
    showPage();
    m_probe->zoom = 2;
    m_dialog->ShowImage();
    const PositionInfo before = front().sections.at(2).position;
    const QPoint corner = labelRect(before).topLeft();
    m_probe->mouse(QEvent::MouseButtonPress, corner);
    QCOMPARE(m_probe->cursor(), Qt::SizeAllCursor);
    m_probe->mouse(QEvent::MouseMove, corner + QPoint(-30, -30));
    QCOMPARE(text(front().sections.at(2).position), text(before));
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(0, 0));
}

void TestFirstCheckEdit::draggedBoxStopsAtTheBorder()
{
    showPage();
    const QPoint corner = labelRect(front().ticketNum).topLeft();
    m_probe->drag(corner, corner + QPoint(1000, 0));
    const PositionInfo &ticket = front().ticketNum;
    // Card units times 0.25 give pixels: the admission number's right side lands on the page's
    // 368-pixel width; dragged back left and down it stops at left 0 and on the 520-pixel bottom.
    QCOMPARE((ticket.left + ticket.width) * 0.25, 368.0);
    const QPoint moved = labelRect(ticket).topLeft();
    m_probe->drag(moved, moved + QPoint(-1000, 1000));
    QCOMPARE(ticket.left, 0.0);
    QCOMPARE((ticket.top + ticket.height) * 0.25, 520.0);
}

void TestFirstCheckEdit::panning()
{
    showPage();
    // With no pages no area can be hit, and at zoom 1 the page fills the label, so a drag pans
    // nothing and leaves the cursor as it was.
    m_probe->page.pages.clear();
    const Qt::CursorShape before = m_probe->cursor();
    m_probe->mouse(QEvent::MouseButtonPress, QPoint(300, 400));
    m_probe->mouse(QEvent::MouseMove, QPoint(250, 350));
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(0, 0));
    QCOMPARE(m_probe->cursor(), before);
    m_probe->mouse(QEvent::MouseButtonRelease, QPoint(250, 350));

    // At zoom 2 the page is 736 x 1040 in a 368 x 520 label, leaving 368 x 520 of pan room; (300,
    // 400) to (250, 380) gives press minus current, (50, 20).
    m_probe->zoom = 2;
    m_dialog->ShowImage();
    m_probe->mouse(QEvent::MouseButtonPress, QPoint(300, 400));
    QCOMPARE(m_probe->cursor(), Qt::ClosedHandCursor);
    m_probe->mouse(QEvent::MouseMove, QPoint(250, 380));
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(50, 20));
    QCOMPARE(m_probe->cursor(), Qt::ClosedHandCursor);
    m_probe->mouse(QEvent::MouseButtonRelease, QPoint(250, 380));
    QCOMPARE(m_probe->cursor(), Qt::CrossCursor);

    // The next drag starts from the offsets at the release.
    m_probe->mouse(QEvent::MouseButtonPress, QPoint(100, 100));
    m_probe->mouse(QEvent::MouseMove, QPoint(90, 95));
    // From the kept (50, 20), press (100, 100) to (90, 95) adds (10, 5).
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(60, 25));
    m_probe->mouse(QEvent::MouseMove, QPoint(-2000, -2000));
    // Far moves clamp to the 368 x 520 room one way and to 0 the other.
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(368, 520));
    m_probe->mouse(QEvent::MouseMove, QPoint(2000, 2000));
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(0, 0));
    m_probe->mouse(QEvent::MouseButtonRelease, QPoint(2000, 2000));
}

// The written card must differ from the fixture only in the moved values: 3 pixels down is 12
// units on the section and its first branch, 4 pixels right is 16 units on the admission number.
void TestFirstCheckEdit::savedCardHasOnlyTheMovedEntries()
{
    showPage();
    setObjectMove(true);
    const QRect essay = labelRect(front().sections.at(2).position);
    m_probe->drag(essay.topLeft(), essay.topLeft() + QPoint(0, 3));
    const QRect ticket = labelRect(front().ticketNum);
    m_probe->drag(ticket.topLeft(), ticket.topLeft() + QPoint(4, 0));

    QJsonObject expected = card();
    expected = setAt(expected, sectionPath(0, 2) << "contents" << "position" << "top", 882);
    expected = setAt(expected, sectionPath(0, 2) << "contents" << "branch" << 0 << "position" << "top", 882);
    expected = setAt(expected, pagePath(0) << "ticketNum" << "position" << "left", 96);

    // QSignalSpy needs QNetworkReply * registered to record the finished signal's argument.
    qRegisterMetaType<QNetworkReply *>();
    QSignalSpy replies(m_probe->network(), &QNetworkAccessManager::finished);
    QStringList boxes;
    // Records each message box the dialog raises and closes it with Ok so the save does not block;
    // other dialogs get an empty answer.
    DeskModal::setHandler([&boxes](const DeskModal::Request &request) {
        if (auto *box = qobject_cast<QMessageBox *>(request.dialog)) {
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        }
        return QString();
    });
    GlobalData::setBaseUrl(QStringLiteral("http://127.0.0.1:1/"));
    m_dialog->SavePosition(QStringLiteral("card.json"));
    // The card file is checked as soon as SavePosition returns; the reply is awaited below with
    // QTRY_COMPARE, which spins the event loop.
    QCOMPARE(QJsonDocument::fromJson(TestFiles::read(QStringLiteral("card.json"))).object(), expected);
    // Nobody listens there: the operator hears of it.
    QTRY_COMPARE(replies.count(), 1);
    QCOMPARE(boxes.size(), 1);
}

// Renders a synthetic answer sheet, shows it at 1080 x 710 and saves a screenshot after dragging
// the fill-in section 15 by 12 pixels and the admission number 20 by 10.
void TestFirstCheckEdit::screenshot()
{
    SheetImages images;
    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("20260001");
    const SheetImages::Sheet rendered = images.render(spec, QDir::currentPath(), QStringLiteral("stu1"));
    QVERIFY(!rendered.paths.isEmpty());
    QVERIFY(TestFiles::write(QStringLiteral("card.json"), bytes()));
    m_dialog->ReadTemplate(QStringLiteral("card.json"));
    ScanItemInfo item;
    item.imagePaths = rendered.paths;
    // zoomparam is the rendering transform's horizontal scale, card units to image pixels, so the
    // card lines up with the rendered page.
    item.answerInfo = QStringLiteral("{\"zoomparam\":%1}").arg(rendered.toPixels.m11());
    m_dialog->setScanItem(item);
    m_dialog->resize(1080, 710);
    m_dialog->show();
    m_dialog->ShowImage();
    setObjectMove(true);
    const QRect section = labelRect(front().sections.at(1).position);
    m_probe->drag(section.topLeft(), section.topLeft() + QPoint(15, 12));
    const QRect ticket = labelRect(front().ticketNum);
    m_probe->drag(ticket.topLeft(), ticket.topLeft() + QPoint(20, 10));
    QVERIFY(DeskTest::screenshot(m_dialog.get(), QStringLiteral("scan"), QStringLiteral("firstcheck_dragged.png")));
    m_dialog->hide();
}

DESK_TEST_MAIN(TestFirstCheckEdit)
#include "tst_firstcheck_edit.moc"
