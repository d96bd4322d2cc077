/*
 * Drives an RWGraphicsView through mouse, wheel and key events sent to its viewport, then checks
 * the scale, the scroll and the item positions that result. Each test builds a shown 600 x 400
 * view and loads a plain white image whose size sets the fit scale. It then registers four
 * stack-held CustomItem frames with setAnchorItems, or adds heap items such as RWPageRectItem and
 * RWSpinBoxItem through addItem. The helpers at the top build the events and images, and the
 * Frames fixture owns the four frames and takes them out of the scene when it is destroyed.
 */
#include "CustomItem.h"
#include "DeskTest.h"
#include "RWGraphicsScene.h"
#include "RWGraphicsView.h"
#include "RWPageItem.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "RWSpinBoxItem.h"
#include "RWSubjectInfo.h"
#include "SheetConf.h"
#include "SheetImages.h"
#include "TestFiles.h"

#include <QGraphicsProxyWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>

namespace {

QImage picture(int w, int h)
{
    // Only the size of this blank page matters to the fit and zoom tests; thinLinesSurviveTheFit
    // draws its lines on it.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A 600 x 400 view, shown.
struct ShownView
{
    ShownView()
    {
        // A fixed 600 x 400 makes the fit predictable: a 1200 x 1600 image fits at 0.25, the
        // smaller of 600/1200 and 400/1600.
        view.setFixedSize(600, 400);
        view.show();
        // The view must be exposed before events and viewport grabs act on real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    RWGraphicsView view;
};

// Mouse events reach the viewport with their global position, which the
// scene uses to find the item under the pointer.
void mouse(RWGraphicsView &view, QEvent::Type type, const QPoint &at, Qt::MouseButton button,
           Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *viewport = view.viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(viewport, &event);
}

void wheel(RWGraphicsView &view, const QPoint &at, int delta)
{
    QWidget *viewport = view.viewport();
    // angleDelta carries the wheel step: 120 is one notch up and -120 one notch down, and the
    // pixel delta stays empty.
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

double scaleOf(const RWGraphicsView &view)
{
    // m11 is the horizontal scale; zoomStaysBetweenFitAndPixels also checks that m22 equals it, so
    // one number stands for the zoom.
    return view.transform().m11();
}

struct Frames
{
    Frames()
        : topLeft(QRect(0, 0, 80, 80))
        , topRight(QRect(0, 0, 80, 80))
        , bottomLeft(QRect(0, 0, 80, 80))
        , bottomRight(QRect(0, 0, 80, 80))
    {
    }
    // The order top-left, top-right, bottom-left, bottom-right is the order positions() reports,
    // the order place() reads and the order the data rows list.
    QList<CustomItem *> all() { return {&topLeft, &topRight, &bottomLeft, &bottomRight}; }
    QList<QPointF> positions() const
    {
        return {topLeft.pos(), topRight.pos(), bottomLeft.pos(), bottomRight.pos()};
    }
    void place(const QList<QPointF> &at)
    {
        // at must hold at least four points, in the order of all().
        for (int k = 0; k < 4; ++k)
            all().at(k)->setPos(at.at(k));
    }
    // The frames leave the scene before they go.
    ~Frames()
    {
        for (CustomItem *frame : all()) {
            // Frames that setPixmap has already dropped have no scene and are skipped.
            if (frame->scene())
                frame->scene()->removeItem(frame);
        }
    }
    CustomItem topLeft;
    CustomItem topRight;
    CustomItem bottomLeft;
    CustomItem bottomRight;
};

} // namespace

// QTest columns need a registered metatype, so QList<QPointF> is declared for the spacingRules
// data.
Q_DECLARE_METATYPE(QList<QPointF>)

// The sheet view: fit and zoom limits, wheel and arrow keys, the anchor
// frames' position check and default places, the frames' own mouse rules,
// and the scene's reports of what the pointer is on.
class TestSheetView : public QObject
{
    Q_OBJECT
private slots:
    void zoomStaysBetweenFitAndPixels_data();
    void zoomStaysBetweenFitAndPixels();
    void keptScaleSurvivesANewImage();
    void wheelKeepsThePointUnderThePointer();
    void arrowsPanAndNeverMoveAFrame();
    void spacingRules_data();
    void spacingRules();
    void clampRules_data();
    void clampRules();
    void checkNeedsAllFourFramesAndTheSwitch();
    void framesPlacedByDefault();
    void pixmapForgetsFramesImageKeepsThem();
    void frameMouseRules_data();
    void frameMouseRules();
    void sceneReportsWhatThePointerIsOn();
    void draggingAnItemDoesNotPan();
    void pressOnAnOpenEditorIsAnItem();
    void emptyImageGetsNoFit();
    void thinLinesSurviveTheFit();
    void screenshot();
};

void TestSheetView::zoomStaysBetweenFitAndPixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("keepScale");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<double>("scale");
    // The expected values are built from single-precision factors widened to double; 1.2 written
    // as a double differs from 1.2f by about 5e-8, far more than the 1e-9 tolerance below allows.
    const double in = double(1.2f);
    const double out = double(0.8f);
    const QSize page(1200, 1600);
    QTest::newRow("fit") << page << false << "" << 0.25;
    // Seven steps give 0.25 x 1.2^7, about 0.896, and an eighth would give about 1.075, above 1:1
    // pixels, so in the next row the eighth and ninth steps leave the scale where it is.
    QTest::newRow("seven steps in") << page << false << "iiiiiii" << 0.25 * std::pow(in, 7);
    QTest::newRow("the eighth would pass 1") << page << false << "iiiiiiiii" << 0.25 * std::pow(in, 7);
    QTest::newRow("out within the limit") << page << false << "iiio" << 0.25 * std::pow(in, 3) * out;
    // Three steps in reach 0.432, and the steps out give 0.3456, 0.2765 and then 0.2212, which is
    // below the fit, so the scale lands on 0.25 and the fourth step keeps it there.
    QTest::newRow("out to the fit") << page << false << "iiioooo" << 0.25;
    // A 300 x 200 image fits at 2.0, already above 1:1, so a step in either direction leaves the
    // scale at 2.0.
    QTest::newRow("smaller than the widget, in") << QSize(300, 200) << false << "i" << 2.0;
    QTest::newRow("smaller than the widget, out") << QSize(300, 200) << false << "o" << 2.0;
    // With keepScale on a fresh view the expected scale is 1.2, not the 0.25 fit.
    QTest::newRow("first image at the remembered scale") << page << true << "" << 1.2;
    // d switches zoom off before the step in, which then changes nothing.
    QTest::newRow("zoom disabled") << page << false << "di" << 0.25;
}

void TestSheetView::zoomStaysBetweenFitAndPixels()
{
    QFETCH(QSize, size);
    QFETCH(bool, keepScale);
    QFETCH(QString, steps);
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(size.width(), size.height()), keepScale);
    // Each character is one step: i zooms in, o zooms out and any other character switches zoom
    // off.
    for (const QChar step : steps) {
        if (step == QLatin1Char('i'))
            view.zoomIn();
        else if (step == QLatin1Char('o'))
            view.zoomOut();
        else
            view.setZoomEnabled(false);
    }
    QFETCH(double, scale);
    // On failure the message prints the actual scale to twelve digits.
    QVERIFY2(qAbs(scaleOf(view) - scale) < 1e-9, qPrintable(QString::number(scaleOf(view), 'g', 12)));
    QCOMPARE(view.transform().m22(), view.transform().m11());
    // The scene rectangle follows the image size exactly, whatever the zoom.
    QCOMPARE(view.sceneRect(), QRectF(0, 0, size.width(), size.height()));
}

void TestSheetView::keptScaleSurvivesANewImage()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1200, 1600), false);
    // Two steps in give 0.25 x 1.2 x 1.2 = 0.36.
    view.zoomIn();
    view.zoomIn();
    const double kept = scaleOf(view);
    // The new fit would be 0.5; the remembered 0.36 stays.
    view.setImage(picture(600, 800), true);
    QVERIFY(qAbs(scaleOf(view) - kept) < 1e-9);
    // 0.36 x 0.8 = 0.288 is below the new fit of 0.5, so the step out lands on 0.5.
    view.zoomOut();
    QCOMPARE(scaleOf(view), 0.5);
}

