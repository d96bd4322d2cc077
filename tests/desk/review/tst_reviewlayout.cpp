#include "DeskTest.h"
#include "ExceptionItemName.h"
#include "FormWidgets.h"
#include "JVMainWindows.h"
#include "ReviewFixture.h"
#include "RenderedPages.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

using namespace ReviewFixture;

namespace {

// Two rendered pages of one student.
QStringList g_raw;

StuScanInfo item(const QString &sysid, int errorCode)
{
    StuScanInfo info;
    info.m_sysid = sysid;
    info.m_guid = QStringLiteral("guid-") + sysid;
    info.m_errorCode = errorCode;
    info.m_sheet = 2;
    info.m_imagePaths = g_raw;
    info.m_ocrImagePaths = g_raw.mid(0, 1);
    // An optional-question item names its group; the panel shows that
    // group, cut from the page that holds it.
    if (errorCode == 9) {
        info.m_chooseTopicExcept = R"([{"chooseTopicGroup":1,"val":3}])";
        info.m_ocrImagePaths = g_raw;
    }
    // An objective item's cut-outs of its marks.
    if (errorCode == 6)
        info.m_objectExcept = R"([{"ix":1,"num":1,"val":3,"type":"SingleChoice"}])";
    return info;
}

// Each review page's exception panel and the student column it takes the place of.
const QList<QPair<const char *, const char *>> kPanelColumns{{"exceptionPanel", "widget_DetailInfo"},
                                                              {"exceptionHandPanel", "widget_DetailInfo_3"},
                                                              {"exceptionPanelMulti", "widget_DetailInfo_2"}};

QString overlappingPanel(QWidget *window)
{
    for (const auto &pair : kPanelColumns) {
        QWidget *panel = FormWidgets::child(window, pair.first);
        QWidget *column = FormWidgets::child(window, pair.second);
        if (!panel->isHidden() && !column->isHidden() && panel->geometry().intersects(column->geometry()))
            return QString::fromLatin1(pair.first);
    }
    return QString();
}

} // namespace

// The window's test class: a friend of the window. Where the review's
// widgets sit: panels, columns, pages and counters apart.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelsLeaveTheColumns();
    void handledPageAboveItsCounter();
    void handScoreRowsInsideThePanel();
    void nextItemShownAfterASubmit();
    void pageControlsAfterAnyCategory_data();
    void pageControlsAfterAnyCategory();
    void screenshots_data();
    void screenshots();

private:
    // A window laid out for the mode's card, its review page shown, item 1
    // of the category's three selected.
    static void showItem(JVMainWindows &w, Mode mode, int category, const QList<int> &errorCodes);
    // Item 1 of the category's three selected on the review page shown.
    static void openItem(JVMainWindows &w, Mode mode, int category, const QList<int> &errorCodes);
};

void MainWindowTest::initTestCase()
{
    g_raw = renderedPages(QStringLiteral("20260001"));
    QCOMPARE(g_raw.size(), 2);
}

void MainWindowTest::showItem(JVMainWindows &w, Mode mode, int category, const QList<int> &errorCodes)
{
    w.layoutForAnswerCard();
    w.resetCorrectionView();
    w.ui->tabWidget->setCurrentWidget(w.reviewPage());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (category >= 0)
        openItem(w, mode, category, errorCodes);
}

void MainWindowTest::openItem(JVMainWindows &w, Mode mode, int category, const QList<int> &errorCodes)
{
    QList<StuScanInfo> items;
    for (int i = 0; i < errorCodes.size(); ++i)
        items << item(QStringLiteral("2026000%1").arg(i + 1), errorCodes.at(i));
    w.reviewList(mode, category) = items;
    w.ShowErrorList();
    w.reopenCategory(mode, category);
    const QString name = ExceptionItemName::name(mode, category, 1, ExceptionItemName::Role::Item);
    w.reviewGroups(mode).at(category)->m_pContent->findChild<QPushButton *>(name)->click();
    QCoreApplication::processEvents();
}

// Before any item is shown (before a card is read too) each review page
// shows its student column alone: the exception panel lies under it.
void MainWindowTest::panelsLeaveTheColumns()
{
    DeskDb db;
    JVMainWindows w;
    QCOMPARE(overlappingPanel(&w), QString());
}

