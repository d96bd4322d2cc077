/*
 * Tests the collapsible group box and the single shared tool-tip widget. The Box helper builds
 * groups inside a fixed-size window; their headers are named btn_0, btn_1 and so on, and their
 * bodies stack rows 40 pixels high and 200 wide. The box tests check which bodies are shown after
 * clicks and index changes, how rows are placed, how a long list makes row widgets only around the
 * view, and that deleting the box frees each object once. The tool-tip tests cover placement
 * inside the parent, reuse of one instance across parents, a fresh tip after the parent is
 * destroyed, and hiding about 1.5 s after the last show.
 */
#include "DeskTest.h"
#include "RWToolTip.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

// The main window's look of the category headers.
const QString kHeaderStyle = QStringLiteral(
    "QPushButton{border:1px;border-color:rgb(216,216,216);font-size:14px;color:rgb(102, 102, 102);"
    "background:transparent;text-align:left;padding-left:15px;"
    "border-image:url(:/Sheetdesk/Resources/img/toolbox.png);}"
    "QPushButton:hover{color:rgb(51, 51, 51);border-image:url(:/Sheetdesk/Resources/img/toolboxhover.png);}");

// A window holding a box of `groups` groups named "btn_0", "btn_1", ...
struct Box
{
    QWidget window;
    TNToolBox *box;
    QList<TNToolBoxItem *> items;

    // Groups after the third get the fallback name "类别N" from names.value. Each header text starts
    // with two tabs, and every group gets the same sizes.
    explicit Box(int groups)
    {
        window.resize(260, 700);
        // The box is a child of window. The destructor deletes it first, which removes it from
        // window's children, so window's own destruction afterwards does not delete it a second
        // time.
        box = new TNToolBox(&window);
        box->m_pContainer->setGeometry(0, 0, 240, 700);
        const QStringList names = {QStringLiteral("准考证号无法识别"), QStringLiteral("准考证号重复"),
                                   QStringLiteral("缺考")};
        for (int i = 0; i < groups; ++i) {
            auto *item = new TNToolBoxItem(box->m_pContainer);
            item->SetBtnObjectName(QStringLiteral("btn_%1").arg(i));
            item->SetBtnText(QStringLiteral("\t\t") + names.value(i, QStringLiteral("类别%1").arg(i)));
            item->SetBtnStyle(kHeaderStyle, 32, 240);
            item->SetItemSize(240, 130);
            item->SetScrollAreaGeometry(0, 0, 240, 130);
            item->SetSubItemSize(40, 200);
            box->AddItem(item);
            items.append(item);
        }
        window.show();
    }
    ~Box() { delete box; }

    // A body is the parent of the item's scroll area. shownBodies uses isHidden, which is true
    // only for an explicitly hidden widget, so it reports the box's own show and hide calls
    // regardless of whether the window is on screen.
    QWidget *body(int i) const { return items.at(i)->GetScrollArea()->parentWidget(); }
    QList<int> shownBodies() const
    {
        QList<int> shown;
        for (int i = 0; i < items.size(); ++i) {
            if (!body(i)->isHidden())
                shown.append(i);
        }
        return shown;
    }
    QPushButton *header(int i) const
    {
        // The header is found by object name, so after SetBtnObjectName renames it, header(i) no
        // longer finds it under its old index.
        return box->m_pContainer->findChild<QPushButton *>(QStringLiteral("btn_%1").arg(i));
    }
    QLabel *addRow(int group, const QString &text) const
    {
        // The label is created inside the item's content widget and then registered, so the item
        // places it and can delete it later.
        auto *row = new QLabel(text, items.at(group)->m_pContent);
        items.at(group)->AddSubItem(row);
        return row;
    }
};

// Returns 0 to n - 1 in order, and an empty list for n of 0 or less.
QList<int> allGroups(int n)
{
    QList<int> all;
    for (int i = 0; i < n; ++i)
        all.append(i);
    return all;
}

} // namespace

class TestToolBox : public QObject
{
    Q_OBJECT
private slots:
    void hideTextBeforeAnyShowDoesNothing();
    void headerReportsItsIndexQueued_data();
    void headerReportsItsIndexQueued();
    void currentIndexShowsOneBody_data();
    void currentIndexShowsOneBody();
    void rowsStackDownwards();
    void madeRowsFollowTheView();
    void destroyingTheBoxReleasesEachObjectOnce();
    void tooltipPlacement_data();
    void tooltipPlacement();
    void tooltipIsOneInstance();
    void tooltipOutlivesItsParent();
    void tooltipHidesAfterTheLastShow();
    void screenshots();
};