void TestSheetView::wheelKeepsThePointUnderThePointer()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1200, 1600), false);
    // Five steps in give about 0.622, which puts the image at about 746 x 995 on screen, larger
    // than the view both ways.
    for (int i = 0; i < 5; ++i)
        view.zoomIn();
    // Far from the image's edges, where the scroll bars would stop.
    view.centerOn(600, 800);
    const QPoint pointer(200, 150);
    // One notch in, then one notch out, each measured from where the step before left the view.
    for (int delta : {120, -120}) {
        const QPointF under = view.mapToScene(pointer);
        const double before = scaleOf(view);
        wheel(view, pointer, delta);
        QVERIFY(scaleOf(view) != before);
        const QPoint after = view.mapFromScene(under);
        // Two pixels of slack absorb the rounding of mapFromScene to whole pixels.
        QVERIFY2((after - pointer).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
    }
}

void TestSheetView::arrowsPanAndNeverMoveAFrame()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1200, 1600), false);
    for (int i = 0; i < 5; ++i)
        view.zoomIn();
    Frames frames;
    // The top-left frame is selected and focused, so it is the item an arrow key could act on; the
    // loop checks it stays at (50, 50), its default place on this image.
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, true);
    frames.topLeft.setSelected(true);
    frames.topLeft.setFocus();
    view.centerOn(600, 800);
    const QPointF mark(600, 800);
    const struct
    {
        Qt::Key key;
        QPoint moved;
    } keys[] = {{Qt::Key_Left, {-5, 0}}, {Qt::Key_Up, {0, -5}}, {Qt::Key_Right, {5, 0}}, {Qt::Key_Down, {0, 5}}};
    for (const auto &press : keys) {
        const QPoint before = view.mapFromScene(mark);
        QTest::keyClick(&view, press.key);
        QCOMPARE(view.mapFromScene(mark) - before, press.moved);
        QCOMPARE(frames.topLeft.pos(), QPointF(50, 50));
    }
}

