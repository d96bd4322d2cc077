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
    void screenshots_data();
    void screenshots();

private:
    // A window laid out for the mode's card, its review page shown, item 1
    // of the category's three selected.
    static void showItem(JVMainWindows &w, Mode mode, int category, const QList<int> &errorCodes);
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
    if (category < 0)
        return;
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