void TestToolBox::hideTextBeforeAnyShowDoesNothing()
{
    // Hiding before any show must not create the tip widget as a side effect.
    RWToolTip::hideText();
    for (QWidget *widget : QApplication::allWidgets())
        QVERIFY(!qobject_cast<RWToolTip *>(widget));
}

void TestToolBox::headerReportsItsIndexQueued_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    // Only the last character of the header name counts: "btn_12" reports 2, and a name with no
    // digit at the end reports 0.
    for (int i = 0; i <= 9; ++i)
        QTest::addRow("btn_%d", i) << QStringLiteral("btn_%1").arg(i) << i;
    QTest::newRow("btn_12: last digit only") << QStringLiteral("btn_12") << 2;
    QTest::newRow("btn_x: no digit") << QStringLiteral("btn_x") << 0;
}

void TestToolBox::headerReportsItsIndexQueued()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    Box box(10);
    // The clicked header is group 9's (group 0's for "btn_9"), renamed.
    const int clicked = index == 9 ? 0 : 9;
    QPushButton *header = box.header(clicked);
    box.items.at(clicked)->SetBtnObjectName(name);
    QSignalSpy reported(box.box, &TNToolBox::SigToolBtnIndex);

    // The report is queued: straight after the click there is no signal and every body is still
    // shown. wait() runs the event loop until the signal arrives, and after that only the reported
    // group's body is shown.
    header->click();
    QCOMPARE(reported.count(), 0);
    QCOMPARE(box.shownBodies(), allGroups(10));

    QVERIFY(reported.wait());
    QCOMPARE(reported.count(), 1);
    QCOMPARE(reported.at(0).at(0).toInt(), index);
    QCOMPARE(box.shownBodies(), QList<int>{index});
}

void TestToolBox::currentIndexShowsOneBody_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("shown");
    // Any index with no group, -1 or past the last, hides every body.
    QTest::newRow("-1 hides all") << -1 << QList<int>{};
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("past the last") << 3 << QList<int>{};
}

void TestToolBox::currentIndexShowsOneBody()
{
    QFETCH(int, index);
    Box box(3);
    box.box->SetCurrentIndex(index);
    QTEST(box.shownBodies(), "shown");
    // Headers stay visible whatever the index.
    for (int i = 0; i < 3; ++i)
        QVERIFY(box.header(i)->isVisible());
}

void TestToolBox::rowsStackDownwards()
{
    Box box(1);
    TNToolBoxItem *item = box.items.first();
    QList<QLabel *> rows;
    for (int i = 0; i < 3; ++i)
        rows.append(box.addRow(0, QStringLiteral("2026000%1").arg(i + 1)));

    // Three rows of 40 give a 200 x 120 content area, and row 2 sits at y = 2 * 40 = 80. Indexes
    // outside 0..2 return null.
    QCOMPARE(item->m_pContent->size(), QSize(200, 120));
    QCOMPARE(rows.at(2)->geometry(), QRect(0, 80, 200, 40));
    QCOMPARE(item->GetSubItemCount(), 3);
    QCOMPARE(item->GetSubItem(2), static_cast<QWidget *>(rows.at(2)));
    QVERIFY(!item->GetSubItem(3));
    QVERIFY(!item->GetSubItem(-1));

    QPointer<QLabel> first = rows.first();
    item->ClearSubItems();
    QCOMPARE(item->GetSubItemCount(), 0);
    // ClearSubItems deletes the row widgets at once, not later, since the QPointer is already null
    // on the next line.
    QVERIFY(!first);
}

