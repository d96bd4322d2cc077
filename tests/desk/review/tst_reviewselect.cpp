/*
 * Tests how the review window picks the exception category and row to open, titles its category
 * headers and tabs, pages through hand-mode images and carries out row actions. Each test installs
 * a subject for one mode and fills the window's per-category review lists, either directly through
 * the private helpers or from fixture database rows read by the window's loaders. It then calls a
 * refresh, open or action path and compares the window's index fields, the selected StuScanInfo,
 * widget state and database counts. Tests that touch the database open a DeskDb first. Row-button
 * actions finish only inside the event loop, so processEvents runs before their results are read.
 */
#include "DeskTest.h"
#include "ExceptionItemName.h"
#include "JVMainWindows.h"
#include "RWStudentList.h"
#include "ReviewFixture.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

using namespace ReviewFixture;
using Role = ExceptionItemName::Role;

namespace {

// Each built row carries one OCR image path, so a category holding it has a page to show; the guid
// stays empty unless one is passed.
StuScanInfo item(const QString &sysid, const QString &guid = QString())
{
    StuScanInfo info;
    info.m_sysid = sysid;
    info.m_guid = guid;
    info.m_ocrImagePaths = QStringList{QStringLiteral("page.png")};
    return info;
}

// An open exception row with its page row, the page's answers carrying an
// optional group with both questions marked where one is asked.
bool addStudentRow(const QString &sysid, int errorCode, const QString &guid = QString())
{
    // The page row and the exception row get the same three-question answer info, so the loaders
    // see matching answers on both tables.
    DataFixture::Page p = page(sysid, 0, 3);
    p.answerInfo = DataFixture::answerInfo(3);
    DataFixture::ErrorRow row = errorRow(sysid, errorCode);
    row.guid = guid;
    row.answerInfo = p.answerInfo;
    row.ocrImagepath = QStringLiteral("page.png,");
    // The short-circuit means the exception row is never inserted when the page insert fails;
    // callers wrap the result in QVERIFY.
    return DataFixture::addPage(p) && DataFixture::addErrorRow(row);
}

// Counts one student's ScanInfoError rows with errorCode 9, the code these tests read as the
// optional-group row that an action adds.
int optionalRows(const QString &sysid)
{
    return DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where errorCode = 9 and Stusysid = ?"),
                              {sysid});
}

} // namespace

// The window's test class: a friend of the window.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void titles();
    void tabCounts();
    void refreshSelectsACategoryWithRows();
    void handViewMovesToRows();
    void sheetViewWithoutExceptionsShowsTheHint();
    void pageLabel_data();
    void pageLabel();
    void answersOfOneStudentRewritten();
    void openingACategory();
    void openHeaderKeepsItsArrowUnderTheMouse();
    void handledRowsSelectTheirItem();
    void tabChangeOpensTheFirstCategoryWithRows();
    void actionActsOnTheClickedRow();
    void fallBackAfterAnAction_data();
    void fallBackAfterAnAction();
    void sheetAbsenceActions();

private:
    // Thin wrappers around the window's private accessors, reachable here because the class is the
    // window's friend.
    static QList<StuScanInfo> &list(JVMainWindows &w, Mode mode, int category);
    static QPushButton *button(JVMainWindows &w, Mode mode, int category, const QString &name);
    static QString header(JVMainWindows &w, Mode mode, int category);
};

// Returns a reference, so appending or clearing here changes the window's own list that the
// refresh and open methods read.
QList<StuScanInfo> &MainWindowTest::list(JVMainWindows &w, Mode mode, int category)
{
    return w.reviewList(mode, category);
}

QPushButton *MainWindowTest::button(JVMainWindows &w, Mode mode, int category, const QString &name)
{
    // Looks the row button up by object name inside the category's content widget; the result is
    // null when no such button was built.
    return w.reviewGroups(mode).at(category)->m_pContent->findChild<QPushButton *>(name);
}

QString MainWindowTest::header(JVMainWindows &w, Mode mode, int category)
{
    auto *button = w.reviewToolBox(mode)->m_pContainer->findChild<QPushButton *>(QStringLiteral("btn_%1").arg(category));
    return button ? button->text() : QStringLiteral("<none>");
}