// The handled page of normal mode ends above the page counter, inside the tab.
void MainWindowTest::handledPageAboveItsCounter()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    showItem(w, Mode::Normal, 6, {5, 5, 5});
    const QRect page = w.m_pImageView->geometry();
    const QRect counter = w.m_pLablePageNum->geometry();
    QVERIFY(!w.m_pLablePageNum->isHidden());
    QVERIFY2(page.bottom() < counter.top(), qPrintable(QStringLiteral("page to %1, counter from %2")
                                                           .arg(page.bottom())
                                                           .arg(counter.top())));
    QVERIFY(w.ui->tab_2->rect().contains(page));
    QVERIFY(w.ui->tab_2->rect().contains(counter));
}

// The optional-question rows of hand mode show both score buttons whole
// inside the narrow panel's scroll area.
void MainWindowTest::handScoreRowsInsideThePanel()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    showItem(w, Mode::Hand, 5, {9, 9, 9});
    auto *area = FormWidgets::child<QScrollArea>(FormWidgets::child(&w, "exceptionHandPanel"), "optionalScrollArea");
    const QList<QPushButton *> buttons = area->widget()->findChildren<QPushButton *>();
    QVERIFY(buttons.size() >= 4);
    for (const QPushButton *button : buttons) {
        const QRect inViewport(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(area->viewport()->rect().contains(inViewport),
                 qPrintable(QStringLiteral("%1 at %2..%3 in a viewport %4 wide")
                                .arg(button->text())
                                .arg(inViewport.left())
                                .arg(inViewport.right())
                                .arg(area->viewport()->width())));
    }
}

// Normal mode, two sheets read as the same student's: the second is given
// to a student not yet scanned. The sheet left in the category is shown:
// its page and counter, its number in the panel, and the student the
// number names in the information box, with the box's field names.
void MainWindowTest::nextItemShownAfterASubmit()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    const QString twice = QStringLiteral("20260003");
    const QString chosen = QStringLiteral("20260002");
    for (const QString &number : {twice, chosen}) {
        DeskDb::Student student;
        student.stuId = QStringLiteral("stu-") + number;
        student.stuName = QStringLiteral("学生") + number.right(1);
        QVERIFY(db.addStudent(student));
    }
    QVERIFY(DataFixture::addPage(page(twice, 0, 2, 5)));
    DataFixture::Page unscanned = page(chosen, 0, -1, -1);
    unscanned.imagepath = unscanned.ocrImagepath = QStringLiteral("");
    QVERIFY(DataFixture::addPage(unscanned));
    for (const char *guid : {"g-1", "g-2"}) {
        DataFixture::ErrorRow row = errorRow(twice, 5);
        row.guid = QLatin1String(guid);
        row.imagepath = g_raw.join(QLatin1Char(',')) + QLatin1Char(',');
        row.ocrImagepath = row.imagepath;
        QVERIFY(DataFixture::addErrorRow(row));
    }
    JVMainWindows w;
    showItem(w, Mode::Normal, -1, {});
    QCOMPARE(w.m_iCurToolIndex, 1);
    const QString last = ExceptionItemName::name(Mode::Normal, 1, 1, ExceptionItemName::Role::Item);
    w.m_ToolBoxItemList.at(1)->m_pContent->findChild<QPushButton *>(last)->click();
    QCoreApplication::processEvents();
    QCOMPARE(w.m_StuScanInfo.m_guid, QStringLiteral("g-2"));

    {
        const QSignalBlocker blocker(w.ui->lineEdit_2);
        w.ui->lineEdit_2->setText(chosen);
    }
    w.ui->label_stusysid->setText(chosen);
    w.ui->btn_ChageSysid->click();
    QCoreApplication::processEvents();

    QCOMPARE(w.m_ErrorInfoList[1].size(), 1);
    QCOMPARE(w.m_iCurItemIndex, 0);
    QCOMPARE(w.m_StuScanInfo.m_guid, QStringLiteral("g-1"));
    QVERIFY(w.m_pImageView->isVisible());
    QCOMPARE(w.m_pLablePageNum->text(), QStringLiteral("第1页/共2页"));
    QCOMPARE(w.ui->lineEdit_2->text(), twice);
    QCOMPARE(w.ui->label_stusysid->text(), twice);
    for (const char *name : {"label_stusysid_2", "label_stuname_2", "label_school_2", "label_classname_2"})
        QVERIFY2(FormWidgets::child<QLabel>(&w, name)->isVisible(), name);
    QVERIFY(DeskTest::screenshot(&w, QStringLiteral("review"), QStringLiteral("review_normal_after_submit.png")));
}

