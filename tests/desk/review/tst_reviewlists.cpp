/*
 * Tests how the main window fills and draws its review lists in the three modes. The private
 * helpers `groups`, `list`, `build` and `load` pick the window's member for a given mode, so one
 * test body can cover normal, hand and sheet cards. Tests that read the database open a `DeskDb`
 * and install the mode's subject; some also seed rows through `fillRows`. The other tests fill the
 * window's lists by hand and call the row builders. The checks cover the loaders, the guard flag,
 * row layout and naming, rebuilding, lazy rows for long lists, action texts, signal wiring and
 * screenshots.
 */
#include "DeskTest.h"
#include "ErrorHandleItem.h"
#include "ExceptionItemName.h"
#include "JVMainWindows.h"
#include "ReviewFixture.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace ReviewFixture;
using Role = ExceptionItemName::Role;

namespace {

// How many connections clicked(bool) has; QObject::receivers is protected.
int clickReceivers(QPushButton *button)
{
    // A class derived from QObject may take the address of the protected `receivers`, and the
    // resulting member pointer can then be applied to any QObject, including this button.
    struct Access : QObject
    {
        static auto method() { return &Access::receivers; }
    };
    // The `SIGNAL` macro gives the string form of the signature that `receivers` expects. The
    // result is the number of live connections on `clicked(bool)`.
    return (button->*Access::method())(SIGNAL(clicked(bool)));
}

// Counts the queued calls delivered to one object.
class QueuedCalls : public QObject
{
public:
    // Public so a test can reset it between phases and count only the calls that follow.
    int count = 0;
    // Queued connections deliver their slot calls as `MetaCall` events. Returning false lets each
    // event through, so the filter counts calls without stopping them.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// `page` goes into `m_sheet`. The guid defaults to empty, and `everyNameDecodes` relies on that to
// expect no `rowGuid` property on the button.
StuScanInfo item(const QString &sysid, int errorCode, const QString &guid = QString(), int page = 0)
{
    StuScanInfo info;
    info.m_sysid = sysid;
    info.m_errorCode = errorCode;
    info.m_guid = guid;
    info.m_sheet = page;
    return info;
}

// The buttons of a row by the role their name decodes to.
QMap<Role, QPushButton *> rowButtons(QWidget *row, ReviewLoader::Mode mode)
{
    // Keyed by role, so two buttons decoding to the same role would leave only the later one.
    // `everyNameDecodesToItsItem` checks that the roles in a row are distinct.
    QMap<Role, QPushButton *> buttons;
    for (QPushButton *button : row->findChildren<QPushButton *>())
        buttons.insert(ExceptionItemName::decode(mode, button->objectName()).role, button);
    return buttons;
}

} // namespace

// The window's test class: a friend of the window.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void loadersFillTheirModeOnly_data();
    void loadersFillTheirModeOnly();
    void heldGuardLeavesTheWindow();
    void recordsTabLoadsTheHandLists();
    void groupRows_data();
    void groupRows();
    void buildingTwiceLeavesOneSet();
    void longListMakesRowsAsTheyShow();
    void everyNameDecodesToItsItem();
    void kindTexts_data();
    void kindTexts();
    void connections();
    void screenshots_data();
    void screenshots();

private:
    static QList<TNToolBoxItem *> groups(JVMainWindows &w, Mode mode);
    static QList<StuScanInfo> &list(JVMainWindows &w, Mode mode, int category);
    static void build(JVMainWindows &w, Mode mode, int category);
    static bool load(JVMainWindows &w, Mode mode);
    static QVector<int> windowSizes(JVMainWindows &w, Mode mode);
    static QVector<int> windowCounters(JVMainWindows &w);
    static bool fillRows();
};

QList<TNToolBoxItem *> MainWindowTest::groups(JVMainWindows &w, Mode mode)
{
    // Any mode other than Normal or Hand falls through to the sheet list. The list of group
    // pointers is returned by value.
    return mode == Mode::Normal ? w.m_ToolBoxItemList : mode == Mode::Hand ? w.m_HandToolBoxItemList
                                                                          : w.m_SheetToolBoxItemList;
}

