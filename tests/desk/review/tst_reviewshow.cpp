/*
 * Checks what the review window shows once a row is selected: the controls each mode, category and
 * card type shows, hides, enables or disables, the image list it loads, the row highlight, zoom,
 * page navigation, cut-out paging and two screenshots. initTestCase renders two pages of one
 * student into g_raw first. item copies both into the raw image paths and only the front into the
 * recognised paths, so m_CurImageList tells which list the window chose. Most tests open a DeskDb,
 * install a mode's subject, fill a review list and call reopenCategory, ShowErrorItem or a click,
 * then read the window's fields and widgets.
 */
#include "DeskTest.h"
#include "ExceptionItemName.h"
#include "FormWidgets.h"
#include "JVMainWindows.h"
#include "RWGraphicsView.h"
#include "ReRecBlock.h"
#include "ReviewFixture.h"
#include "RenderedPages.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QLabel>
#include <QPushButton>

using namespace ReviewFixture;

namespace {

// Two rendered pages of one student: the raw scan is both, the recognised
// list only the front.
QStringList g_raw;

// The guid is "guid-" plus the sysid, which lets the re-recognition check name the guid it
// expects.
StuScanInfo item(const QString &sysid, int errorCode = 1, int sheet = 1)
{
    StuScanInfo info;
    info.m_sysid = sysid;
    info.m_guid = QStringLiteral("guid-") + sysid;
    info.m_errorCode = errorCode;
    info.m_sheet = sheet;
    info.m_imagePaths = g_raw;
    info.m_ocrImagePaths = g_raw.mid(0, 1);
    return info;
}

// Reads the text of the label named riskTitleLabel inside the given risk widget.
QString riskText(QWidget *risk)
{
    return risk->findChild<QLabel *>(QStringLiteral("riskTitleLabel"))->text();
}

} // namespace

// The window's test class: a friend of the window.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsPerCategory_data();
    void controlsPerCategory();
    void rowMarkersAndRange();
    void zoom();
    void pageControls();
    void cutOutPaging();
    void handItemWithoutPagesLeavesNoPicture();
    void screenshots();

private:
    // Resolves an object name to a widget, so data rows can name window members as well as form
    // children.
    static QWidget *widget(JVMainWindows &w, const QString &name);
    // Item 1 of the category, clicked after the category was opened.
    static void clickItem(JVMainWindows &w, Mode mode, int category, const QList<StuScanInfo> &items);
};

void MainWindowTest::initTestCase()
{
    // Every later test depends on exactly two rendered pages, for two-page navigation and the raw
    // versus recognised comparison.
    g_raw = renderedPages(QStringLiteral("20260001"));
    QCOMPARE(g_raw.size(), 2);
}

QWidget *MainWindowTest::widget(JVMainWindows &w, const QString &name)
{
    // These four widgets are window members reached by their member names; every other name goes
    // to FormWidgets::child.
    const QMap<QString, QWidget *> own{{QStringLiteral("m_pBtnLackReset"), w.m_pBtnLackReset},
                                       {QStringLiteral("m_pBtnReset"), w.m_pBtnReset},
                                       {QStringLiteral("m_pBtnSheetLackReset"), w.m_pBtnSheetLackReset},
                                       {QStringLiteral("m_pSheetTipLabel"), w.m_pSheetTipLabel}};
    // The fallback lookup is an argument to value(), so it is evaluated even for the four member
    // names.
    return own.value(name, FormWidgets::child(&w, name));
}

void MainWindowTest::clickItem(JVMainWindows &w, Mode mode, int category, const QList<StuScanInfo> &items)
{
    // Replaces the whole list, then reopens so that the row buttons match the new rows.
    w.reviewList(mode, category) = items;
    w.reopenCategory(mode, category);
    // The item button's name comes from ExceptionItemName for row 1, and its click is handled only
    // after processEvents.
    const QString name = ExceptionItemName::name(mode, category, 1, ExceptionItemName::Role::Item);
    w.reviewGroups(mode).at(category)->m_pContent->findChild<QPushButton *>(name)->click();
    QCoreApplication::processEvents();
}