// A thousand rows given by count: only the rows in view and a few around
// them have a widget, at their place, made again as they scroll back, with
// the backgrounds set while they had none.
void TestToolBox::madeRowsFollowTheView()
{
    Box box(1);
    TNToolBoxItem *item = box.items.first();
    QList<int> made;
    // The factory is called with a row index and must return a widget owned by the content area;
    // made records every call.
    item->SetSubItems(1000, [&](int i) {
        made << i;
        return new QLabel(QString::number(i), item->m_pContent);
    });
    // Posted deferred deletions are run first, so widgets waiting to be deleted are not counted.
    const auto rowsWithWidgets = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return item->m_pContent->findChildren<QLabel *>().size();
    };
    QCOMPARE(item->GetSubItemCount(), 1000);
    // The content is as tall as all 1000 rows, 1000 * 40 = 40000, even though at most 12 labels
    // exist at a time.
    QCOMPARE(item->m_pContent->size(), QSize(200, 40000));
    QVERIFY2(rowsWithWidgets() <= 12, qPrintable(QString::number(rowsWithWidgets())));
    QVERIFY(made.contains(0) && made.contains(3) && !made.contains(500));

    // The backgrounds are set while rows 998 and 999 have no widget yet, so the checks below show
    // they are applied when those rows are made.
    item->SetSubItemsBackground(QColor(Qt::white));
    item->SetSubItemBackground(2, QColor(221, 244, 253));
    item->SetSubItemBackground(998, QColor(248, 248, 248));
    QScrollBar *bar = item->GetScrollArea()->verticalScrollBar();
    // Scrolling to the end makes row 999, placed at y = 999 * 40 = 39960.
    bar->setValue(bar->maximum());
    QVERIFY(made.contains(999));
    QVERIFY(rowsWithWidgets() <= 12);
    auto *last = qobject_cast<QLabel *>(item->GetSubItem(999));
    QVERIFY(last && last->isVisible());
    QCOMPARE(last->text(), QStringLiteral("999"));
    QCOMPARE(last->geometry(), QRect(0, 39960, 200, 40));
    QCOMPARE(last->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(item->GetSubItem(998)->palette().color(QPalette::Window), QColor(248, 248, 248));
    QCOMPARE(item->SubItemIndex(last), 999);

    // A row out of view is made when asked for; back at the top, row 2 keeps its mark.
    made.clear();
    // Asking for row 500 calls the factory exactly once, although that row is out of view.
    QCOMPARE(qobject_cast<QLabel *>(item->GetSubItem(500))->text(), QStringLiteral("500"));
    QCOMPARE(made, QList<int>{500});
    bar->setValue(0);
    QCOMPARE(item->GetSubItem(2)->palette().color(QPalette::Window), QColor(221, 244, 253));
    // Back at the top, the widget made for row 999 no longer stands for any row, so its index is
    // -1.
    QCOMPARE(item->SubItemIndex(last), -1);
    QVERIFY(rowsWithWidgets() <= 12);

    item->ClearSubItems();
    QCOMPARE(item->GetSubItemCount(), 0);
    QVERIFY(!item->GetSubItem(0));
    QCOMPARE(rowsWithWidgets(), 0);
}

void TestToolBox::destroyingTheBoxReleasesEachObjectOnce()
{
    // The Box is created on the heap so it can be deleted inside the test, after every object in
    // it has been watched.
    auto *box = new Box(2);
    box->addRow(0, QStringLiteral("a"));
    box->addRow(1, QStringLiteral("b"));
    box->addRow(1, QStringLiteral("c"));

    // The watched set is the container, all its descendants, each item and each item's layout. The
    // lambda captures object by value and released by reference, so every destroyed signal counts
    // against its own object while released is still alive.
    QSet<QObject *> objects{box->box->m_pContainer};
    for (QObject *child : box->box->m_pContainer->findChildren<QObject *>())
        objects << child;
    for (TNToolBoxItem *item : box->items)
        objects << item << item->layout();
    QHash<QObject *, int> released;
    for (QObject *object : objects)
        connect(object, &QObject::destroyed, this, [&released, object] { ++released[object]; });
    // More than 20 objects shows the tree was really collected, so an empty set cannot pass the
    // check.
    QVERIFY(objects.size() > 20);

    delete box;
    for (QObject *object : objects)
        QCOMPARE(released.value(object), 1);
}

void TestToolBox::tooltipPlacement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("atX"); // in the parent, before the pull to the left
    QTest::addColumn<bool>("pulledLeft");

    // The parent is 300 wide. At x 20 the tip fits. At x 280 it is pulled left to end 5 px inside
    // the parent. The long text is wider than the parent, so it is pulled past the left edge.
    QTest::newRow("room enough") << QStringLiteral("满分10分") << 20 << false;
    QTest::newRow("near the right edge") << QStringLiteral("满分10分") << 280 << true;
    QTest::newRow("wider than the parent")
        << QStringLiteral("请输入分值区间为[0，10]且区间最小单元为0.5分的分值，超出范围的分值不会被保存") << 0 << true;
}