QList<StuScanInfo> &MainWindowTest::list(JVMainWindows &w, Mode mode, int category)
{
    // Returned by reference, so a test's appends land in the window's own list and the builders
    // see them.
    const std::size_t i = std::size_t(category);
    return mode == Mode::Normal ? w.m_ErrorInfoList[i] : mode == Mode::Hand ? w.m_HandErrorInfoList[i]
                                                                            : w.m_SheetErrorInfoList[i];
}

void MainWindowTest::build(JVMainWindows &w, Mode mode, int category)
{
    switch (mode) {
    // Each builder makes the rows of one category from that category's list.
    case Mode::Normal: w.ToolBoxSetErrorItems(category); break;
    case Mode::Hand: w.ToolBoxSetHandErrorItems(category); break;
    case Mode::Sheet: w.ToolBoxSetSheetErrorItems(category); break;
    }
}

bool MainWindowTest::load(JVMainWindows &w, Mode mode)
{
    switch (mode) {
    // The window loader's result is passed through; `loadersFillTheirModeOnly` expects it to be
    // false after a load that succeeds.
    case Mode::Normal: return w.GetErrorInfo();
    case Mode::Hand: return w.GetHandErrorInfo();
    case Mode::Sheet: return w.GetSheetErrorInfo();
    }
    // Reached only for a `Mode` value outside the three cases.
    return true;
}

QVector<int> MainWindowTest::windowSizes(JVMainWindows &w, Mode mode)
{
    QVector<int> out;
    // One size per category of the mode, in category order, so the vector compares directly with
    // `sizes(expected)`.
    for (int c = 0; c < ReviewLoader::categoryCount(mode); ++c)
        out << list(w, mode, c).size();
    return out;
}

QVector<int> MainWindowTest::windowCounters(JVMainWindows &w)
{
    // Eight counters in a fixed order. It matches `counters(expected.counters)` and the
    // `QVector<int>(8, 0)` of an empty database.
    return {w.m_iSuccessStuNum,      w.m_iUploadedStuNum,       w.m_iUnUploadStuNum, w.m_iNormalStuNum,
            w.m_iPlanStuNum,         w.m_iHandledErrorStuNum,   w.m_iUnhandledErrorStuNum,
            w.m_iUnscannedStuNum};
}

// Open rows of every errorCode, handled rows, a missing page, an absent
// student and normal students.
bool MainWindowTest::fillRows()
{
    // `ok` short-circuits, so once an add fails the later adds are skipped and the caller's
    // `QVERIFY` fails.
    bool ok = true;
    for (int code = 1; code <= 10; ++code) {
        // For example, code 3 pads to "0003", giving sysid "20260003". Its page field becomes 3 %
        // 2 = 1, so open rows alternate between the two pages.
        const QString sysid = QStringLiteral("2026%1").arg(code, 4, 10, QLatin1Char('0'));
        DataFixture::ErrorRow open = errorRow(sysid, code);
        open.page = code % 2;
        ok = ok && DataFixture::addPage(page(sysid, 0, 2, code)) && DataFixture::addErrorRow(open);
        // The handled copy of each code uses code + 100 as its number (code 3 gives "20260103")
        // and passes 2 as the third argument of `errorRow`.
        DataFixture::ErrorRow handled = errorRow(QStringLiteral("2026%1").arg(code + 100, 4, 10, QLatin1Char('0')), code, 2);
        ok = ok && DataFixture::addErrorRow(handled);
    }
    // Student 20260200 gets pages 0 and 1, with page 0 marked absent.
    DataFixture::Page absent = page(QStringLiteral("20260200"), 0, 3);
    absent.isAbsent = 1;
    ok = ok && DataFixture::addPage(absent) && DataFixture::addPage(page(QStringLiteral("20260200"), 1, 3));
    // Student 20260201 has only page 1, carrying code 8, which is the missing page of the list
    // above.
    ok = ok && DataFixture::addPage(page(QStringLiteral("20260201"), 1, 3, 8));
    for (int i = 0; i < 3; ++i) {
        // Three normal students, 20260300 to 20260302, whose answer info holds 0, 1 and 2 at key
        // 13.
        DataFixture::Page normal = page(QStringLiteral("2026030%1").arg(i), 0, 3);
        normal.answerInfo = DataFixture::answerInfo(0, {{13, double(i)}});
        ok = ok && DataFixture::addPage(normal);
    }
    return ok;
}