// Twelve rows in Normal category 0 put the count into its header, while empty category 1 keeps its
// bare title; Normal mode leaves the hand index at -1.
void MainWindowTest::titles()
{
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    for (int i = 0; i < 12; ++i)
        list(w, Mode::Normal, 0).append(item(QStringLiteral("S%1").arg(i)));
    w.RefreshErrorTitles();
    QCOMPARE(header(w, Mode::Normal, 0), QStringLiteral("\t\t准考证号无法识别（12）"));
    QCOMPARE(header(w, Mode::Normal, 1), QStringLiteral("\t\t准考证号重复"));
    QCOMPARE(w.m_iHandToolIndex, -1);

    // Hand mode picks the category to open only while none is chosen.
    QVERIFY(installSubject(Mode::Hand));
    // With the hand index at -1, one row in hand category 3 makes the refresh choose 3 and put a
    // count of 1 in that header.
    list(w, Mode::Hand, 3).append(item(QStringLiteral("H")));
    w.RefreshErrorTitles();
    QCOMPARE(w.m_iHandToolIndex, 3);
    QCOMPARE(header(w, Mode::Hand, 3), QStringLiteral("\t\t扫描图像不合格（1）"));
    // A chosen index of 5 survives the refresh even though category 5 is empty.
    w.m_iHandToolIndex = 5;
    w.RefreshErrorTitles();
    QCOMPARE(w.m_iHandToolIndex, 5);
    // With every hand list empty and no index chosen, the refresh falls back to 0.
    list(w, Mode::Hand, 3).clear();
    w.m_iHandToolIndex = -1;
    w.RefreshErrorTitles();
    QCOMPARE(w.m_iHandToolIndex, 0);
}

// Both Hand and Sheet mode run under card type 4, each with a fresh window.
void MainWindowTest::tabCounts()
{
    for (Mode mode : {Mode::Hand, Mode::Sheet}) {
        QVERIFY(installSubject(mode));
        GlobalData::g_iAnswerSheetType = 4;
        JVMainWindows w;
        // Rows go in category 0, in the category just below handledCategory and in handledCategory
        // itself; the expected exception count of 3 is 1 + 2, so the handled category's row is
        // left out.
        const int handled = ExceptionItemName::handledCategory(mode);
        list(w, mode, 0).append(item(QStringLiteral("A")));
        list(w, mode, handled - 1).append({item(QStringLiteral("B")), item(QStringLiteral("C"))});
        list(w, mode, handled).append(item(QStringLiteral("D")));
        StudentItemInfo normal;
        normal.stuSysId = QStringLiteral("N2");
        // Two normal students keyed by stuSysId give the normal tab its count of 2 and two entries
        // in the student list.
        w.m_NormalStuMap.insert(normal.stuSysId, normal);
        normal.stuSysId = QStringLiteral("N1");
        w.m_NormalStuMap.insert(normal.stuSysId, normal);

        const bool sheets = mode == Mode::Sheet;
        QStackedWidget *stack = sheets ? w.ui->stackedStuNormalMulti : w.ui->stackedStuNormal;
        RWStudentList *students = sheets ? w.ui->listStuNormalMulti : w.ui->listStuNormal;
        // Sheet mode titles its two tabs with buttons, the other modes with tab texts of
        // tabCorrection, so the lambda reads whichever the mode uses.
        const auto titles = [&]() {
            if (sheets)
                return QStringList{w.ui->btnTabNormal->text(), w.ui->btnTabException->text()};
            QTabWidget *tabs = w.ui->tabCorrection;
            return QStringList{tabs->tabText(tabs->indexOf(w.ui->tabNormalStus)), tabs->tabText(tabs->indexOf(w.ui->tab_7))};
        };
        w.updateTabCounts();
        QCOMPARE(titles(), QStringList({QStringLiteral("正常数据/2"), QStringLiteral("异常数据/3")}));
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(students->count(), 2);

        // Once the normal map is empty the normal count drops to 0 and the stack turns to page 1,
        // while the exception count stays 3.
        w.m_NormalStuMap.clear();
        w.updateTabCounts();
        QCOMPARE(titles(), QStringList({QStringLiteral("正常数据/0"), QStringLiteral("异常数据/3")}));
        QCOMPARE(stack->currentIndex(), 1);
    }

    // Sheet mode of another card type only turns to the exception page.
    QVERIFY(installSubject(Mode::Sheet));
    JVMainWindows w;
    // The multi stack starts on page 1, so reading 0 afterwards proves updateTabCounts turned it.
    w.ui->stackedWidgetMulti->setCurrentIndex(1);
    const QString before = w.ui->btnTabNormal->text();
    w.updateTabCounts();
    QCOMPARE(w.ui->stackedWidgetMulti->currentIndex(), 0);
    // The normal tab button keeps its text, showing that this card type only switches the page.
    QCOMPARE(w.ui->btnTabNormal->text(), before);
}