void TestSheetView::spacingRules_data()
{
    // Every row lists all four frames, so a frame that moves when it should stay fails the
    // comparison just as a wrong correction does.
    QTest::addColumn<QList<QPointF>>("before");
    QTest::addColumn<QList<QPointF>>("after");
    // Frames of 80 x 80 on a 1000 x 1400 image: top-left, top-right, bottom-left, bottom-right.
    QTest::newRow("top-left near top-right")
        << QList<QPointF>{{640, 50}, {700, 50}, {50, 1270}, {870, 1270}}
        << QList<QPointF>{{605, 50}, {795, 50}, {50, 1270}, {870, 1270}};
    QTest::newRow("top-left near bottom-right")
        << QList<QPointF>{{800, 50}, {910, 50}, {50, 1270}, {850, 1270}}
        << QList<QPointF>{{755, 50}, {910, 50}, {50, 1270}, {850, 1270}};
    QTest::newRow("bottom-left near top-right")
        << QList<QPointF>{{50, 50}, {870, 50}, {800, 1270}, {910, 1270}}
        << QList<QPointF>{{50, 50}, {870, 50}, {775, 1270}, {910, 1270}};
    QTest::newRow("bottom-left near bottom-right")
        << QList<QPointF>{{50, 50}, {900, 50}, {800, 1270}, {870, 1270}}
        << QList<QPointF>{{50, 50}, {900, 50}, {775, 1270}, {870, 1270}};
    // The upper frame starts 70 above the lower one, less than the 80 height, and is expected at
    // 1178, 92 above it.
    QTest::newRow("top-left above bottom-left")
        << QList<QPointF>{{50, 1200}, {870, 50}, {50, 1270}, {870, 1270}}
        << QList<QPointF>{{50, 1178}, {870, 50}, {50, 1270}, {870, 1270}};
    QTest::newRow("top-right above bottom-right")
        << QList<QPointF>{{50, 50}, {870, 1200}, {50, 1270}, {870, 1270}}
        << QList<QPointF>{{50, 50}, {870, 1178}, {50, 1270}, {870, 1270}};
}

