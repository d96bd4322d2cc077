/*
 * Checks how JVMainWindows::resetCorrectionView arranges the review view for each mode. The mode
 * is given by the subject's answer card and the globals g_iSheetCount and g_iAnswerSheetType. The
 * tests cover where the image area is parented, the geometry of the statistics panel, buttons and
 * sheet tool box, the hand-review page items it rebuilds, the fields it clears, and a destruction
 * with no warnings. Each test builds its own window, sets the subject with chooseSubject, then
 * calls resetCorrectionView; cleanup clears the subject and sets the globals back to sheet count 0
 * and type 1.
 */
#include "DeskTest.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "RWPageItem.h"
#include "RWSubjectInfo.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "TestFiles.h"
#include "ui_MainWindows.h"

#include <QPushButton>

namespace {

enum Card { NoCard, OneSheet, TwoSheets };

// The subject context as the exam choice leaves it.
void chooseSubject(Card card, int sheetCount, int answerSheetType)
{
    // Cleared first, so NoCard leaves no card behind from an earlier call.
    subjectInfo().clear();
    if (card != NoCard) {
        // OneSheet loads the one-sheet card fixture, and TwoSheets loads the two-sheet one.
        const QString name = card == OneSheet ? QStringLiteral("answercard.json") : QStringLiteral("answercard_sheets2.json");
        QVERIFY(subjectInfo().setAnswerCard(TestFiles::fixture(name)));
    }
    GlobalData::g_iSheetCount = sheetCount;
    GlobalData::g_iAnswerSheetType = answerSheetType;
}

// Warning and critical texts collected by recordWarning while it is installed.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Records warning and critical messages, then passes every message on to the handler it replaced,
// so normal output still appears.
void recordWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    g_previous(type, context, message);
}

QList<int> pageIndexes(const QList<RWPageItem *> &items)
{
    QList<int> indexes;
    for (const RWPageItem *item : items)
        indexes << item->pageIndex;
    return indexes;
}

} // namespace

// The review view arranged per review mode; a friend of the window.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void arrangementByMode_data();
    void arrangementByMode();
    void switchingBackMovesTheImageArea();
    void onePageItemPerPage();
    void fieldsAreReset();
    void destroyingWithPageItemsIsClean();
};

void MainWindowTest::cleanup()
{
    subjectInfo().clear();
    GlobalData::g_iSheetCount = 0;
    GlobalData::g_iAnswerSheetType = 1;
}

void MainWindowTest::arrangementByMode_data()
{
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("imageParent");
    QTest::addColumn<QRect>("statistics");
    QTest::addColumn<QPoint>("continueAt");
    QTest::addColumn<QPoint>("dealAt");
    QTest::addColumn<QRect>("toolBox");
    QTest::addColumn<bool>("buttonStrip");

    // Normal and hand modes with one sheet share tab_6 and the same statistics rectangle; they
    // have no sheet buttons, so the null points skip those checks.
    QTest::newRow("normal") << 1 << 1 << "tab_6" << QRect(60, 210, 899, 240) << QPoint() << QPoint() << QRect()
                            << false;
    QTest::newRow("hand") << 1 << 4 << "tab_6" << QRect(60, 210, 899, 240) << QPoint() << QPoint() << QRect()
                          << false;
    // Two sheets move the image to tab_5. With hand marking, type 4, the statistics panel grows
    // from 240 to 281 px tall, both buttons move down 30 px to y 510, the tool box moves up to y 0
    // and the button strip is shown.
    QTest::newRow("sheet") << 2 << 1 << "tab_5" << QRect(60, 210, 899, 240) << QPoint(346, 480) << QPoint(575, 480)
                           << QRect(0, 20, 240, 595) << false;
    QTest::newRow("sheet, hand marking") << 2 << 4 << "tab_5" << QRect(60, 210, 899, 281) << QPoint(346, 510)
                                         << QPoint(575, 510) << QRect(0, 0, 240, 595) << true;
}

void MainWindowTest::arrangementByMode()
{
    QFETCH(int, sheetCount);
    QFETCH(int, type);
    QFETCH(QPoint, continueAt);
    QFETCH(QRect, toolBox);
    JVMainWindows window;
    Ui::MainWindows *ui = window.ui;
    chooseSubject(sheetCount > 1 ? TwoSheets : OneSheet, sheetCount, type);
    // Page 1 is made current so the check below can tell a mode that resets it to 0 from one that
    // keeps it.
    ui->stackedWidgetMulti->setCurrentIndex(1);

    window.resetCorrectionView();

    // QTEST compares against the data column of that name, so those columns need no QFETCH.
    QTEST(ui->imageWidget->parentWidget()->objectName(), "imageParent");
    QTEST(ui->widget_10->geometry(), "statistics");
    // Only the sheet rows give button positions.
    if (!continueAt.isNull()) {
        QCOMPARE(ui->Btn_ContinueScan->pos(), continueAt);
        QTEST(ui->Btn_HandError->pos(), "dealAt");
        QCOMPARE(window.m_pSheetToolBox->m_pContainer->geometry(), toolBox);
        QTEST(!ui->widgetBtnBg->isHidden(), "buttonStrip");
        // Hand marking keeps the page the operator was on.
        QCOMPARE(ui->stackedWidgetMulti->currentIndex(), type == 4 ? 1 : 0);
    }
}