// The group asked for is empty: the first group with rows, else the last.
void MainWindowTest::refreshSelectsACategoryWithRows()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("20260001"), 3, 2)));
    {
        JVMainWindows w;
        // Category 2 is asked for but holds no rows; the only row lands in category 9, which is
        // opened and whose student is selected.
        w.updateExceptionItems(2);
        QCOMPARE(w.m_iCurToolIndex, 9);
        QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("20260001"));
    }

    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError")));
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    // No rows exist at all, so Normal mode ends on category 6, the last one; the keep flag
    // preserves the item index of 2.
    w.m_iCurItemIndex = 2;
    w.m_bKeepItemIndex = 1;
    w.updateExceptionItems(1);
    QCOMPARE(w.m_iCurToolIndex, 6);
    QCOMPARE(w.m_iCurItemIndex, 2);
}

void MainWindowTest::handViewMovesToRows()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    QVERIFY(addStudentRow(QStringLiteral("20260001"), 1));
    JVMainWindows w;
    // The row's error code 1 puts it in hand category 3, after the hand loader and the list build
    // have run.
    w.GetHandErrorInfo();
    w.ShowErrorList();
    // The hand index points at empty category 1 and no item is chosen; the view update moves both
    // indices to 3 and selects item 0.
    w.m_iHandToolIndex = 1;
    w.m_iCurItemIndex = -1;
    w.updateExceptionView();
    QCOMPARE(w.m_iCurToolIndex, 3);
    QCOMPARE(w.m_iHandToolIndex, 3);
    QCOMPARE(w.m_iCurItemIndex, 0);
    // With a row shown, the image is visible and the no-exception label is hidden.
    QVERIFY(!w.ui->imageWidget->isHidden());
    QVERIFY(w.ui->lableNoException->isHidden());
}

void MainWindowTest::sheetViewWithoutExceptionsShowsTheHint()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // An item index of 1 with no rows loaded still ends in the hint state: the hint label and
    // widget_9 are shown and the image is hidden.
    JVMainWindows w;
    w.m_iCurItemIndex = 1;
    w.updateExceptionView();
    QVERIFY(!w.ui->label_31->isHidden());
    QVERIFY(!w.ui->widget_9->isHidden());
    QCOMPARE(w.ui->label_31->text(), QStringLiteral("当前无异常，若扫描完成请上传数据，若扫描未完成请继续扫描"));
    QVERIFY(w.ui->imageWidget->isHidden());
}

void MainWindowTest::pageLabel_data()
{
    // Each row gives the page count and starting index, the expected next and previous button
    // states, the label text and the index after clamping.
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pageAfter");
    QTest::newRow("one page") << 1 << 0 << false << false << QStringLiteral("第1页/共1页") << 0;
    // With no pages the label stays empty and both buttons are disabled.
    QTest::newRow("no page") << 0 << 0 << false << false << QString() << 0;
    QTest::newRow("last of three") << 3 << 2 << false << true << QStringLiteral("第3页/共3页") << 2;
    QTest::newRow("middle of three") << 3 << 1 << true << true << QStringLiteral("第2页/共3页") << 1;
    // A starting index of -1 is clamped to 0, so the label shows page 1 of 3 and only the next
    // button is enabled.
    QTest::newRow("before the first") << 3 << -1 << true << false << QStringLiteral("第1页/共3页") << 0;
}