void MainWindowTest::loadersFillTheirModeOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(Mode::Normal);
    QTest::newRow("hand") << int(Mode::Hand);
    QTest::newRow("sheet") << int(Mode::Sheet);
}

// The window holds what the loader reads, and the other modes' lists stay.
void MainWindowTest::loadersFillTheirModeOnly()
{
    QFETCH(int, mode);
    const Mode m = Mode(mode);
    DeskDb db;
    QVERIFY(installSubject(m));
    QVERIFY(fillRows());
    bool canLoad = true;
    ReviewData expected;
    // The expected data comes straight from `ReviewLoader`, before any window exists, so the
    // window's lists and counters must equal what the loader itself produced.
    QVERIFY(ReviewLoader::load(m, canLoad, expected));

    JVMainWindows w;
    // Every category of every mode gets a marker item. After the load the chosen mode's lists must
    // have been replaced while the other modes' lists still hold only the marker.
    for (Mode other : {Mode::Normal, Mode::Hand, Mode::Sheet}) {
        for (int c = 0; c < ReviewLoader::categoryCount(other); ++c)
            list(w, other, c).append(item(QStringLiteral("marker"), 0));
    }
    // Non-default values set before the load show that the loader resets the image index to 0 and
    // sets this label's visibility by mode.
    w.m_iExceptionImageIndex = 3;
    w.ui->lableNoException->setHidden(false);
    QVERIFY(!load(w, m));

    QCOMPARE(windowSizes(w, m), sizes(expected));
    QCOMPARE(list(w, m, 0).first().m_sysid, expected.lists.at(0).first().m_sysid);
    QCOMPARE(windowCounters(w), counters(expected.counters));
    QCOMPARE(w.m_NormalStuMap.keys(), expected.students.keys());
    // In normal mode the student map is empty; in hand and sheet mode the load fills it.
    QCOMPARE(w.m_NormalStuMap.isEmpty(), m == Mode::Normal);
    QCOMPARE(w.ui->lableNoException->isHidden(), m != Mode::Normal);
    QCOMPARE(w.ui->label_erroeNum->text(), QString::number(expected.openItems));
    QVERIFY(!w.ui->label_erroeNum->isHidden());
    QCOMPARE(w.m_iExceptionImageIndex, 0);
    QVERIFY(w.m_bCanGetErrorInfo);
    for (Mode other : {Mode::Normal, Mode::Hand, Mode::Sheet}) {
        if (other == m)
            continue;
        for (int c = 0; c < ReviewLoader::categoryCount(other); ++c) {
            QCOMPARE(list(w, other, c).size(), 1);
            QCOMPARE(list(w, other, c).first().m_sysid, QStringLiteral("marker"));
        }
    }

    // An empty database hides the badge with an empty text.
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError")));
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfo")));
    load(w, m);
    QCOMPARE(w.ui->label_erroeNum->text(), QString());
    QVERIFY(w.ui->label_erroeNum->isHidden());
    QCOMPARE(windowCounters(w), QVector<int>(8, 0));
}

void MainWindowTest::heldGuardLeavesTheWindow()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(fillRows());
    JVMainWindows w;
    w.m_iPlanStuNum = 42;
    w.m_iExceptionImageIndex = 3;
    w.ui->label_erroeNum->setText(QStringLiteral("5"));
    // With the guard false the loader must do nothing. The seven normal categories stay empty even
    // though `fillRows` wrote rows, and each preset value survives.
    w.m_bCanGetErrorInfo = false;
    w.GetErrorInfo();
    QCOMPARE(windowSizes(w, Mode::Normal), QVector<int>(7, 0));
    QCOMPARE(w.m_iPlanStuNum, 42);
    QCOMPARE(w.m_iExceptionImageIndex, 3);
    QCOMPARE(w.ui->label_erroeNum->text(), QStringLiteral("5"));
    QVERIFY(!w.m_bCanGetErrorInfo);
}