void MainWindowTest::controlsPerCategory_data()
{
    // The shown, hidden, enabled and disabled columns hold object names; rawPages says whether the
    // image list is both pages or the front only; reRecognition says whether the re-recognition
    // guid is set to the clicked row's guid.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<bool>("rawPages");
    QTest::addColumn<bool>("reRecognition");
    QTest::addColumn<QString>("risk"); // risk title widget, level 0 expected

    // Modes are stored in int columns and cast back to Mode in the test.
    const int n = int(Mode::Normal), h = int(Mode::Hand), s = int(Mode::Sheet);
    QTest::newRow("normal unreadable number")
        << n << 0 << 3 << 1 << QStringList{"widget_DetailInfo", "btn_ChageSysid"}
        << QStringList{"exceptionPanel", "label_9", "m_pBtnLackReset", "btn_ReRec"}
        << QStringList{"widget_DetailInfo", "btn_ChageSysid"} << QStringList{} << false << false << "riskTitle";
    QTest::newRow("normal absent") << n << 2 << 4 << 1 << QStringList{"widget_DetailInfo"} << QStringList{}
                                   << QStringList{} << QStringList{"widget_DetailInfo"} << false << false
                                   << "riskTitle";
    // Same category and error code as the type-3 row: type 1 hides the change button and sets the
    // re-recognition guid, type 3 shows it and sets none.
    QTest::newRow("normal image, type 1") << n << 3 << 1 << 1 << QStringList{} << QStringList{"btn_ChageSysid"}
                                          << QStringList{} << QStringList{"widget_DetailInfo"} << true << true
                                          << "riskTitle";
    QTest::newRow("normal image, type 3") << n << 3 << 1 << 3 << QStringList{"btn_ChageSysid"} << QStringList{}
                                          << QStringList{} << QStringList{"widget_DetailInfo"} << true << false
                                          << "riskTitle";
    QTest::newRow("normal objective") << n << 4 << 6 << 1 << QStringList{"exceptionPanel"}
                                      << QStringList{"widget_DetailInfo"} << QStringList{} << QStringList{} << false
                                      << false << "";
    QTest::newRow("normal handled absent") << n << 6 << 4 << 1 << QStringList{"m_pBtnLackReset"}
                                           << QStringList{"m_pBtnReset", "widget_DetailInfo"} << QStringList{}
                                           << QStringList{} << false << false << "riskTitle";
    QTest::newRow("normal handled objective") << n << 6 << 6 << 1 << QStringList{"m_pBtnReset"}
                                              << QStringList{"m_pBtnLackReset"} << QStringList{} << QStringList{}
                                              << false << false << "riskTitle";
    QTest::newRow("normal handled duplicate") << n << 6 << 5 << 1 << QStringList{}
                                              << QStringList{"m_pBtnLackReset", "m_pBtnReset"} << QStringList{}
                                              << QStringList{} << false << false << "riskTitle";
    QTest::newRow("hand duplicate") << h << 1 << 5 << 4 << QStringList{"widget_DetailInfo_3", "btn_ChageSysid_2"}
                                    << QStringList{"exceptionHandPanel", "btnHandReRec", "btnReHandle"}
                                    << QStringList{"widget_DetailInfo_3", "btn_ChageSysid_2"} << QStringList{}
                                    << false << false << "riskTitle_2";
    QTest::newRow("hand image") << h << 3 << 1 << 4 << QStringList{"btnHandReRec", "labelReRecTip"}
                                << QStringList{} << QStringList{} << QStringList{"widget_DetailInfo_3"} << true
                                << true << "riskTitle_2";
    QTest::newRow("hand subjective") << h << 6 << 10 << 4 << QStringList{"exceptionHandPanel"}
                                     << QStringList{"widget_DetailInfo_3"} << QStringList{} << QStringList{} << false
                                     << false << "";
    QTest::newRow("hand handled subjective") << h << 7 << 10 << 4 << QStringList{"btnReHandle"}
                                             << QStringList{"widget_DetailInfo_3"} << QStringList{} << QStringList{}
                                             << false << false << "riskTitle_2";
    QTest::newRow("hand handled duplicate") << h << 7 << 5 << 4 << QStringList{} << QStringList{"btnReHandle"}
                                            << QStringList{} << QStringList{} << false << false << "riskTitle_2";
    // Sheet image rows differ only by card type: types 1 and 4 show re-recognition and type 3
    // hides it and its hint.
    QTest::newRow("sheet image, type 1") << s << 0 << 1 << 1 << QStringList{"btn_ReRec_2", "label_ReRec_2"}
                                         << QStringList{"btn_ChageSysid_4", "label_11"} << QStringList{}
                                         << QStringList{"widget_DetailInfo_2"} << true << true << "riskTitleMulti";
    QTest::newRow("sheet image, type 4") << s << 0 << 1 << 4 << QStringList{"btn_ReRec_2"} << QStringList{}
                                         << QStringList{} << QStringList{} << true << true << "riskTitleMulti";
    QTest::newRow("sheet image, type 3") << s << 0 << 1 << 3 << QStringList{}
                                         << QStringList{"btn_ReRec_2", "label_ReRec_2"} << QStringList{}
                                         << QStringList{} << true << false << "riskTitleMulti";
    // The unreadable-page row shows the raw pages but disables both line edits, which the
    // duplicate row enables.
    QTest::newRow("sheet page unreadable") << s << 1 << 7 << 1 << QStringList{"btn_ChageSysid_4"} << QStringList{}
                                           << QStringList{"widget_DetailInfo_2", "btn_ChageSysid_4"}
                                           << QStringList{"lineEdit_9", "lineEdit_8"} << true << false
                                           << "riskTitleMulti";
    QTest::newRow("sheet duplicate") << s << 3 << 5 << 1 << QStringList{"btn_ChageSysid_4"} << QStringList{}
                                     << QStringList{"widget_DetailInfo_2", "lineEdit_9", "lineEdit_8"}
                                     << QStringList{} << false << false << "riskTitleMulti";
    QTest::newRow("sheet absent") << s << 5 << 0 << 1 << QStringList{} << QStringList{"label_ReRec_2"}
                                  << QStringList{} << QStringList{"widget_DetailInfo_2"} << false << false
                                  << "riskTitleMulti";
    QTest::newRow("sheet optional") << s << 7 << 9 << 1 << QStringList{"exceptionPanelMulti"}
                                    << QStringList{"widget_DetailInfo_2"} << QStringList{} << QStringList{} << false
                                    << false << "";
    // The handled-absent sheet row shows its reset button and hint, whose text the test checks
    // separately.
    QTest::newRow("sheet handled absent") << s << 9 << 4 << 1 << QStringList{"m_pBtnSheetLackReset", "label_ReRec_2"}
                                          << QStringList{"btnReHandle", "widget_DetailInfo_2"}
                                          << QStringList{"m_pBtnSheetLackReset"} << QStringList{} << false << false
                                          << "riskTitleMulti";
    QTest::newRow("sheet handled subjective") << s << 9 << 10 << 1 << QStringList{"btnReHandle"}
                                              << QStringList{"m_pBtnSheetLackReset"} << QStringList{}
                                              << QStringList{} << false << false << "riskTitleMulti";
}

