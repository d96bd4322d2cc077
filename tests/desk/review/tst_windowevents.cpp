/*
 * Drives the main scanning window with mouse, key, close and paint events, and calls its scroll
 * and tip slots directly. Each test then checks the window's position, the signals it sent, its
 * widget state or its pixels. init builds a fresh database and a shown frameless window for every
 * test function, and cleanup destroys both again. The data-driven cases feed tables of inputs and
 * expected results to the paging helper and to the two slots that place the scan tip. scanTips
 * writes GlobalData counters, and nothing here restores them after the test.
 */
#include "DeskDb.h"
#include "DeskTest.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "MainWindowProbe.h"
#include "RecordPaging.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

using FormWidgets::child;

namespace {

// The exact texts the tip label must hold after a slot call. The scanTips rows compare against
// these character for character, so they must match the window's own strings.
const QString kRedPenTip = QStringLiteral("温馨提示：勾选后将只支持红笔打分，不支持其他颜色笔打分!");
const QString kTwoSheetTip = QStringLiteral("温馨提示：请按照顺序放入同一考生的两张答题卡进行首张校验");

// Builds the event by hand so the held buttons can be set. A release holds no button and every
// other type holds the left one, so a move sent here looks like a drag to handlers that read
// buttons().
void sendMouse(QWidget *window, QEvent::Type type, const QPoint &local)
{
    // The global point is mapped from the local one, so handlers that read globalPos() see a point
    // consistent with the local position.
    QMouseEvent event(type, local, window->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event synchronously, so the window's position can be compared as soon
    // as this returns.
    QApplication::sendEvent(window, &event);
}

} // namespace

class TestWindowEvents : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dragMovesWindow();
    void doubleClickStartsNoDrag();
    void escapeClosesWaitFormOnly();
    void rejectAsksToExit();
    void closeResetsWindow();
    void paintsBackground();
    void pageForScroll_data();
    void pageForScroll();
    void scrollSlotPages();
    void scanTips_data();
    void scanTips();

private:
    // Looks up a named descendant of the current window by type. T defaults to QWidget for callers
    // that need only a widget, such as a tab page.
    template<typename T = QWidget>
    T *form(const char *name)
    {
        return child<T>(m_window.get(), name);
    }

    // Declared before m_window, so implicit destruction also removes the window before the
    // database it uses.
    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<JVMainWindows> m_window;
};

void TestWindowEvents::init()
{
    // A new database for every test function, created before the window so the window finds it
    // open.
    m_db = std::make_unique<DeskDb>();
    QVERIFY(m_db->isOpen());
    m_window = std::make_unique<JVMainWindows>();
    // The flag is set before show(), because setting window flags on a shown widget hides it
    // again.
    m_window->setWindowFlags(m_window->windowFlags() | Qt::FramelessWindowHint);
    m_window->move(100, 80);
    m_window->show();
    // Waits until the window is exposed, so mapToGlobal and grab work on real screen geometry.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWindowEvents::cleanup()
{
    m_window.reset();
    m_db.reset();
}

void TestWindowEvents::dragMovesWindow()
{
    // A press at (300, 5) followed by a move to (330, 25) must shift the window by the same delta:
    // 30 right and 20 down from where it started.
    const QPoint start = m_window->pos();
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
    sendMouse(m_window.get(), QEvent::MouseMove, QPoint(330, 25));
    QCOMPARE(m_window->pos(), start + QPoint(30, 20));
    // After the release, a later move must leave the window where the drag dropped it.
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));

    // Released: moving the mouse no longer moves the window.
    const QPoint dropped = m_window->pos();
    sendMouse(m_window.get(), QEvent::MouseMove, QPoint(200, 100));
    QCOMPARE(m_window->pos(), dropped);
}

// A double-click alone must not arm the drag, so a later move leaves the window in place. A plain
// press followed by a move of 10,10 then shifts it by exactly 10,10.
void TestWindowEvents::doubleClickStartsNoDrag()
{
    const QPoint start = m_window->pos();
    sendMouse(m_window.get(), QEvent::MouseButtonDblClick, QPoint(300, 5));
    sendMouse(m_window.get(), QEvent::MouseMove, QPoint(340, 45));
    QCOMPARE(m_window->pos(), start);

    sendMouse(m_window.get(), QEvent::MouseButtonPress, QPoint(300, 5));
    sendMouse(m_window.get(), QEvent::MouseMove, QPoint(310, 15));
    QCOMPARE(m_window->pos(), start + QPoint(10, 10));
}