void MainWindowTest::pageLabel()
{
    QFETCH(int, pages);
    QFETCH(int, page);
    QFETCH(bool, next);
    QFETCH(bool, previous);
    QFETCH(QString, text);
    QFETCH(int, pageAfter);
    JVMainWindows w;
    // The page list starts empty, so only the images added below count.
    w.m_HandPageImages = QList<QImage>();
    for (int i = 0; i < pages; ++i)
        w.m_HandPageImages.append(QImage(4, 4, QImage::Format_RGB32));
    w.m_iHandPageIndex = page;
    // Each button starts in the opposite of its expected state, so every comparison proves
    // updatePageLabel set it.
    w.ui->btnImgNext->setEnabled(!next);
    w.ui->btnImgPre->setEnabled(!previous);
    w.updatePageLabel();
    QCOMPARE(w.ui->btnImgNext->isEnabled(), next);
    QCOMPARE(w.ui->btnImgPre->isEnabled(), previous);
    QCOMPARE(w.ui->labelPageNum->text(), text);
    QCOMPARE(w.m_iHandPageIndex, pageAfter);
}

void MainWindowTest::answersOfOneStudentRewritten()
{
    JVMainWindows w;
    // Student X sits in two Normal categories and one Sheet category, next to Y, to check that the
    // rewrite finds X in every list.
    list(w, Mode::Normal, 1).append({item(QStringLiteral("X")), item(QStringLiteral("Y"))});
    list(w, Mode::Normal, 3).append(item(QStringLiteral("X")));
    list(w, Mode::Sheet, 9).append(item(QStringLiteral("X")));
    w.m_StuScanInfo = item(QStringLiteral("X"));
    // The answers are passed as UTF-8 bytes and must come back as the same text in each copy of X
    // and in the current selection, while Y keeps empty answers.
    w.updateStuAnswerInfo(QStringLiteral("X"), QStringLiteral("{\"分\":1}").toUtf8());
    const QString answers = QStringLiteral("{\"分\":1}");
    QCOMPARE(list(w, Mode::Normal, 1).at(0).m_answerInfo, answers);
    QCOMPARE(list(w, Mode::Normal, 1).at(1).m_answerInfo, QString());
    QCOMPARE(list(w, Mode::Normal, 3).at(0).m_answerInfo, answers);
    QCOMPARE(list(w, Mode::Sheet, 9).at(0).m_answerInfo, answers);
    QCOMPARE(w.m_StuScanInfo.m_answerInfo, answers);
}

void MainWindowTest::openingACategory()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    {
        JVMainWindows w;
        // Only category 1 has a row; categories 3 and 0 are opened empty.
        list(w, Mode::Sheet, 1).append(item(QStringLiteral("P")));
        for (int category : {1, 3, 0}) {
            w.OnSheetToolIndex(category);
            // Categories 1 and 3 show the choice label and radio button, category 0 hides them.
            const bool choice = category != 0;
            QCOMPARE(w.ui->label_34->isHidden(), !choice);
            QCOMPARE(w.ui->radioButton_2->isHidden(), !choice);
            // With the choice controls shown the change button sits at y 460 and widget_12 at 460
            // - 188 = 272; without them they sit at 390 and 202.
            const int y = choice ? 460 : 390;
            QCOMPARE(w.ui->btn_ChageSysid_4->geometry(), QRect(40, y, 90, 30));
            QCOMPARE(w.ui->widget_12->geometry(), QRect(14, y - 188, 140, 160));
            QCOMPARE(w.m_iCurToolIndex, category);
        }
        // The label_deal_2 strip stays 166 wide and pinned to the window's right edge.
        QCOMPARE(w.ui->label_deal_2->geometry(), QRect(w.width() - 166, 0, 166, 40));
        // After the last open, of empty category 0, no image is shown and the detail widget is
        // disabled.
        QVERIFY(w.ui->imageWidget->isHidden());
        QVERIFY(!w.ui->widget_DetailInfo_2->isEnabled());
    }

    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    for (int i = 0; i < 13; ++i)
        list(w, Mode::Normal, 0).append(item(QStringLiteral("S%1").arg(i)));
    for (int i = 0; i < 12; ++i)
        list(w, Mode::Normal, 1).append(item(QStringLiteral("T%1").arg(i)));
    // Both scroll areas start 100 high, so the heights read after opening show what the open did.
    for (int category : {0, 1})
        w.m_ToolBoxItemList.at(category)->SetScrollAreaGeometry(0, 0, 220, 100);
    // Opening category 1 leaves its scroll area at 100, while opening category 0 grows its area to
    // 412 and the container to 604.
    w.OnToolIndex(1);
    QCOMPARE(w.m_ToolBoxItemList.at(1)->GetScrollArea()->height(), 100);
    w.OnToolIndex(0);
    QCOMPARE(w.m_ToolBoxItemList.at(0)->GetScrollArea()->height(), 412);
    QCOMPARE(w.m_pToolBox->m_pContainer->height(), 604);
    // Row 5 is not the current item, so it keeps a white background.
    QCOMPARE(w.m_ToolBoxItemList.at(0)->GetSubItem(5)->palette().color(QPalette::Window), QColor(Qt::white));

    // Reopening starts at the first item unless an action asked to keep it.
    button(w, Mode::Normal, 0, QStringLiteral("IdUnrecognized4"))->click();
    QCoreApplication::processEvents();
    QCOMPARE(w.m_iCurItemIndex, 4);
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("S4"));
    // A keep flag of 1 keeps item 4 through the reopen and is reset to 0 by it.
    w.m_bKeepItemIndex = 1;
    w.OnToolIndex(0);
    QCOMPARE(w.m_iCurItemIndex, 4);
    QCOMPARE(w.m_bKeepItemIndex, 0);
    // The sub-item-select flag does not keep the item: the reopen returns to item 0 and S0 and
    // clears that flag as well.
    w.m_bToolBoxSubItemSelect = true;
    w.OnToolIndex(0);
    QCOMPARE(w.m_iCurItemIndex, 0);
    QVERIFY(!w.m_bToolBoxSubItemSelect);
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("S0"));
}