void MainWindowTest::switchingBackMovesTheImageArea()
{
    JVMainWindows window;
    Ui::MainWindows *ui = window.ui;
    chooseSubject(TwoSheets, 2, 1);
    window.resetCorrectionView();
    // Each call re-parents the image area for the current mode, so it moves to tab_6 and then back
    // to tab_5.
    QCOMPARE(ui->imageWidget->parentWidget(), ui->tab_5);
    chooseSubject(OneSheet, 1, 1);
    window.resetCorrectionView();
    QCOMPARE(ui->imageWidget->parentWidget(), ui->tab_6);
    chooseSubject(TwoSheets, 2, 4);
    window.resetCorrectionView();
    QCOMPARE(ui->imageWidget->parentWidget(), ui->tab_5);
}

void MainWindowTest::onePageItemPerPage()
{
    JVMainWindows window;
    chooseSubject(TwoSheets, 2, 1);
    window.resetCorrectionView();
    // A two-sheet card gives four page items with indexes 0 to 3, a one-sheet card gives two, and
    // no card gives none.
    QCOMPARE(pageIndexes(window.m_HandPageItems), (QList<int>{0, 1, 2, 3}));
    for (RWPageItem *item : qAsConst(window.m_HandPageItems)) {
        QVERIFY(!item->isVisible());
        QVERIFY(!item->parentItem());
        // Even-indexed pages must carry objects; odd-indexed ones may be empty.
        QVERIFY(!item->objectItems.isEmpty() || item->pageIndex % 2 == 1);
    }

    // Rebuilt, not added to; the old items are gone.
    QList<QPointer<RWPageItem>> old;
    // A QPointer turns null when its object is deleted, so it tracks the old items across the
    // rebuild.
    for (RWPageItem *item : qAsConst(window.m_HandPageItems))
        old << item;
    window.resetCorrectionView();
    QCOMPARE(window.m_HandPageItems.size(), 4);
    for (const QPointer<RWPageItem> &item : old)
        QVERIFY(!item);

    chooseSubject(OneSheet, 1, 1);
    window.resetCorrectionView();
    QCOMPARE(pageIndexes(window.m_HandPageItems), (QList<int>{0, 1}));

    chooseSubject(NoCard, 1, 1);
    window.resetCorrectionView();
    QVERIFY(window.m_HandPageItems.isEmpty());
}

void MainWindowTest::fieldsAreReset()
{
    JVMainWindows window;
    Ui::MainWindows *ui = window.ui;
    chooseSubject(OneSheet, 1, 1);
    ui->cBtn_HandReading->setChecked(true);
    ui->checkBox_FirstCheck->setChecked(true);
    ui->lineEditKeyWord->setText(QStringLiteral("张三"));
    // A count of 3 appended to the first tool box item's text; the reset must give back the bare
    // title.
    window.m_ToolBoxItemList.at(0)->SetBtnText(QStringLiteral("\t\t准考证号无法识别(3)"));
    ui->tableScanInfo->setHorizontalHeaderLabels({QStringLiteral("x")});

    window.resetCorrectionView();

    QVERIFY(!ui->cBtn_HandReading->isChecked());
    QVERIFY(!ui->checkBox_FirstCheck->isChecked());
    QVERIFY(ui->lineEditKeyWord->text().isEmpty());
    const QString title = QStringLiteral("\t\t准考证号无法识别");
    const QList<QPair<TNToolBox *, QString>> titled = {
        {window.m_pSheetToolBox, QStringLiteral("btn_2")},
        {window.m_pToolBox, QStringLiteral("btn_0")},
        {window.m_pHandToolBox, QStringLiteral("btn_0")},
    };
    // The same title is restored on btn_2 of the sheet tool box and on btn_0 of the other two.
    for (const auto &box : titled)
        QCOMPARE(box.first->m_pContainer->findChild<QPushButton *>(box.second)->text(), title);
    // The header cut to one column above is rebuilt with nine.
    QCOMPARE(ui->tableScanInfo->columnCount(), 9);
    QCOMPARE(ui->tableScanInfo->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
    QCOMPARE(ui->tableScanInfo->horizontalHeaderItem(7)->text(), QStringLiteral("上传状态"));
}

void MainWindowTest::destroyingWithPageItemsIsClean()
{
    int destroyed = 0;
    int items = 0;
    {
        JVMainWindows window;
        chooseSubject(TwoSheets, 2, 1);
        window.resetCorrectionView();
        items = window.m_HandPageItems.size();
        for (RWPageItem *item : qAsConst(window.m_HandPageItems))
            connect(item, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
        // One of them on show, as the review shows them.
        window.ui->imageView->addItem(window.m_HandPageItems.first());
        g_warnings.clear();
        // Installed just before the window leaves scope, so only messages from its destruction are
        // recorded.
        g_previous = qInstallMessageHandler(recordWarning);
    }
    // Puts back the handler that was active before.
    qInstallMessageHandler(g_previous);
    QCOMPARE(items, 4);
    // Every item, including the one added to the view, is destroyed exactly once: four deletions
    // and no warnings.
    QCOMPARE(destroyed, items);
    QCOMPARE(g_warnings, QStringList());
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_correctionview.moc"