void TestSheetView::spacingRules()
{
    QFETCH(QList<QPointF>, before);
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    Frames frames;
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, false);
    // Placing the frames after setAnchorItems overrides any place that call gave them.
    frames.place(before);
    frames.topLeft.setSelected(true);
    view.setPosCheckEnabled(true);
    QSignalSpy corrected(&view, &RWGraphicsView::abNormalPos);

    // A plain move, with no button held, is the event that runs the check.
    mouse(view, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::NoButton);
    QTEST(frames.positions(), "after");
    // One move gives exactly one abNormalPos, even in the first row where two frames are
    // corrected.
    QCOMPARE(corrected.count(), 1);
}

void TestSheetView::clampRules_data()
{
    // frame indexes Frames::all(): 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    QTest::addColumn<int>("frame");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPointF>("after");
    QTest::newRow("left of the image") << 0 << QPointF(-20, 50) << QPointF(1, 50);
    QTest::newRow("above the image") << 1 << QPointF(870, -5) << QPointF(870, 1);
    // Edges clamp to one pixel inside the image: 1400 - 80 - 1 = 1319 at the bottom, 1000 - 80 - 1
    // = 919 at the right, and 1 at the left and top.
    QTest::newRow("below the image") << 2 << QPointF(50, 1350) << QPointF(50, 1319);
    QTest::newRow("right of the image") << 3 << QPointF(950, 1270) << QPointF(919, 1270);
    // Outside on two sides at once, one move corrects only x; y is still -5 after it.
    QTest::newRow("one correction per event") << 0 << QPointF(-20, -5) << QPointF(1, -5);
}

void TestSheetView::clampRules()
{
    QFETCH(int, frame);
    QFETCH(QPointF, at);
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    Frames frames;
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, true);
    // The frame is moved after setAnchorItems has given it its default place.
    frames.all().at(frame)->setPos(at);
    frames.all().at(frame)->setSelected(true);
    view.setPosCheckEnabled(true);
    QSignalSpy corrected(&view, &RWGraphicsView::abNormalPos);

    mouse(view, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::NoButton);
    QTEST(frames.all().at(frame)->pos(), "after");
    QCOMPARE(corrected.count(), 1);
}

void TestSheetView::checkNeedsAllFourFramesAndTheSwitch()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    Frames frames;
    QSignalSpy corrected(&view, &RWGraphicsView::abNormalPos);

    // Check off: the frames go where they are put.
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, true);
    frames.topLeft.setPos(-20, 50);
    frames.topLeft.setSelected(true);
    mouse(view, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::NoButton);
    // Without setPosCheckEnabled the move leaves the frame outside the image.
    QCOMPARE(frames.topLeft.pos(), QPointF(-20, 50));

    // Three frames: the check stays off.
    view.removeAnchorItems();
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, nullptr, false);
    view.setPosCheckEnabled(true);
    frames.topLeft.setSelected(true);
    mouse(view, QEvent::MouseMove, QPoint(310, 200), Qt::NoButton, Qt::NoButton);
    QCOMPARE(frames.topLeft.pos(), QPointF(-20, 50));
    // Neither part emits abNormalPos.
    QCOMPARE(corrected.count(), 0);
}

void TestSheetView::framesPlacedByDefault()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    Frames frames;
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, true);
    // The defaults sit 50 inside each edge: 1000 - 50 - 80 = 870 and 1400 - 50 - 80 = 1270.
    QCOMPARE(frames.positions(), (QList<QPointF>{{50, 50}, {870, 50}, {50, 1270}, {870, 1270}}));
    for (CustomItem *frame : frames.all()) {
        QCOMPARE(frame->scene(), view.scene());
        // Registered frames report type UserType + 1 and carry a 5-pixel pen.
        QCOMPARE(frame->type(), int(QGraphicsItem::UserType + 1));
        QCOMPARE(frame->pen().width(), 5);
    }
}

void TestSheetView::pixmapForgetsFramesImageKeepsThem()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    Frames frames;
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, true);
    frames.topRight.setPos(700, 80);

    // A new image keeps the frames in the scene at their current places, even though it is
    // smaller.
    view.setImage(picture(800, 1000), false);
    QCOMPARE(frames.topRight.scene(), view.scene());
    QCOMPARE(frames.topRight.pos(), QPointF(700, 80));

    // setPixmap, unlike setImage, takes every frame out of the scene.
    view.setPixmap(QPixmap::fromImage(picture(1000, 1400)), false);
    for (CustomItem *frame : frames.all())
        QVERIFY(!frame->scene());
    // The forgotten frames take no part in a check.
    view.setPosCheckEnabled(true);
    // No assertion follows; the move only has to complete with the dropped frames.
    mouse(view, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::NoButton);
}