void MainWindowTest::controlsPerCategory()
{
    QFETCH(int, mode);
    QFETCH(int, category);
    QFETCH(int, errorCode);
    QFETCH(int, cardType);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QFETCH(bool, rawPages);
    QFETCH(bool, reRecognition);
    QFETCH(QString, risk);
    const Mode m = Mode(mode);
    DeskDb db;
    QVERIFY(installSubject(m));
    // The card type is set before the window is built and the row is clicked.
    GlobalData::g_iAnswerSheetType = cardType;
    JVMainWindows w;
    // A fixed window size gives the hint-position formula below known widths.
    w.resize(1080, 700);
    // A stale re-recognition guid is emptied by every show.
    GlobalData::g_pReRecBlock->guid = "stale";
    clickItem(w, m, category, {item(QStringLiteral("20260001"), errorCode), item(QStringLiteral("20260002"), errorCode)});

    // clickItem clicks row 1, so the second student must be selected.
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("20260002"));
    QCOMPARE(w.m_iCurItemIndex, 1);
    for (const QString &name : shown)
        QVERIFY2(!widget(w, name)->isHidden(), qPrintable(name + " hidden"));
    for (const QString &name : hidden)
        QVERIFY2(widget(w, name)->isHidden(), qPrintable(name + " shown"));
    for (const QString &name : enabled)
        QVERIFY2(widget(w, name)->isEnabled(), qPrintable(name + " disabled"));
    for (const QString &name : disabled)
        QVERIFY2(!widget(w, name)->isEnabled(), qPrintable(name + " enabled"));
    // Panel categories show cut-outs, so their image list is not compared.
    const bool panel = shown.contains(QStringLiteral("exceptionPanel")) || shown.contains(QStringLiteral("exceptionHandPanel"))
        || shown.contains(QStringLiteral("exceptionPanelMulti"));
    if (!panel)
        QCOMPARE(w.m_CurImageList, rawPages ? g_raw : g_raw.mid(0, 1));
    QCOMPARE(QString::fromUtf8(GlobalData::g_pReRecBlock->guid), reRecognition ? QStringLiteral("guid-20260002") : QString());
    if (!risk.isEmpty())
        QVERIFY(riskText(widget(w, risk)).startsWith(QStringLiteral("Ⅰ级")));
    // Only the handled-absent sheet row checks the start of the re-recognition hint text.
    if (m == Mode::Sheet && category == 9 && errorCode == 4)
        QVERIFY(w.ui->label_ReRec_2->text().startsWith(QStringLiteral("如果存在缺考误处理现象")));
    if (m == Mode::Sheet && category == 0 && reRecognition) {
        QLabel *hint = w.ui->label_ReRec_2;
        QCOMPARE(hint->text(), QStringLiteral("请移动红色识别框至答题卡正反面的定位块上再重新识别"));
        // The hint is centred in the space right of a 240-pixel strip and left of the detail
        // widget, using integer division; for example a tab width of 1000, a detail width of 300
        // and a hint width of 200 give 240 + 260 / 2 = 370.
        const int x = 240 + (w.ui->tabWidget->width() - 240 - w.ui->widget_DetailInfo_2->width() - hint->width()) / 2;
        QCOMPARE(hint->pos(), QPoint(x, 5));
    }
}