// The open category's header points down also under the mouse; a closed
// one takes the hover picture.
void MainWindowTest::openHeaderKeepsItsArrowUnderTheMouse()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    list(w, Mode::Normal, 0).append(item(QStringLiteral("S0")));
    // The window is shown and exposed so that grab() renders real pixels, hover styling included.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.OnToolIndex(0);
    const auto headerButton = [&w](int category) {
        return w.m_pToolBox->m_pContainer->findChild<QPushButton *>(QStringLiteral("btn_%1").arg(category));
    };
    // Grabs the header plainly, then marks it under the mouse and sends a move event so hover
    // styling applies, grabs again, saves a screenshot and clears the attribute; differing
    // pictures give "changed".
    const auto hovered = [&w](QPushButton *button) {
        const QImage plain = button->grab().toImage();
        button->setAttribute(Qt::WA_UnderMouse, true);
        QMouseEvent move(QEvent::MouseMove, QPointF(button->rect().center()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(button, &move);
        const QImage over = button->grab().toImage();
        DeskTest::screenshot(w.m_pToolBox->m_pContainer, QStringLiteral("review"),
                             QStringLiteral("header_hovered_%1.png").arg(button->objectName()));
        button->setAttribute(Qt::WA_UnderMouse, false);
        return plain == over ? QStringLiteral("same") : QStringLiteral("changed");
    };
    // Category 0 was opened, so its header looks the same under the mouse, while closed category 1
    // changes.
    QCOMPARE(hovered(headerButton(0)), QStringLiteral("same"));
    QCOMPARE(hovered(headerButton(1)), QStringLiteral("changed"));
}

void MainWindowTest::handledRowsSelectTheirItem()
{
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    // Seven handled rows with errorCode 6 fill Normal category 6.
    for (int i = 0; i < 7; ++i) {
        StuScanInfo handled = item(QStringLiteral("H%1").arg(i));
        handled.m_errorCode = 6;
        list(w, Mode::Normal, 6).append(handled);
    }
    w.OnToolIndex(6);
    // Both button kinds, Handled5 and HandledHandle3, must select their own row; the last
    // character gives the expected index, 5 and 3, which works only for single-digit indexes.
    for (const QString &name : {QStringLiteral("Handled5"), QStringLiteral("HandledHandle3")}) {
        QPushButton *handledButton = button(w, Mode::Normal, 6, name);
        QVERIFY2(handledButton, qPrintable(name));
        handledButton->click();
        QCoreApplication::processEvents();
        const int index = name.right(1).toInt();
        QCOMPARE(w.m_iCurItemIndex, index);
        QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("H%1").arg(index));
        QCOMPARE(w.m_iCurToolIndex, 6);
    }
}