// Opening the records tab in hand mode loads the hand-mode lists.
void MainWindowTest::recordsTabLoadsTheHandLists()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    QVERIFY(fillRows());
    JVMainWindows w;
    {
        // Blocking the tab widget keeps the tab change from firing its handler. `OnMainTabChange`
        // then runs once, by the direct call below.
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentWidget(w.ui->tab_3);
    }
    w.OnMainTabChange();
    // Eight hand categories. The last, handled one holds the ten handled rows from `fillRows`, and
    // each other listed category holds one open row. The normal lists stay empty.
    QCOMPARE(windowSizes(w, Mode::Hand), QVector<int>({1, 1, 1, 1, 1, 1, 1, 10}));
    QCOMPARE(windowSizes(w, Mode::Normal), QVector<int>(7, 0));
    QCOMPARE(w.m_NormalStuMap.size(), 5);
}

void MainWindowTest::groupRows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("ignoreAll");
    QTest::addColumn<QString>("title");

    // Header titles carry two leading tabs and the item count in full-width brackets. An empty
    // group shows no count and gets no ignore-all row.
    QTest::newRow("normal objective") << int(Mode::Normal) << 4 << 3 << true << QStringLiteral("\t\t客观题异常（3）");
    QTest::newRow("normal objective, empty") << int(Mode::Normal) << 4 << 0 << false << QStringLiteral("\t\t客观题异常");
    QTest::newRow("normal duplicates") << int(Mode::Normal) << 1 << 11 << false << QStringLiteral("\t\t准考证号重复（11）");
    QTest::newRow("hand objective") << int(Mode::Hand) << 4 << 2 << true << QStringLiteral("\t\t客观题异常（2）");
    QTest::newRow("hand subjective") << int(Mode::Hand) << 6 << 1 << false << QStringLiteral("\t\t主观题异常（1）");
    QTest::newRow("sheet objective") << int(Mode::Sheet) << 6 << 2 << true << QStringLiteral("\t\t客观题异常（2）");
    QTest::newRow("sheet objective, empty") << int(Mode::Sheet) << 6 << 0 << false << QStringLiteral("\t\t客观题异常");
    QTest::newRow("sheet handled") << int(Mode::Sheet) << 9 << 2 << false << QStringLiteral("\t\t已处理（2）");
}

void MainWindowTest::groupRows()
{
    QFETCH(int, mode);
    QFETCH(int, category);
    QFETCH(int, items);
    QFETCH(bool, ignoreAll);
    QFETCH(QString, title);
    const Mode m = Mode(mode);
    JVMainWindows w;
    for (int i = 0; i < items; ++i)
        list(w, m, category).append(item(QStringLiteral("S%1").arg(i), 6, QStringLiteral("g%1").arg(i)));
    build(w, m, category);

    TNToolBoxItem *group = groups(w, m).at(category);
    // An objective group with items starts with one ignore-all row, which shifts every item row
    // down by one.
    const int first = ignoreAll ? 1 : 0;
    QCOMPARE(group->GetSubItemCount(), items + first);
    TNToolBox *box = m == Mode::Normal ? w.m_pToolBox : m == Mode::Hand ? w.m_pHandToolBox : w.m_pSheetToolBox;
    auto *header = box->m_pContainer->findChild<QPushButton *>(QStringLiteral("btn_%1").arg(category));
    QVERIFY(header);
    QCOMPARE(header->text(), title);
    if (ignoreAll) {
        auto *button = group->GetSubItem(0)->findChild<QPushButton *>(QStringLiteral("ignoreAll"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("全部忽略,自动处理"));
        QCOMPARE(button->geometry(), QRect(40, 5, 140, 20));
        // `disconnect` returns true only when that exact connection existed, so this checks the
        // wiring to `OnIgnoreAll` without clicking the button.
        QVERIFY(QObject::disconnect(button, &QPushButton::clicked, &w, qOverload<>(&JVMainWindows::OnIgnoreAll)));
        QCOMPARE(dynamic_cast<ErrorHandleItem *>(group->GetSubItem(0)) != nullptr, m == Mode::Hand);
    }
    // Normal rows are 219 wide and the other modes' rows 240; every row is 32 high.
    const int width = m == Mode::Normal ? 219 : 240;
    for (int i = 0; i < items; ++i) {
        QWidget *row = group->GetSubItem(i + first);
        QCOMPARE(row->size(), QSize(width, 32));
        QCOMPARE(row->parentWidget(), group->m_pContent);
        const QString name = ExceptionItemName::name(m, category, i, Role::Item);
        auto *button = row->findChild<QPushButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), QStringLiteral("S%1").arg(i));
        if (m == Mode::Hand) {
            auto *handRow = dynamic_cast<ErrorHandleItem *>(row);
            QVERIFY(handRow);
            QCOMPARE(handRow->m_pItemButton, button);
            // A hand row built for these items has no second button.
            QVERIFY(!handRow->m_pSecond);
            QCOMPARE(row->maximumWidth(), 240);
        }
    }
    // The scroll area size is checked only for hand (240 by 300) and sheet (240 by 250).
    if (m != Mode::Normal)
        QCOMPARE(group->GetScrollArea()->size(), QSize(240, m == Mode::Hand ? 300 : 250));
}