void MainWindowTest::rowMarkersAndRange()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    // Two code-6 rows fill Normal category 4, where rows are highlighted with the marked colour.
    w.m_ErrorInfoList[4] = {item(QStringLiteral("A"), 6), item(QStringLiteral("B"), 6)};
    w.reopenCategory(Mode::Normal, 4);
    TNToolBoxItem *group = w.m_ToolBoxItemList.at(4);
    const QColor marked(221, 244, 253);
    const auto markedRows = [&]() {
        QList<int> rows;
        for (int r = 0; r < group->GetSubItemCount(); ++r) {
            if (group->GetSubItem(r)->palette().color(QPalette::Window) == marked)
                rows << r;
        }
        return rows;
    };
    // Item 0 stands below the ignore-all row.
    QCOMPARE(markedRows(), QList<int>{1});
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("A"));

    // Category 0 is shown while still empty, then given one row C and reopened, which fills the
    // risk title.
    w.ShowErrorItem(0, 0);
    w.m_ErrorInfoList[0] = {item(QStringLiteral("C"), 3)};
    w.reopenCategory(Mode::Normal, 0);
    QCOMPARE(riskText(w.ui->riskTitle).isEmpty(), false);
    // Index -1 and index 1 are both out of range for a single row: no row is marked, C stays
    // selected, the risk title is cleared and the page counter hidden.
    for (int index : {-1, 1}) {
        w.ShowErrorItem(0, index);
        group = w.m_ToolBoxItemList.at(0);
        QCOMPARE(markedRows(), QList<int>{});
        QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("C"));
        QCOMPARE(riskText(w.ui->riskTitle), QString());
        QVERIFY(w.m_pLablePageNum->isHidden());
    }
}