void MainWindowTest::tabChangeOpensTheFirstCategoryWithRows()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // 20260002 is inserted before 20260001, yet 20260001 is expected as item 0, so the loaded
    // order is not insertion order.
    QVERIFY(addStudentRow(QStringLiteral("20260002"), 5));
    QVERIFY(addStudentRow(QStringLiteral("20260001"), 5));
    JVMainWindows w;
    {
        // The blocker changes the tab without emitting its signal, so OnMainTabChange runs exactly
        // once, by the explicit call below.
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.OnMainTabChange();
    // Category 0 is empty, so the tab change opens category 1, the first with rows, at item 0, and
    // its header counts both rows.
    QCOMPARE(w.m_iCurToolIndex, 1);
    QCOMPARE(w.m_iCurItemIndex, 0);
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("20260001"));
    QCOMPARE(header(w, Mode::Normal, 1), QStringLiteral("\t\t准考证号重复（2）"));
}

// The action button of G clicked; before its queued slot runs, a reload
// puts H where G stood.
void MainWindowTest::actionActsOnTheClickedRow()
{
    const QString g = QStringLiteral("20260002");
    const QString h = QStringLiteral("20260001");
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // G has errorCode 4 and H errorCode 3, so only G starts in Normal category 2.
    QVERIFY(addStudentRow(g, 4, QStringLiteral("G")));
    QVERIFY(addStudentRow(h, 3, QStringLiteral("H")));

    JVMainWindows w;
    // Reloads, opens category 2 and checks that G is there, then empties the selection so the
    // queued slot cannot read it, and clicks row 0's action.
    const auto clickPresent = [&]() {
        w.GetErrorInfo();
        w.OnToolIndex(2);
        QCOMPARE(w.m_StuScanInfo.m_guid, QStringLiteral("G"));
        w.m_StuScanInfo = StuScanInfo();
        button(w, Mode::Normal, 2, QStringLiteral("MissUnHandle0"))->click();
    };

    // Re-sorted: the slot still takes G.
    clickPresent();
    // Moving H to code 4 and reloading puts H at row 0 of category 2 before the queued slot runs.
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set errorCode = 4 where guid = 'H'")));
    w.GetErrorInfo();
    QCOMPARE(list(w, Mode::Normal, 2).at(0).m_guid, QStringLiteral("H"));
    QCoreApplication::processEvents();
    // The slot still acted on G: G gets the optional row, H none, and the delete guard is set
    // again.
    QCOMPARE(optionalRows(g), 1);
    QCOMPARE(optionalRows(h), 0);
    QVERIFY(w.m_bCanDeleteItem);

    // G's row gone meanwhile: nothing is resolved.
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError where errorCode = 9")));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set errorCode = 3, State = 1 where guid = 'H'")));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set State = 1 where guid = 'G'")));
    clickPresent();
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set errorCode = 4 where guid = 'H'")));
    // Before the slot runs, H takes row 0 again and G's row is deleted, so the slot finds no G and
    // changes nothing.
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError where guid = 'G'")));
    w.GetErrorInfo();
    QCoreApplication::processEvents();
    QCOMPARE(optionalRows(g) + optionalRows(h), 0);
    QCOMPARE(w.m_StuScanInfo.m_guid, QString());
    QVERIFY(w.m_bCanDeleteItem);

    // While a loader runs the click is dropped, its guard untouched.
    QVERIFY(addStudentRow(QStringLiteral("20260003"), 4, QStringLiteral("G")));
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError where guid = 'H'")));
    clickPresent();
    // The loader guard is cleared while the queued click is delivered and restored by hand
    // afterwards; no optional row appears and the selection stays empty.
    w.m_bCanGetErrorInfo = false;
    QCoreApplication::processEvents();
    w.m_bCanGetErrorInfo = true;
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where errorCode = 9")), 0);
    QCOMPARE(w.m_StuScanInfo.m_guid, QString());
    QVERIFY(w.m_bCanDeleteItem);
}