void MainWindowTest::buildingTwiceLeavesOneSet()
{
    JVMainWindows w;
    for (int i = 0; i < 4; ++i)
        list(w, Mode::Normal, 4).append(item(QStringLiteral("S%1").arg(i), 6));
    // Building the same category twice must replace the rows, not add to them. Four items plus the
    // ignore-all row still give five sub-items.
    build(w, Mode::Normal, 4);
    build(w, Mode::Normal, 4);
    TNToolBoxItem *group = w.m_ToolBoxItemList.at(4);
    QCOMPARE(group->GetSubItemCount(), 5);
    QCOMPARE(group->m_pContent->findChildren<QPushButton *>(QStringLiteral("ignoreAll")).size(), 1);
    // One button each for the last item's name and the first item's action name shows that no
    // duplicate row survived the second build.
    QCOMPARE(group->m_pContent->findChildren<QPushButton *>(QStringLiteral("Tips3")).size(), 1);
    QCOMPARE(group->m_pContent->findChildren<QPushButton *>(QStringLiteral("TipsHandle0")).size(), 1);
}

// Two thousand objective items: rows only for the view, the last one made
// at the end of the scroll with its own item, and a click on it selects that
// item.
void MainWindowTest::longListMakesRowsAsTheyShow()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    for (int i = 0; i < 2000; ++i)
        list(w, Mode::Normal, 4).append(item(QStringLiteral("S%1").arg(i), 6, QStringLiteral("g%1").arg(i)));
    {
        // The signal is blocked so switching to the review tab runs no tab-change handler over the
        // list filled by hand.
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.show();
    w.reopenCategory(Mode::Normal, 4);
    TNToolBoxItem *group = w.m_ToolBoxItemList.at(4);
    QCOMPARE(group->GetSubItemCount(), 2001);
    // The content keeps the full height of all 2001 rows (64032 pixels), so the scroll range is
    // right even though only visible rows exist.
    QCOMPARE(group->m_pContent->height(), 2001 * 32);
    // Deferred deletes are flushed so rows dropped from view are gone before the buttons are
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(group->m_pContent->findChildren<QPushButton *>().size() < 60);

    QScrollBar *bar = group->GetScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(group->m_pContent->findChildren<QPushButton *>().size() < 60);
    auto *last = group->m_pContent->findChild<QPushButton *>(ExceptionItemName::name(Mode::Normal, 4, 1999, Role::Item));
    QVERIFY(last && last->isVisible());
    QCOMPARE(last->text(), QStringLiteral("S1999"));
    QCOMPARE(last->property("rowGuid").toString(), QStringLiteral("g1999"));
    // Item 1999 sits at y = 2000 × 32 = 64000, because the ignore-all row takes row 0.
    QCOMPARE(last->parentWidget()->geometry(), QRect(0, 2000 * 32, 219, 32));
    last->click();
    QCoreApplication::processEvents();
    // The click selects by the row's own item, so the current index and student are those of item
    // 1999.
    QCOMPARE(w.m_iCurItemIndex, 1999);
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("S1999"));
}