void MainWindowTest::pageControlsAfterAnyCategory_data()
{
    QTest::addColumn<int>("previous");
    QTest::addColumn<QList<int>>("errorCodes");
    QTest::addColumn<QString>("shot");
    QTest::newRow("first shown") << -1 << QList<int>() << QString();
    QTest::newRow("after 准考证号重复") << 1 << QList<int>{5, 5, 5} << QString();
    QTest::newRow("after 客观题填涂异常") << 4 << QList<int>{6, 6, 6} << QString();
    QTest::newRow("after 已处理") << 6 << QList<int>{3, 1, 5} << QStringLiteral("review_normal_image_after_handled.png");
}

// An unacceptable sheet's page view, whichever category was shown before:
// the next-page arrow stands between the page and the student column, on
// top, and shows the second page; the prompt over the page reads whole.
void MainWindowTest::pageControlsAfterAnyCategory()
{
    QFETCH(int, previous);
    QFETCH(QList<int>, errorCodes);
    QFETCH(QString, shot);
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    JVMainWindows w;
    showItem(w, Mode::Normal, previous, errorCodes);
    openItem(w, Mode::Normal, 3, {1, 1, 1});
    QCOMPARE(w.m_CurImageList, g_raw);

    const QRect arrow = w.m_pBtnImageNext->geometry();
    const QRect page = w.m_pImageView->geometry();
    const QRect column = w.ui->widget_DetailInfo->geometry();
    QVERIFY(!w.ui->widget_DetailInfo->isHidden());
    QVERIFY2(arrow.left() > page.right() && arrow.right() < column.left(),
             qPrintable(QStringLiteral("arrow %1..%2, page to %3, column from %4")
                            .arg(arrow.left())
                            .arg(arrow.right())
                            .arg(page.right())
                            .arg(column.left())));

    QLabel *prompt = w.ui->label_ReRec;
    QVERIFY(prompt->isVisible());
    QVERIFY2(prompt->fontMetrics().horizontalAdvance(prompt->text()) <= prompt->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px wide").arg(prompt->width())));
    QVERIFY(prompt->geometry().right() < column.left());
    if (!shot.isEmpty())
        QVERIFY(DeskTest::screenshot(&w, QStringLiteral("review"), shot));

    QWidget *hit = w.ui->tab_2->childAt(arrow.center());
    QCOMPARE(hit, static_cast<QWidget *>(w.m_pBtnImageNext));
    QTest::mouseClick(hit, Qt::LeftButton);
    QCOMPARE(w.m_iCurImageIndex, 1);
    QCOMPARE(w.m_pLablePageNum->text(), QStringLiteral("第2页/共2页"));
}

void MainWindowTest::screenshots_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("category");
    QTest::addColumn<QList<int>>("errorCodes");
    const int n = int(Mode::Normal), h = int(Mode::Hand), s = int(Mode::Sheet);
    const QList<int> handled{3, 1, 5, 10};
    QTest::newRow("review_hand_column.png") << h << 0 << QList<int>{3, 3, 3};
    QTest::newRow("review_hand_panel.png") << h << 5 << QList<int>{9, 9, 9};
    QTest::newRow("review_hand_handled.png") << h << 7 << handled;
    QTest::newRow("review_sheet_missingpage.png") << s << 4 << QList<int>{8, 8, 8};
    QTest::newRow("review_sheet_handled.png") << s << 9 << handled;
    QTest::newRow("review_normal_handled.png") << n << 6 << handled;
}

// On the X server (scripts/with-xvfb.sh) these are the screen's own
// pictures; each also checks that no panel lies on a column.
void MainWindowTest::screenshots()
{
    QFETCH(int, mode);
    QFETCH(int, category);
    QFETCH(QList<int>, errorCodes);
    const Mode m = Mode(mode);
    DeskDb db;
    QVERIFY(installSubject(m));
    JVMainWindows w;
    showItem(w, m, category, errorCodes);

    QCOMPARE(overlappingPanel(&w), QString());
    QVERIFY(DeskTest::screenshot(&w, QStringLiteral("review"), QString::fromLatin1(QTest::currentDataTag())));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_reviewlayout.moc"