void MainWindowTest::fallBackAfterAnAction_data()
{
    QTest::addColumn<QVector<int>>("errorCodes"); // of students 20260001, 20260002, ...
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("toolIndex");
    QTest::addColumn<QString>("shown");
    // Three code-3 rows in category 0: deleting the last one stays in category 0 and shows the
    // first student.
    QTest::newRow("deleting the last of several") << QVector<int>{3, 3, 3} << 0 << QStringLiteral("IdUnrecognizedHandle2")
                                                  << 0 << QStringLiteral("20260001");
    // 20260002 is the only code-4 row, in category 2; after acting on it the window moves on to
    // category 3, where 20260003's code-1 row sits.
    QTest::newRow("only absent item, images next") << QVector<int>{3, 4, 1} << 2 << QStringLiteral("MissHandle0") << 3
                                                   << QStringLiteral("20260003");
    // Here categories 0 and 1 still hold rows, yet with nothing between 2 and 6 the window opens
    // category 6 and shows 20260003's row.
    QTest::newRow("only absent item, nothing next") << QVector<int>{3, 5, 4} << 2 << QStringLiteral("MissHandle0") << 6
                                                    << QStringLiteral("20260003");
}

void MainWindowTest::fallBackAfterAnAction()
{
    QFETCH(QVector<int>, errorCodes);
    QFETCH(int, category);
    QFETCH(QString, action);
    QFETCH(int, toolIndex);
    QFETCH(QString, shown);
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // Student ids are built by appending i + 1 to a fixed prefix, which gives eight-digit ids for
    // up to nine rows.
    for (int i = 0; i < errorCodes.size(); ++i)
        QVERIFY(addStudentRow(QStringLiteral("2026000%1").arg(i + 1), errorCodes.at(i)));
    JVMainWindows w;
    w.GetErrorInfo();
    // Reopening the category builds its row buttons so the action button can be found by name.
    w.reopenCategory(Mode::Normal, category);
    button(w, Mode::Normal, category, action)->click();
    QCoreApplication::processEvents();
    QCOMPARE(w.m_iCurToolIndex, toolIndex);
    // Every fallback lands on item 0 and sets the delete guard again.
    QCOMPARE(w.m_iCurItemIndex, 0);
    QCOMPARE(w.m_StuScanInfo.m_sysid, shown);
    QVERIFY(w.m_bCanDeleteItem);
}

// Four absent students; the last one was present after all, the first is
// confirmed absent.
void MainWindowTest::sheetAbsenceActions()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // Each of the four students 20260010 to 20260013 gets an absent page and a present page with
    // the same answers and image path.
    for (int i = 0; i < 4; ++i) {
        const QString sysid = QStringLiteral("2026001%1").arg(i);
        DataFixture::Page absent = page(sysid, 1, 3);
        absent.isAbsent = 1;
        DataFixture::Page present = page(sysid, 2, 3);
        absent.answerInfo = present.answerInfo = DataFixture::answerInfo(3);
        absent.ocrImagepath = present.ocrImagepath = QStringLiteral("page.png,");
        QVERIFY(DataFixture::addPage(absent) && DataFixture::addPage(present));
    }
    const QString absentPages =
        QStringLiteral("select count(1) from ScanInfo where isAbsent <> 0 and Stusysid = ?");
    JVMainWindows w;
    // The sheet loader puts all four students in Sheet category 5.
    w.GetSheetErrorInfo();
    w.reopenCategory(Mode::Sheet, 5);
    QCOMPARE(list(w, Mode::Sheet, 5).size(), 4);

    // Acting on row 3, 20260013, clears its absent marks, adds its optional row and drops it from
    // the list.
    button(w, Mode::Sheet, 5, QStringLiteral("SheetMissUnHandle3"))->click();
    QCoreApplication::processEvents();
    QCOMPARE(DataFixture::count(absentPages, {QStringLiteral("20260013")}), 0);
    QCOMPARE(optionalRows(QStringLiteral("20260013")), 1);
    QCOMPARE(list(w, Mode::Sheet, 5).size(), 3);

    // Acting on row 0, 20260010, marks both of its pages absent and adds no optional row.
    button(w, Mode::Sheet, 5, QStringLiteral("SheetMissHandle0"))->click();
    QCoreApplication::processEvents();
    QCOMPARE(DataFixture::count(absentPages, {QStringLiteral("20260010")}), 2);
    QCOMPARE(optionalRows(QStringLiteral("20260010")), 0);
    // Exactly one code-4 exception row of 20260010 remains with State other than 1.
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where errorCode = 4 and "
                                               "Stusysid = '20260010' and State <> 1")),
             1);
    // Two rows are left and category 5 stays open.
    QCOMPARE(list(w, Mode::Sheet, 5).size(), 2);
    QCOMPARE(w.m_iCurToolIndex, 5);
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_reviewselect.moc"