// Every button of every category in the three modes: its name decodes to
// its category, its item's index and its role, and it carries its item's
// identity.
void MainWindowTest::everyNameDecodesToItsItem()
{
    JVMainWindows w;
    for (Mode m : {Mode::Normal, Mode::Hand, Mode::Sheet}) {
        for (int c = 0; c < ReviewLoader::categoryCount(m); ++c) {
            for (int i = 0; i < 11; ++i) {
                // Odd items have a guid, even ones are known by number and page.
                const QString guid = i % 2 ? QStringLiteral("guid-%1-%2").arg(c).arg(i) : QString();
                // Page is `i % 3`, so numbers, pages and guids vary together, and each button's
                // properties must come from its own source item.
                list(w, m, c).append(item(QStringLiteral("N%1-%2").arg(c).arg(i), 1, guid, i % 3));
            }
            build(w, m, c);
            TNToolBoxItem *group = groups(w, m).at(c);
            const int first = group->GetSubItemCount() - 11;
            // Only the objective category (4, or 6 in sheet mode) has the extra first row. The
            // other categories start their items at row 0.
            QCOMPARE(first, c == (m == Mode::Sheet ? 6 : 4) ? 1 : 0);
            for (int r = first; r < group->GetSubItemCount(); ++r) {
                const QList<QPushButton *> buttons = group->GetSubItem(r)->findChildren<QPushButton *>();
                const bool absent = c == ExceptionItemName::absentCategory(m);
                // A row in the mode's absent category has a third button for its second action;
                // other rows have an item button and one action button.
                QCOMPARE(buttons.size(), absent ? 3 : 2);
                QSet<int> roles;
                for (QPushButton *button : buttons) {
                    const ExceptionItemName::Decoded d = ExceptionItemName::decode(m, button->objectName());
                    QVERIFY2(d.isValid(), qPrintable(button->objectName()));
                    QCOMPARE(d.category, c);
                    // The decoded index counts items, not rows, so the ignore-all row is
                    // subtracted.
                    QCOMPARE(d.index, r - first);
                    roles.insert(int(d.role));
                    const StuScanInfo &source = list(w, m, c).at(d.index);
                    if (source.m_guid.isEmpty())
                        QVERIFY(!button->property("rowGuid").isValid());
                    else
                        QCOMPARE(button->property("rowGuid").toString(), source.m_guid);
                    QCOMPARE(button->property("rowStusysid").toString(), source.m_sysid);
                    QCOMPARE(button->property("rowPage").toInt(), source.m_sheet);
                }
                QCOMPARE(roles.size(), buttons.size());
                QCOMPARE(rowButtons(group->GetSubItem(r), m).value(Role::Item)->text(),
                         list(w, m, c).at(r - first).m_sysid);
            }
        }
    }
    const auto decoded = [](Mode m, const char *name) {
        const ExceptionItemName::Decoded d = ExceptionItemName::decode(m, QLatin1String(name));
        return QVector<int>{d.category, d.index, int(d.role)};
    };
    // Names end in the item index, and an infix before the index selects the role: "IdRepeat10" is
    // the item button of index 10 in category 1, and "IdRepeatHandle10" is its action button.
    QCOMPARE(decoded(Mode::Normal, "IdRepeat10"), QVector<int>({1, 10, int(Role::Item)}));
    QCOMPARE(decoded(Mode::Normal, "IdRepeatHandle10"), QVector<int>({1, 10, int(Role::Action)}));
    QCOMPARE(decoded(Mode::Sheet, "SheetMiss3"), QVector<int>({5, 3, int(Role::Item)}));
    QCOMPARE(decoded(Mode::Sheet, "SheetMissHandle3"), QVector<int>({5, 3, int(Role::Action)}));
    QCOMPARE(decoded(Mode::Sheet, "SheetMissUnHandle3"), QVector<int>({5, 3, int(Role::SecondAction)}));
    QCOMPARE(decoded(Mode::Hand, "MissUnHandle0"), QVector<int>({2, 0, int(Role::SecondAction)}));
    // Stems shared by modes mean their own mode's category.
    QCOMPARE(decoded(Mode::Normal, "SheetChooseError2"), QVector<int>({5, 2, int(Role::Item)}));
    // The same stem decodes to category 5 in normal mode but 7 in sheet mode, so decoding always
    // needs the mode.
    QCOMPARE(decoded(Mode::Sheet, "SheetChooseError2"), QVector<int>({7, 2, int(Role::Item)}));
    QCOMPARE(decoded(Mode::Hand, "HandledHandle4"), QVector<int>({7, 4, int(Role::Action)}));
    // Each of these fails to decode in normal mode, including a stem that is valid in sheet mode.
    for (const char *name : {"Miss", "MissX", "ignoreAll", "SheetMiss3", "ReadSubjectError1"})
        QVERIFY2(!ExceptionItemName::decode(Mode::Normal, QLatin1String(name)).isValid(), name);
}