void TestSheetView::frameMouseRules_data()
{
    // Button and modifiers travel as ints and are cast back in the test.
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("onRim");
    QTest::addColumn<QPointF>("after");
    // The frame lies at (100, 100), 80 x 80; the view shows the image 1:1.
    QTest::newRow("shift selects") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << QPoint(40, 40) << QPoint()
                                   << true << false << QPointF(100, 100);
    // (78, 40) lies 2 pixels inside the right edge and sets onRim on the press; (45, 40) in the
    // next row does not.
    QTest::newRow("alt near the rim") << int(Qt::LeftButton) << int(Qt::AltModifier) << QPoint(78, 40) << QPoint()
                                      << false << true << QPointF(100, 100);
    // Released without the rim flag, the base handling selects it.
    QTest::newRow("alt near the centre") << int(Qt::LeftButton) << int(Qt::AltModifier) << QPoint(45, 40) << QPoint()
                                         << true << false << QPointF(100, 100);
    // An Alt drag neither selects nor moves the frame.
    QTest::newRow("alt drag") << int(Qt::LeftButton) << int(Qt::AltModifier) << QPoint(40, 40) << QPoint(30, 20)
                              << false << false << QPointF(100, 100);
    // A plain drag moves the frame by the drag at 1:1: (100, 100) + (30, 20) = (130, 120).
    QTest::newRow("plain drag") << int(Qt::LeftButton) << int(Qt::NoModifier) << QPoint(40, 40) << QPoint(30, 20)
                                << true << false << QPointF(130, 120);
    // A right press leaves the frame unselected and in place, even with a drag.
    QTest::newRow("right press") << int(Qt::RightButton) << int(Qt::NoModifier) << QPoint(40, 40) << QPoint(30, 20)
                                 << false << false << QPointF(100, 100);
}

void TestSheetView::frameMouseRules()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(int, modifiers);
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, drag);
    ShownView shown;
    RWGraphicsView &view = shown.view;
    // A 600 x 400 image in the 600 x 400 view fits at 1.0, so scene offsets and viewport offsets
    // are equal.
    view.setImage(picture(600, 400), false);
    CustomItem frame(QRect(0, 0, 80, 80));
    // This frame is added to the scene directly, not through setAnchorItems.
    view.scene()->addItem(&frame);
    frame.setPos(100, 100);
    const auto held = Qt::KeyboardModifiers(modifiers);

    // pressAt is an offset inside the frame, mapped to viewport coordinates.
    const QPoint start = view.mapFromScene(frame.pos() + pressAt);
    mouse(view, QEvent::MouseButtonPress, start, button, button, held);
    QTEST(frame.onRim, "onRim");
    // A null drag means press and release at one point, with no move.
    if (!drag.isNull())
        mouse(view, QEvent::MouseMove, start + drag, Qt::NoButton, button, held);
    mouse(view, QEvent::MouseButtonRelease, start + drag, button, Qt::NoButton, held);
    QTEST(frame.isSelected(), "selected");
    QTEST(frame.pos(), "after");
    // Whatever the row, onRim is clear after the release.
    QVERIFY(!frame.onRim);
    // The frame lives on the stack, so it leaves the scene before it is destroyed.
    view.scene()->removeItem(&frame);
}