void TestWindowEvents::escapeClosesWaitFormOnly()
{
    // Escape must emit sing_CloseWaitForm exactly once. Neither Escape nor the Return that follows
    // may emit sing_Exit, reject the dialog or hide the window.
    QSignalSpy closeWait(m_window.get(), &JVMainWindows::sing_CloseWaitForm);
    QSignalSpy exits(m_window.get(), &JVMainWindows::sing_Exit);
    QSignalSpy rejected(m_window.get(), &QDialog::rejected);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::keyClick(m_window.get(), Qt::Key_Return);

    QCOMPARE(closeWait.count(), 1);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(rejected.count(), 0);
    QVERIFY(m_window->isVisible());
}

void TestWindowEvents::rejectAsksToExit()
{
    QSignalSpy exits(m_window.get(), &JVMainWindows::sing_Exit);
    // reject() must emit sing_Exit once and must not hide the window itself.
    m_window->reject();
    QCOMPARE(exits.count(), 1);
    QVERIFY(m_window->isVisible()); // the console decides
}

void TestWindowEvents::closeResetsWindow()
{
    auto *tabs = form<QTabWidget>("tabWidget");
    // The tab and the check box are first moved away from their defaults, so that a reset on close
    // can be seen.
    tabs->setCurrentWidget(form("tab_3"));
    form<QCheckBox>("checkBox_FirstCheck")->setChecked(true);
    QSignalSpy exits(m_window.get(), &JVMainWindows::sing_Exit);
    // close() must succeed and hide the window without asking to exit. It must also put the tabs
    // back on the first page and clear the first-check box.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(exits.count(), 0);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!form<QCheckBox>("checkBox_FirstCheck")->isChecked());
}