void MainWindowTest::kindTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("texts");
    const QString image = QStringLiteral("扫描图像不合格");
    const QString absent = QStringLiteral("缺考");
    const QString objective = QStringLiteral("客观题异常");
    const QString optional = QStringLiteral("选做题异常");
    // errorCode 1 to 10.
    QTest::newRow("normal") << int(Mode::Normal)
                            << QStringList{image, {}, QStringLiteral("准考证号无法识别"), absent,
                                           QStringLiteral("准考证号重复"), objective, {}, {}, optional, {}};
    QTest::newRow("hand") << int(Mode::Hand)
                          << QStringList{image, {}, QStringLiteral("准考证号无法识别"), absent,
                                         QStringLiteral("准考证号重复"), objective, {}, {}, optional,
                                         QStringLiteral("主观题异常")};
    QTest::newRow("sheet") << int(Mode::Sheet)
                           << QStringList{image, {}, QStringLiteral("准考证无法识别"), absent,
                                          QStringLiteral("重复异常"), objective, QStringLiteral("页码无法识别"), {},
                                          optional, QStringLiteral("主观题异常")};
}

void MainWindowTest::kindTexts()
{
    QFETCH(int, mode);
    QFETCH(QStringList, texts);
    const Mode m = Mode(mode);
    JVMainWindows w;
    // Ten rows, one per error code, in the mode's handled category. The list has as many entries
    // as the group has rows, so no ignore-all row is expected here.
    const int handled = ExceptionItemName::handledCategory(m);
    for (int code = 1; code <= 10; ++code)
        list(w, m, handled).append(item(QStringLiteral("H%1").arg(code), code));
    build(w, m, handled);
    TNToolBoxItem *group = groups(w, m).at(handled);
    QStringList shown;
    for (int r = 0; r < group->GetSubItemCount(); ++r)
        shown << rowButtons(group->GetSubItem(r), m).value(Role::Action)->text();
    QCOMPARE(shown, texts);
}