void TestSheetView::sceneReportsWhatThePointerIsOn()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    auto *page = new RWPageRectItem;
    page->setPageRect(QRectF(0, 0, 1000, 1400), {});
    view.addItem(page);
    // The scene signals are old-style, so the spies name them by signature.
    QSignalSpy selected(view.scene(), SIGNAL(itemSelected(bool)));
    QSignalSpy moved(view.scene(), SIGNAL(itemMoved()));

    const QPoint bare = view.mapFromScene(500, 700);
    mouse(view, QEvent::MouseButtonPress, bare, Qt::LeftButton, Qt::LeftButton);
    // A left press on bare image reports nothing; the release then reports itemSelected(false).
    QCOMPARE(selected.count(), 0);
    mouse(view, QEvent::MouseButtonRelease, bare, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(selected.takeFirst(), QVariantList{false});
    // A right press reports itemSelected(false) at once, on the press.
    mouse(view, QEvent::MouseButtonPress, bare, Qt::RightButton, Qt::RightButton);
    QCOMPARE(selected.takeFirst(), QVariantList{false});
    mouse(view, QEvent::MouseButtonRelease, bare, Qt::RightButton, Qt::NoButton);
    selected.clear();

    // The page's first anchor is the item pressed and dragged.
    RWRectItem *anchor = page->anchors.at(0);
    const QPoint start = view.mapFromScene(anchor->sceneBoundingRect().center());
    mouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(anchor->isSelected());
    // Each one-pixel move reports itemSelected(true) among its signals and adds exactly one
    // itemMoved.
    for (int step = 1; step <= 3; ++step) {
        selected.clear();
        mouse(view, QEvent::MouseMove, start + QPoint(step, step), Qt::NoButton, Qt::LeftButton);
        QVERIFY(selected.contains(QVariantList{true}));
        QCOMPARE(moved.count(), step);
    }
    mouse(view, QEvent::MouseButtonRelease, start + QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    // The release ends the drag with itemSelected(false) as the last report.
    QCOMPARE(selected.last(), QVariantList{false});
    QVERIFY(anchor->pos() != QPointF(80, 80));
    delete page;
}

void TestSheetView::draggingAnItemDoesNotPan()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(1000, 1400), false);
    // Five steps in make the image larger than the view, so both scroll bars have room.
    for (int i = 0; i < 5; ++i)
        view.zoomIn();
    auto *page = new RWPageRectItem;
    page->setPageRect(QRectF(0, 0, 1000, 1400), {});
    view.addItem(page);
    RWRectItem *anchor = page->anchors.at(0);
    view.centerOn(anchor->sceneBoundingRect().center());
    // The scroll positions before the drag, compared after every move.
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QPoint start = view.mapFromScene(anchor->sceneBoundingRect().center());
    mouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Up and left, where a pan would have room to scroll.
    for (int step = 1; step <= 3; ++step) {
        mouse(view, QEvent::MouseMove, start - QPoint(3 * step, 2 * step), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value()), scroll);
    }
    mouse(view, QEvent::MouseButtonRelease, start - QPoint(9, 6), Qt::LeftButton, Qt::NoButton);
    // The anchor itself followed the drag left: its x ends below 80.
    QVERIFY(anchor->x() < 80);

    // Bare image area pans.
    const QPoint bare = view.mapFromScene(500, 700);
    mouse(view, QEvent::MouseButtonPress, bare, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, bare + QPoint(-20, 0), Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, bare + QPoint(-20, 0), Qt::LeftButton, Qt::NoButton);
    // A 20-pixel drag to the left on bare image changes the horizontal scroll.
    QVERIFY(view.horizontalScrollBar()->value() != scroll.x());
    delete page;
}

void TestSheetView::pressOnAnOpenEditorIsAnItem()
{
    // The answer registers an entry whose ix is 13, the ix the box receives below.
    QVERIFY(subjectInfo().scoreUtil.setRightAnswer(R"({"code":0,"data":[{"ix":13,"blockIndex":0,"score":10}]})"));
    ShownView shown;
    RWGraphicsView &view = shown.view;
    view.setImage(picture(600, 400), false);
    auto *box = new RWSpinBoxItem;
    box->setSize(120, 40);
    box->ix = 13;
    box->setPos(100, 100);
    view.addItem(box);
    const QPoint onBox = view.mapFromScene(box->sceneBoundingRect().center());
    // The first click opens the box's editor, a proxy widget that must be visible afterwards.
    mouse(view, QEvent::MouseButtonPress, onBox, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, onBox, Qt::LeftButton, Qt::NoButton);
    QVERIFY(box->proxy && box->proxy->isVisible());

    QSignalSpy selected(view.scene(), SIGNAL(itemSelected(bool)));
    // A press on the open editor counts as a press on an item: exactly one itemSelected(true).
    mouse(view, QEvent::MouseButtonPress, onBox, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first(), QVariantList{true});
    mouse(view, QEvent::MouseButtonRelease, onBox, Qt::LeftButton, Qt::NoButton);
    delete box;
}

