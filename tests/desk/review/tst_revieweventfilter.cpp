/*
 * Checks how the main window's event filter reacts to wheel, focus and hover events by sending
 * events straight to its widgets and reading its private state as a friend class. A wheel on the
 * record table's vertical scroll bar turns the record page and repositions the bar. Focusing one
 * search field clears its paired field, either with or without a change signal. Entering or
 * leaving a review-list row recolours it and may set the window's selection flag.
 */
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "ReviewFixture.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace ReviewFixture;

namespace {

// True when a filter consumed it.
bool wheel(QObject *target, int delta)
{
    // The event sits at local point (5, 5), has no pixel delta and carries the whole step as a
    // vertical angle delta. Negative values scroll down.
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent reports what the target's filters or event() returned, so true means the wheel was
    // consumed rather than scrolled normally.
    return QCoreApplication::sendEvent(target, &event);
}

void send(QObject *target, QEvent::Type type)
{
    // Focus-in goes out as a real QFocusEvent so that code reading it as one gets the right type;
    // every other type is sent as a plain QEvent.
    if (type == QEvent::FocusIn) {
        QFocusEvent event(type);
        QCoreApplication::sendEvent(target, &event);
    } else {
        QEvent event(type);
        QCoreApplication::sendEvent(target, &event);
    }
}

QColor background(QWidget *row)
{
    return row->palette().color(QPalette::Window);
}

} // namespace

// The window's test class: a friend of the window.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void recordWheel_data();
    void recordWheel();
    void wheelWithoutPageRowsIsLeftAlone();
    void searchFieldsFocused();
    void hoverOnRows_data();
    void hoverOnRows();
};

void MainWindowTest::recordWheel_data()
{
    // value is the bar's starting position and delta the wheel step; page and slider are the
    // record page and bar position expected after the filter runs. For example, from 15 a step up
    // gives page 1 with the bar at 5.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("slider");
    // Ten rows a page, three pages.
    QTest::newRow("down on the last page") << 20 << -120 << 2 << 30;
    QTest::newRow("up on the first page") << 0 << 120 << 0 << 0;
    QTest::newRow("down in the middle") << 10 << -120 << 2 << 20;
    QTest::newRow("up in the middle, part way") << 15 << 120 << 1 << 5;
}

void MainWindowTest::recordWheel()
{
    QFETCH(int, value);
    QFETCH(int, delta);
    QFETCH(int, page);
    QFETCH(int, slider);
    JVMainWindows w;
    QScrollBar *bar = w.ui->tableScanInfo->verticalScrollBar();
    // Only the filter moves the page here.
    const QSignalBlocker blocker(bar);
    // The blocker keeps setRange and setValue from emitting valueChanged, so nothing but the wheel
    // can change the page.
    bar->setRange(0, 100);
    bar->setValue(value);
    w.m_nRecordPageRows = 10;
    w.m_nRecordPageCount = 3;
    // -5 is a page no row can produce, so the compare below proves the filter wrote the page.
    w.m_nCurRecordPage = -5;
    // QVERIFY also requires the filter to consume the wheel, so the bar does not scroll by itself
    // as well.
    QVERIFY(wheel(bar, delta));
    QCOMPARE(w.m_nCurRecordPage, page);
    QCOMPARE(bar->value(), slider);

    // The table's other scroll bar is not watched. (A wheel on the table
    // reaches the vertical bar: the scroll area forwards it there.)
    w.m_nCurRecordPage = -5;
    QScrollBar *across = w.ui->tableScanInfo->horizontalScrollBar();
    const QSignalBlocker acrossBlocker(across);
    across->setRange(0, 100);
    // The return value is ignored; the test checks only that the page keeps its sentinel.
    wheel(across, delta);
    QCOMPARE(w.m_nCurRecordPage, -5);
}

void MainWindowTest::wheelWithoutPageRowsIsLeftAlone()
{
    JVMainWindows w;
    QScrollBar *bar = w.ui->tableScanInfo->verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bar->setRange(0, 100);
    bar->setValue(50);
    // With zero rows per page the wheel must leave the current page at 1, even though there are
    // three pages.
    w.m_nRecordPageRows = 0;
    w.m_nRecordPageCount = 3;
    w.m_nCurRecordPage = 1;
    wheel(bar, -120);
    QCOMPARE(w.m_nCurRecordPage, 1);
}