void MainWindowTest::zoom()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    w.m_ErrorInfoList[0] = {item(QStringLiteral("A"), 3), item(QStringLiteral("B"), 3)};
    w.m_ErrorInfoList[1] = {item(QStringLiteral("C"), 5)};
    w.m_ErrorInfoList[4] = {item(QStringLiteral("D"), 6)};
    w.reopenCategory(Mode::Normal, 0);
    // m11 is the horizontal scale of the view's transform, the fitted scale after opening the
    // category.
    const double fit = w.m_pImageView->transform().m11();
    // The mouse went over another row: the next item keeps the zoom.
    w.m_pImageView->zoomIn();
    const double zoomed = w.m_pImageView->transform().m11();
    QVERIFY(zoomed > fit);
    // The sub-item-select flag set, showing item 1 keeps the zoomed scale.
    w.m_bToolBoxSubItemSelect = true;
    w.ShowErrorItem(0, 1);
    QCOMPARE(w.m_pImageView->transform().m11(), zoomed);
    // Another category starts from the fitted page again.
    w.reopenCategory(Mode::Normal, 1);
    // Reopening another category returns to the same fitted scale because every row shows the same
    // pages.
    QCOMPARE(w.m_pImageView->transform().m11(), fit);

    // The objective category switches zooming off, the others on again.
    w.ShowErrorItem(4, 0);
    const QTransform before = w.m_pImageView->transform();
    w.m_pImageView->zoomIn();
    QCOMPARE(w.m_pImageView->transform(), before);
    w.ShowErrorItem(1, 0);
    const double scale = w.m_pImageView->transform().m11();
    w.m_pImageView->zoomIn();
    QVERIFY(w.m_pImageView->transform().m11() > scale);
}

void MainWindowTest::pageControls()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    StuScanInfo onePage = item(QStringLiteral("A"), 3);
    StuScanInfo twoPages = item(QStringLiteral("B"), 3);
    // B is given both pages as recognised paths, while A keeps only the front.
    twoPages.m_ocrImagePaths = g_raw;
    w.m_ErrorInfoList[0] = {onePage, twoPages};
    QPushButton *next = w.m_pBtnImageNext;
    QPushButton *previous = w.m_pBtnImagePre;
    QLabel *counter = w.m_pLablePageNum;
    // Gathers the counter text, the next and previous enabled states and the current image path in
    // one list, so each step is a single comparison.
    const auto state = [&]() {
        return QStringList{counter->text(), next->isEnabled() ? "next" : "-", previous->isEnabled() ? "previous" : "-",
                           w.m_strCurImagePath};
    };

    w.ShowErrorItem(0, 0);
    QCOMPARE(state(), QStringList({QStringLiteral("第1页/共1页"), "-", "-", g_raw.at(0)}));
    QVERIFY(!counter->isHidden());
    w.ShowErrorItem(0, 1);
    QCOMPARE(state(), QStringList({QStringLiteral("第1页/共2页"), "next", "-", g_raw.at(0)}));
    // Going back from the first page changes nothing, and so does going forward from the last one.
    w.OnShowPreImage();
    QCOMPARE(state(), QStringList({QStringLiteral("第1页/共2页"), "next", "-", g_raw.at(0)}));
    // Turning to page 2 records it as the last back page; turning back records page 1 as the last
    // front page.
    next->click();
    QCOMPARE(state(), QStringList({QStringLiteral("第2页/共2页"), "-", "previous", g_raw.at(1)}));
    QCOMPARE(w.m_strLastBackPage, g_raw.at(1));
    w.OnShowNextImage();
    QCOMPARE(state(), QStringList({QStringLiteral("第2页/共2页"), "-", "previous", g_raw.at(1)}));
    previous->click();
    QCOMPARE(state(), QStringList({QStringLiteral("第1页/共2页"), "next", "-", g_raw.at(0)}));
    QCOMPARE(w.m_strLastFrontPage, g_raw.at(0));
}