void TestSheetView::emptyImageGetsNoFit()
{
    ShownView shown;
    RWGraphicsView &view = shown.view;
    // An empty image sets no fit: the transform stays the identity, and the zoom steps and the
    // wheel leave it so.
    view.setImage(QImage(), false);
    QVERIFY(view.transform().isIdentity());
    view.zoomIn();
    view.zoomOut();
    wheel(view, QPoint(100, 100), 120);
    QVERIFY(view.transform().isIdentity());
    view.setPixmap(QPixmap(), true);
    QVERIFY(view.transform().isIdentity());
    QVERIFY(view.scene()->sceneRect().isEmpty());

    view.setImage(picture(1200, 1600), false);
    QCOMPARE(scaleOf(view), 0.25);
    // An empty image with keepScale must not turn the kept scale into a non-finite value.
    view.setImage(QImage(), true);
    QVERIFY(std::isfinite(scaleOf(view)));
    // A real image with keepScale then comes back at 0.25, the fit of 1200 x 1600.
    view.setImage(picture(1200, 1600), true);
    QCOMPARE(scaleOf(view), 0.25);
}

// A page fitted at a quarter of its size keeps its one-pixel printed lines,
// whatever pixel phase they fall on.
void TestSheetView::thinLinesSurviveTheFit()
{
    QImage page = picture(1200, 1600);
    // The x values cover every remainder modulo 4 (1, 2, 3, 0, 1, 2), since at 0.25 four image
    // columns fall on one screen column.
    const QList<int> lines{101, 302, 503, 704, 905, 1106};
    for (const int x : lines) {
        for (int y = 0; y < page.height(); ++y)
            page.setPixel(x, y, qRgb(0, 0, 0));
    }
    ShownView shown;
    shown.view.setImage(page, false);
    const QImage drawn = shown.view.viewport()->grab().toImage();
    // The page is 400 pixels tall on screen, so the middle row of the grab crosses every line.
    const int y = drawn.height() / 2;
    for (const int x : lines) {
        // x + 0.5 is the centre of the line's pixel column.
        const int at = shown.view.mapFromScene(QPointF(x + 0.5, 800)).x();
        int darkest = 255;
        // Two pixels either side, clamped to the grab, allow for where the mapped line lands.
        for (int dx = -2; dx <= 2; ++dx)
            darkest = qMin(darkest, qGray(drawn.pixel(qBound(0, at + dx, drawn.width() - 1), y)));
        // A gray below 224 on the white page counts as a visible line.
        QVERIFY2(darkest < 224, qPrintable(QStringLiteral("line at %1: %2").arg(x).arg(darkest)));
    }
}

void TestSheetView::screenshot()
{
    SheetConf conf;
    QVERIFY(conf.unserialized(TestFiles::fixture(QStringLiteral("answercard.json"))));
    const PageLayout page = conf.sheets.first().first();
    const SheetImages images;
    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("20260001");
    spec.mark(1, 0);
    spec.mark(6, 1);
    spec.mark(6, 2);
    QTemporaryDir dir;
    // Renders the marked sheet into the temporary directory; its first image is loaded below.
    const SheetImages::Sheet sheet = images.render(spec, dir.path(), QStringLiteral("stu"));

    RWGraphicsView view;
    // This view is 620 x 877, not the 600 x 400 of ShownView.
    view.setFixedSize(620, 877);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setPixmap(QPixmap(sheet.paths.first()), false);
    auto *item = new RWPageItem(&page, true);
    item->setScale(1.0f);
    view.addItem(item);
    Frames frames;
    // The four frames take their default places on the rendered sheet for the screenshot.
    view.setAnchorItems(&frames.topLeft, &frames.topRight, &frames.bottomLeft, &frames.bottomRight, true);
    QVERIFY(DeskTest::screenshot(&view, QStringLiteral("widgets"), QStringLiteral("sheetview_frames.png")));
    // The frames are unregistered and the page item deleted before the view goes.
    view.removeAnchorItems();
    delete item;
}

DESK_TEST_MAIN(TestSheetView)
#include "tst_sheetview.moc"