void MainWindowTest::searchFieldsFocused()
{
    JVMainWindows w;
    w.ui->lineEdit_2->setText(QStringLiteral("2026"));
    // Each pair is checked in turn: focus on lineEdit_3 clears lineEdit_2, lineEdit_8 clears
    // lineEdit_9, and editStuName clears editStuNo.
    send(w.ui->lineEdit_3, QEvent::FocusIn);
    QCOMPARE(w.ui->lineEdit_2->text(), QString());

    w.ui->lineEdit_9->setText(QStringLiteral("2026"));
    QSignalSpy sheetNumber(w.ui->lineEdit_9, &QLineEdit::textChanged);
    send(w.ui->lineEdit_8, QEvent::FocusIn);
    QCOMPARE(w.ui->lineEdit_9->text(), QString());
    // lineEdit_9 is cleared with exactly one textChanged, which carries the empty text.
    QCOMPARE(sheetNumber.size(), 1);
    QCOMPARE(sheetNumber.at(0).at(0).toString(), QString());

    w.ui->editStuNo->setText(QStringLiteral("2026"));
    QSignalSpy handNumber(w.ui->editStuNo, &QLineEdit::textChanged);
    send(w.ui->editStuName, QEvent::FocusIn);
    QCOMPARE(w.ui->editStuNo->text(), QString());
    // editStuNo is cleared silently, and its signals must be unblocked again afterwards.
    QCOMPARE(handNumber.size(), 0);
    QVERIFY(!w.ui->editStuNo->signalsBlocked());

    // Other events leave the fields alone.
    w.ui->lineEdit_2->setText(QStringLiteral("2026"));
    send(w.ui->lineEdit_3, QEvent::FocusOut);
    QCOMPARE(w.ui->lineEdit_2->text(), QStringLiteral("2026"));
}

void MainWindowTest::hoverOnRows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<bool>("setsFlag");
    // category is the review group opened, selectedRow is the row expected to be marked after it
    // opens, and setsFlag says whether hovering another row sets m_bToolBoxSubItemSelect.
    QTest::newRow("normal duplicates") << int(Mode::Normal) << 1 << 0 << true;
    QTest::newRow("normal objective") << int(Mode::Normal) << 4 << 1 << true;
    QTest::newRow("normal handled") << int(Mode::Normal) << 6 << 0 << false;
    QTest::newRow("sheet objective") << int(Mode::Sheet) << 6 << 1 << true;
    QTest::newRow("sheet handled") << int(Mode::Sheet) << 9 << 0 << false;
    QTest::newRow("hand absent") << int(Mode::Hand) << 2 << 0 << true;
    QTest::newRow("hand objective") << int(Mode::Hand) << 4 << 1 << true;
    QTest::newRow("hand handled") << int(Mode::Hand) << 7 << 0 << false;
}

// Item 0 is selected; every other row takes the hover colours.
void MainWindowTest::hoverOnRows()
{
    QFETCH(int, mode);
    QFETCH(int, category);
    QFETCH(int, selectedRow);
    QFETCH(bool, setsFlag);
    const Mode m = Mode(mode);
    DeskDb db;
    QVERIFY(installSubject(m));
    JVMainWindows w;
    // Three entries, S0 to S2, give the group enough rows to hover both the marked row and the one
    // after it.
    for (int i = 0; i < 3; ++i) {
        StuScanInfo info;
        info.m_sysid = QStringLiteral("S%1").arg(i);
        w.reviewList(m, category).append(info);
    }
    // Reopening the category rebuilds its rows and puts the current item at index 0.
    w.reopenCategory(m, category);
    QCOMPARE(w.m_iCurItemIndex, 0);
    TNToolBoxItem *group = w.reviewGroups(m).at(category);

    QWidget *selected = group->GetSubItem(selectedRow);
    const QColor marked = background(selected);
    // Entering and then leaving the marked row must keep its colour and leave the selection flag
    // unset.
    send(selected, QEvent::Enter);
    send(selected, QEvent::Leave);
    QCOMPARE(background(selected), marked);
    QVERIFY(!w.m_bToolBoxSubItemSelect);

    QWidget *other = group->GetSubItem(selectedRow + 1);
    send(other, QEvent::Enter);
    // Hovering an unmarked row turns it white and leaving turns it back to (248, 248, 248).
    QCOMPARE(background(other), QColor(255, 255, 255));
    QCOMPARE(w.m_bToolBoxSubItemSelect, setsFlag);
    send(other, QEvent::Leave);
    QCOMPARE(background(other), QColor(248, 248, 248));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_revieweventfilter.moc"