void TestWindowEvents::paintsBackground()
{
    // The picture is stretched to the window: its 50-pixel title band ends
    // at y 35 in a window 500 high.
    for (QWidget *child : m_window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    // Hiding the direct children leaves only the painted background. A fixed 800 by 500 size lets
    // the reference image be scaled to exactly the grabbed size.
    m_window->setFixedSize(800, 500);
    const QImage shown = m_window->grab().toImage();
    // FastTransformation scales without smoothing, so the sampled pixels are not blended with
    // their neighbours.
    const QImage expected = QImage(QStringLiteral(":/Sheetdesk/Resources/img/Main1.png"))
                                .scaled(m_window->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Guards the comparison: a missing resource, or two sample points of the same colour, would
    // make matching pixels prove nothing.
    QVERIFY(!expected.isNull());
    QVERIFY(expected.pixelColor(2, 2) != expected.pixelColor(2, 40));
    // Samples a point in the title band, one just below it and the far corner.
    for (const QPoint corner : {QPoint(2, 2), QPoint(2, 40), QPoint(797, 497)})
        QCOMPARE(shown.pixelColor(corner), expected.pixelColor(corner));
}

// The rows pin down a ceiling division with 50 rows a page: value 0 gives page 0, values 1 to 50
// give page 1, and 51 gives page 2. A page size of 0 gives no page at all.
void TestWindowEvents::pageForScroll_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("page"); // -1: no page

    QTest::newRow("top") << 0 << 50 << 0;
    QTest::newRow("one row down") << 1 << 50 << 1;
    QTest::newRow("a page down") << 50 << 50 << 1;
    QTest::newRow("a page and a row") << 51 << 50 << 2;
    QTest::newRow("no page size") << 7 << 0 << -1;
}

void TestWindowEvents::pageForScroll()
{
    QFETCH(int, value);
    QFETCH(int, rows);
    QFETCH(int, page);
    // value_or(-1) turns an empty result into the -1 that the table uses for "no page".
    QCOMPARE(RecordPaging::pageForScroll(value, rows).value_or(-1), page);
}

void TestWindowEvents::scrollSlotPages()
{
    // The probe reads and sets the window's record page and page size for the test.
    MainWindowProbe probe(*m_window);
    QScrollBar *bar = form<QTableWidget>("tableScanInfo")->verticalScrollBar();
    // The range is set first so that setValue(51) is not clamped.
    bar->setRange(0, 200);
    bar->setValue(51);
    probe.setRecordPage(9);

    // With a page size of 0 the slot must leave the page at its earlier value, 9.
    probe.setRecordPageRows(0);
    m_window->onMyScrollMoved(3);
    QCOMPARE(probe.recordPage(), 9);

    // The scroll bar's value counts, not the argument.
    probe.setRecordPageRows(50);
    // With 50 rows a page, the bar's value of 51 gives page 2, the same as pageForScroll(51, 50).
    // The argument 3 would give page 1.
    m_window->onMyScrollMoved(3);
    QCOMPARE(probe.recordPage(), 2);
}

void TestWindowEvents::scanTips_data()
{
    QTest::addColumn<bool>("redPenSlot"); // else the first-check slot
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("firstChecked");
    QTest::addColumn<bool>("redChecked");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QString>("text");

    // Before each row the tip is shown at (1, 1) with the text "before".
    const QPoint before(1, 1);
    const QString old = QStringLiteral("before");
    // The positions the window gives the red-pen tip and the two-sheet tip.
    const QPoint red(10, 35);
    const QPoint two(5, 35);

    // Red-pen slot rows: when the box is checked the red-pen tip shows in every mode. When it is
    // unchecked, the two-sheet tip appears only in sheet mode while first check is still open,
    // except for type 1, where it shows even after first check.
    QTest::newRow("red pen, hand mode, checked") << true << 1 << 4 << false << true << true << red << kRedPenTip;
    QTest::newRow("red pen, hand mode, one sheet, unchecked: hidden")
        << true << 1 << 4 << false << false << false << before << old;
    QTest::newRow("red pen, sheet mode type 4, unchecked, first check open")
        << true << 2 << 4 << false << false << true << two << kTwoSheetTip;
    QTest::newRow("red pen, sheet mode type 4, unchecked, first check done")
        << true << 2 << 4 << true << false << false << before << old;
    QTest::newRow("red pen, sheet mode type 1: text only") << true << 2 << 1 << true << false << true << two
                                                          << kTwoSheetTip;
    QTest::newRow("red pen, normal mode: emptied") << true << 1 << 1 << false << false << true << before << QString();
    // First-check slot rows: outside sheet mode the tip is left untouched. In sheet mode it gets
    // the two-sheet text, shown if unchecked and hidden if checked, unless the red-pen box is
    // checked, in which case the red-pen tip shows.
    QTest::newRow("first check, normal mode: nothing changes")
        << false << 1 << 1 << true << false << true << before << old;
    QTest::newRow("first check, hand mode: nothing changes")
        << false << 1 << 4 << false << true << true << before << old;
    QTest::newRow("first check, sheet mode, unchecked") << false << 2 << 1 << false << false << true << two
                                                        << kTwoSheetTip;
    QTest::newRow("first check, sheet mode, checked") << false << 2 << 1 << true << false << false << two
                                                      << kTwoSheetTip;
    QTest::newRow("first check, sheet mode, checked, red pen")
        << false << 2 << 4 << true << true << true << red << kRedPenTip;
}

void TestWindowEvents::scanTips()
{
    QFETCH(bool, redPenSlot);
    QFETCH(int, sheets);
    QFETCH(int, type);
    QFETCH(bool, firstChecked);
    QFETCH(bool, redChecked);
    QFETCH(bool, visible);
    QFETCH(QPoint, pos);
    QFETCH(QString, text);

    // The slots read these globals. They stay set after the test.
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = type;
    form<QCheckBox>("checkBox_FirstCheck")->setChecked(firstChecked);
    form<QCheckBox>("cBtn_HandReading")->setChecked(redChecked);
    auto *tip = form<QLabel>("labelScanTips");
    // Puts the tip into a known state, so rows that expect no change can be told apart from rows
    // that set the same values.
    tip->setText(QStringLiteral("before"));
    tip->move(1, 1);
    tip->show();

    if (redPenSlot)
        m_window->onRecRedMarkChanged(redChecked);
    else
        m_window->onFirstCheckChanged();

    // isHidden() reports only the label's own hide state, independent of whether its ancestors are
    // visible.
    QCOMPARE(!tip->isHidden(), visible);
    QCOMPARE(tip->pos(), pos);
    QCOMPARE(tip->text(), text);
}

DESK_TEST_MAIN(TestWindowEvents)
#include "tst_windowevents.moc"