// The panel categories page through their cut-outs instead of the pages.
void MainWindowTest::cutOutPaging()
{
    // A fresh database and window are used for each mode; the optional category is 7 in Sheet mode
    // and 5 in Normal mode.
    for (Mode m : {Mode::Normal, Mode::Sheet}) {
        DeskDb db;
        QVERIFY(installSubject(m));
        JVMainWindows w;
        const int optional = m == Mode::Sheet ? 7 : 5;
        StuScanInfo info = item(QStringLiteral("A"), 9);
        info.m_ocrImagePaths = g_raw;
        w.reviewList(m, optional) = {info};
        // A code-9 row with two recognised pages is shown, so paging moves the cut-out index from
        // 0 to 1 and back while the page index stays at 0.
        w.showReviewItem(m, optional, 0);
        w.m_iCurImageIndex = 0;
        w.OnShowNextImage();
        QCOMPARE(w.m_iExceptionImageIndex, 1);
        QCOMPARE(w.m_iCurImageIndex, 0);
        w.OnShowPreImage();
        QCOMPARE(w.m_iExceptionImageIndex, 0);
    }
    // Sheet mode's subjective category pages through its pages.
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    JVMainWindows w;
    // Hand index 8 with two pages in the image list makes next move the page index and leave the
    // cut-out index at 0.
    w.m_iHandToolIndex = 8;
    w.m_CurImageList = g_raw;
    w.OnShowNextImage();
    QCOMPARE(w.m_iCurImageIndex, 1);
    QCOMPARE(w.m_iExceptionImageIndex, 0);
}

void MainWindowTest::handItemWithoutPagesLeavesNoPicture()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    w.resize(1080, 700);
    RWGraphicsView *view = w.ui->imageView;
    view->resize(400, 300);
    QPixmap page(400, 300);
    page.fill(QColor(200, 30, 30));
    // The view starts with a solid red picture, sampled every fourth pixel in both directions.
    view->setPixmap(page, false);
    const auto redPixels = [&]() {
        const QImage shot = view->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                red += shot.pixelColor(x, y) == QColor(200, 30, 30) ? 1 : 0;
        return red;
    };
    QVERIFY(redPixels() > 0);

    // A row with no raw or recognised paths is selected; no red sample must remain and the hand
    // page list must be empty.
    StuScanInfo bare = item(QStringLiteral("B"), 5);
    bare.m_imagePaths.clear();
    bare.m_ocrImagePaths.clear();
    w.m_HandErrorInfoList[1] = {bare};
    w.ShowHandErrorItem(1, 0);
    QCOMPARE(w.m_StuScanInfo.m_sysid, QStringLiteral("B"));
    QCOMPARE(redPixels(), 0);
    QVERIFY(w.m_HandPageImages.isEmpty());
}

void MainWindowTest::screenshots()
{
    {
        // The block destroys the Normal-mode window and database before the Sheet-mode ones are
        // made.
        DeskDb db;
        QVERIFY(installSubject(Mode::Normal));
        JVMainWindows w;
        w.ui->tabWidget->setCurrentIndex(1);
        StuScanInfo objective = item(QStringLiteral("20260001"), 6);
        // The objective exception list is given as a JSON array, so the panel has content for the
        // screenshot.
        objective.m_objectExcept = QStringLiteral("[{\"ix\":1,\"num\":1,\"val\":3,\"type\":\"SingleChoice\"}]");
        w.m_ErrorInfoList[4] = {objective, item(QStringLiteral("20260002"), 6)};
        w.ShowErrorList();
        w.reopenCategory(Mode::Normal, 4);
        w.show();
        QVERIFY(DeskTest::screenshot(&w, QStringLiteral("review"), QStringLiteral("show_normal_objective.png")));
    }
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    JVMainWindows w;
    // The image area joins the sheet tab as the card's layout does it.
    w.resetCorrectionView();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_5);
    // A code-8 row on sheet 2 in Sheet category 4 makes the tip label show its second-sheet text.
    w.m_SheetErrorInfoList[4] = {item(QStringLiteral("20260003"), 8, 2)};
    w.ShowErrorList();
    w.show();
    // The events run after show(), so the shown layout is in place before the category is reopened
    // and captured.
    QCoreApplication::processEvents();
    w.reopenCategory(Mode::Sheet, 4);
    QCOMPARE(w.m_pSheetTipLabel->text(), QStringLiteral("第二张"));
    QVERIFY(DeskTest::screenshot(&w, QStringLiteral("review"), QStringLiteral("show_sheet_missingpage.png")));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_reviewshow.moc"