// The parent sits at (100, 50) in its own parent, whose coordinates the
// point is given in.
void TestToolBox::tooltipPlacement()
{
    QFETCH(QString, text);
    QFETCH(int, atX);
    QFETCH(bool, pulledLeft);
    QWidget window;
    window.resize(600, 400);
    auto *parent = new QWidget(&window);
    parent->setGeometry(100, 50, 300, 200);
    window.show();

    // The point is in window coordinates: (100 + atX, 60) becomes (atX, 10) inside the parent,
    // which is why y is 10.
    RWToolTip::showText(QPoint(100 + atX, 50 + 10), text, parent);
    auto *tip = parent->findChild<RWToolTip *>();
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->text(), text);
    QCOMPARE(tip->y(), 10);
    if (pulledLeft)
        QCOMPARE(tip->x(), parent->width() - tip->width() - 5);
    else
        QCOMPARE(tip->x(), atX);
    // A tip 400 wide would land at 300 - 400 - 5 = -105, so its right end stays 5 px inside and
    // its left end sticks out.
    if (tip->width() > parent->width())
        QVERIFY(tip->x() < 0);
    RWToolTip::hideText();
    QVERIFY(!tip->isVisible());
}

void TestToolBox::tooltipIsOneInstance()
{
    QWidget first;
    QWidget second;
    RWToolTip::showText(QPoint(5, 5), QStringLiteral("一"), &first);
    auto *tip = first.findChild<RWToolTip *>();
    QVERIFY(tip);
    // A null parent keeps the tip under first. Showing it with second moves the same tip there, so
    // only one exists.
    RWToolTip::showText(QPoint(5, 5), QStringLiteral("二"), nullptr); // keeps the parent
    QCOMPARE(first.findChildren<RWToolTip *>(), QList<RWToolTip *>{tip});
    RWToolTip::showText(QPoint(5, 5), QStringLiteral("三"), &second);
    QCOMPARE(second.findChildren<RWToolTip *>(), QList<RWToolTip *>{tip});
    QVERIFY(first.findChildren<RWToolTip *>().isEmpty());
    RWToolTip::hideText();
}

// The hint goes down with the widget it was given; the next one is new.
void TestToolBox::tooltipOutlivesItsParent()
{
    {
        // The tip is a child of gone, so it is destroyed with it. The next show has to build a new
        // one under next.
        QWidget gone;
        RWToolTip::showText(QPoint(5, 5), QStringLiteral("一"), &gone);
    }
    QWidget next;
    next.show();
    RWToolTip::showText(QPoint(5, 5), QStringLiteral("二"), &next);
    auto *tip = next.findChild<RWToolTip *>();
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->text(), QStringLiteral("二"));
    RWToolTip::hideText();
}

void TestToolBox::tooltipHidesAfterTheLastShow()
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    RWToolTip::showText(QPoint(10, 10), QStringLiteral("第一次"), &window);
    auto *tip = window.findChild<RWToolTip *>();
    QTest::qWait(1000);
    // Under load the wait may run past the first hiding time.
    QVERIFY(tip->isVisible() || sinceFirst.elapsed() >= 1500);

    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // The second show replaces the text and restarts the hiding time. The tip must disappear no
    // sooner than 1500 ms after it, and its text is cleared on hiding.
    RWToolTip::showText(QPoint(10, 10), QStringLiteral("第二次"), &window);
    QCOMPARE(tip->text(), QStringLiteral("第二次"));
    QTRY_VERIFY_WITH_TIMEOUT(!tip->isVisible(), 5000);
    QVERIFY2(sinceSecond.elapsed() >= 1500, qPrintable(QString::number(sinceSecond.elapsed())));
    QVERIFY(tip->text().isEmpty());
}

void TestToolBox::screenshots()
{
    // The screenshot shows group 1 open with three rows, since SetCurrentIndex(1) hides the other
    // bodies.
    Box box(3);
    for (const QString &row : {QStringLiteral("20260001  张三"), QStringLiteral("20260002  李四"),
                               QStringLiteral("20260003  王五")})
        box.addRow(1, row);
    box.box->SetCurrentIndex(1);
    QVERIFY(DeskTest::screenshot(box.box->m_pContainer, QStringLiteral("shell"), QStringLiteral("toolbox.png")));

    QWidget window;
    window.resize(560, 160);
    window.setStyleSheet(QStringLiteral("background:rgb(242,242,242);"));
    window.show();
    RWToolTip::showText(QPoint(150, 60), QStringLiteral("请输入分值区间为[0，10]且区间最小单元为0.5分的分值"), &window);
    QVERIFY(DeskTest::screenshot(&window, QStringLiteral("shell"), QStringLiteral("tooltip.png")));
    // The shared tip is hidden after the screenshot so it is not left shown for later tests.
    RWToolTip::hideText();
}

DESK_TEST_MAIN(TestToolBox)
#include "tst_toolbox.moc"