void MainWindowTest::connections()
{
    JVMainWindows w;
    for (Mode m : {Mode::Normal, Mode::Hand})
        for (int c : {0, 2, 4, ExceptionItemName::handledCategory(m)}) {
            // Code 4 and guid "g" for categories 0, 2, 4 and the handled one of normal and hand
            // mode.
            list(w, m, c).append(item(QStringLiteral("C%1").arg(c), 4, QStringLiteral("g")));
            build(w, m, c);
        }
    const auto buttons = [&](Mode m, int c) {
        TNToolBoxItem *group = groups(w, m).at(c);
        // The last sub-item is the item row even when an ignore-all row comes first.
        return rowButtons(group->GetSubItem(group->GetSubItemCount() - 1), m);
    };
    QueuedCalls queued;
    w.installEventFilter(&queued);

    // Item buttons call directly: the slot has run when the click returns.
    QPushButton *itemButton = buttons(Mode::Normal, 0).value(Role::Item);
    w.m_iCurImageIndex = 5;
    itemButton->click();
    // The index is already 0 when `click` returns, so the item button calls its slot directly.
    QCOMPARE(w.m_iCurImageIndex, 0);
    QCoreApplication::processEvents();
    // Events left over from the item click are drained and the count is reset, so only the action
    // button's delivery is counted next.
    queued.count = 0;
    QVERIFY(QObject::disconnect(itemButton, &QPushButton::clicked, &w, &JVMainWindows::OnSelectErrorItem));

    // Action buttons go through the event loop. The handler is held off, so
    // it leaves the rows, and this button, as they are.
    w.m_bCanDeleteItem = false;
    QPushButton *remove = buttons(Mode::Normal, 0).value(Role::Action);
    QCOMPARE(remove->text(), QStringLiteral("删除"));
    remove->click();
    // Nothing is delivered until the event loop runs; one `MetaCall` then shows that the action is
    // queued.
    QCOMPARE(queued.count, 0);
    QCoreApplication::processEvents();
    QCOMPARE(queued.count, 1);
    QVERIFY(QObject::disconnect(remove, &QPushButton::clicked, &w, &JVMainWindows::OnDeleteItem));

    for (Mode m : {Mode::Normal, Mode::Hand}) {
        const QMap<Role, QPushButton *> absent = buttons(m, 2);
        // Both buttons of an absent row go to `OnDeleteItem`; the texts tell them apart.
        QCOMPARE(absent.value(Role::Action)->text(), QStringLiteral("缺考"));
        QCOMPARE(absent.value(Role::SecondAction)->text(), QStringLiteral("非缺考"));
        QVERIFY(QObject::disconnect(absent.value(Role::Action), &QPushButton::clicked, &w, &JVMainWindows::OnDeleteItem));
        QVERIFY(QObject::disconnect(absent.value(Role::SecondAction), &QPushButton::clicked, &w,
                                    &JVMainWindows::OnDeleteItem));
        QPushButton *kind = buttons(m, ExceptionItemName::handledCategory(m)).value(Role::Action);
        // The action button of a handled row has exactly one connection, and it goes to
        // `OnSelectErrorItem`.
        QCOMPARE(clickReceivers(kind), 1);
        QVERIFY(QObject::disconnect(kind, &QPushButton::clicked, &w, &JVMainWindows::OnSelectErrorItem));
    }
    // The Tips action is wired in hand mode only.
    QCOMPARE(clickReceivers(buttons(Mode::Normal, 4).value(Role::Action)), 0);
    QPushButton *handTips = buttons(Mode::Hand, 4).value(Role::Action);
    QCOMPARE(clickReceivers(handTips), 1);
    QVERIFY(QObject::disconnect(handTips, &QPushButton::clicked, &w, &JVMainWindows::OnDeleteItem));
}

void MainWindowTest::screenshots_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("openGroup");
    QTest::addColumn<QString>("file");
    QTest::newRow("normal") << int(Mode::Normal) << 6 << QStringLiteral("toolbox-normal.png");
    QTest::newRow("hand") << int(Mode::Hand) << 7 << QStringLiteral("toolbox-hand.png");
    QTest::newRow("sheet") << int(Mode::Sheet) << 9 << QStringLiteral("toolbox-sheet.png");
}

void MainWindowTest::screenshots()
{
    QFETCH(int, mode);
    QFETCH(int, openGroup);
    QFETCH(QString, file);
    const Mode m = Mode(mode);
    DeskDb db;
    QVERIFY(installSubject(m));
    QVERIFY(fillRows());
    JVMainWindows w;
    load(w, m);
    for (int c = 0; c < ReviewLoader::categoryCount(m); ++c)
        build(w, m, c);
    TNToolBox *box = m == Mode::Normal ? w.m_pToolBox : m == Mode::Hand ? w.m_pHandToolBox : w.m_pSheetToolBox;
    // The category selection sizes the open group to its rows.
    TNToolBoxItem *open = groups(w, m).at(openGroup);
    // The open group's height follows its rows up to a cap: 10 rows give 320, while 20 rows (640)
    // would be cut to 412.
    open->SetItemSize(m == Mode::Normal ? 219 : 240, qMin(open->GetSubItemCount() * 32, 412));
    // The group is opened only after it is sized, and the window is shown, before the toolbox
    // container is captured.
    box->SetCurrentIndex(openGroup);
    w.show();
    QVERIFY(DeskTest::screenshot(box->m_pContainer, QStringLiteral("review"), file));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_reviewlists.moc"
