/*
 * Writes the scan statistics into two panels: one for single-sheet review and one for sheet mode.
 * Each anomaly category is a `CategoryLabel` that joins a label, a UTF-8 caption and an index into
 * an array of anomaly lists. `writeCategories` sets each label to its caption plus that list's
 * size. `showScanFigures` picks the panel and the list array (`m_SheetErrorInfoList`,
 * `m_HandErrorInfoList` or `m_ErrorInfoList`) from the review mode. `SwitchScanInfoPanel` moves
 * between the start panel, whose labels it zeroes, and the running panel, loading the review lists
 * first when the mode has changed.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "ui_MainWindows.h"

// The scan statistics and the student counters.

namespace {

// `list` indexes the array given to `writeCategories` without a bounds check, so it must stay
// below that array's size.
struct CategoryLabel
{
    QLabel *label;
    const char *caption;
    int list;
};

// For example, 12 gives "12人".
QString peopleText(int count)
{
    return QString::number(count) + QStringLiteral("人");
}

QString sheetsText(const char *caption, int count)
{
    // The caption is decoded from UTF-8 and the count is put between it and the suffix.
    return QString::fromUtf8(caption) + QString::number(count) + QStringLiteral("份");
}

// The single-sheet panel's categories; the subjective one only in hand mode.
QList<CategoryLabel> singleSheetLabels(const Ui::MainWindows *ui, bool hand)
{
    // The indexes do not follow the display order: the image-quality label reads list 3 and the
    // absent label reads list 2.
    QList<CategoryLabel> labels = {{ui->label_SID_ERRORNum, "准考证号无法识别：", 0},
                                   {ui->label_SID_REPETITIONNum, "准考证号重复：", 1},
                                   {ui->label_AS_POSITIONNum, "扫描图像不合格：", 3},
                                   {ui->label_SID_LACKNum, "缺考：", 2},
                                   {ui->label_TipsNum, "客观题填涂异常：", 4},
                                   {ui->labelChooseExceptionNum, "选做题异常：", 5}};
    // Hand marking adds the subjective category from list 6, so that array needs at least seven
    // lists.
    if (hand)
        labels.append({ui->label_subjectNum, "主观题异常：", 6});
    return labels;
}

// The sheet-mode panel's categories; the subjective one only for type 4.
QList<CategoryLabel> sheetLabels(const Ui::MainWindows *ui, bool subjective)
{
    // These read lists 0 to 7, and list 8 when a subjective label is added.
    QList<CategoryLabel> labels = {{ui->label_SID_ERRORNum_2, "扫描图像不合格：", 0},
                                   {ui->label_SID_REPETITIONNum_2, "页码无法识别：", 1},
                                   {ui->label_AS_POSITIONNum_2, "准考证号无法识别：", 2},
                                   {ui->label_AS_POSITIONNum_4, "重复异常：", 3},
                                   {ui->label_SID_LACKNum_2, "缺页：", 4},
                                   {ui->label_TipsNum_2, "缺考：", 5},
                                   {ui->label_AS_POSITIONNum_3, "客观题异常：", 6},
                                   {ui->label_AS_POSITIONNum_5, "选做题异常：", 7}};
    if (subjective)
        labels.append({ui->labelSubjecNumMulti, "主观题异常：", 8});
    return labels;
}

// The array size is a template parameter, so one writer serves the anomaly arrays of every mode
// whatever their length.
template <std::size_t N>
void writeCategories(const QList<CategoryLabel> &labels, const std::array<QList<StuScanInfo>, N> &lists)
{
    for (const CategoryLabel &category : labels)
        category.label->setText(sheetsText(category.caption, lists[std::size_t(category.list)].size()));
}

} // namespace

QString JVMainWindows::batchText(int scanned, int dealt)
{
    return QStringLiteral("本批次：已扫描%1份，已处理%2份").arg(scanned).arg(dealt);
}

void JVMainWindows::SetScanNum(int n)
{
    // Sheets counted during a first check stay in the batch. A start resets `g_iFirstCheckSheets`
    // to 0, so an ordinary scan counts just `n`.
    m_iThisBatchScanNum = n + DeskGlobalData::g_iFirstCheckSheets;
}

void JVMainWindows::AddDealNum()
{
    // Each sheet of the batch counts once: one stored again was counted
    // when it was first stored.
    if (m_bReviewStoresAgain)
        return;
    // The batch count and the global page throughput move together, once per newly stored sheet.
    ++m_iThisBatchDealNum;
    ++GlobalData::g_scanThroughput.pages;
}

void JVMainWindows::ShowThisBatchNum()
{
    // Both panels: in sheet mode the visible one is the second.
    ui->label_BathScan->setText(batchText(m_iThisBatchScanNum, m_iThisBatchDealNum));
    ui->label_BathScan_2->setText(batchText(m_iThisBatchScanNum, m_iThisBatchDealNum));
    // Each batch update also measures the disk again and refreshes the storage labels.
    UpdateDiskSpace();
}

void JVMainWindows::ShowSCanInfo()
{
    g_dovavodarLogger(0) << "[JVMainWindows::ShowSCanInfo]:ShowSCanInfo begin.";
    showScanCounters();
    // The records tab runs the query when it opens.
    if (ui->tabWidget->currentWidget() == ui->tab_3)
        OnExportSearch();
    g_dovavodarLogger(0) << "[JVMainWindows::ShowSCanInfo]:ShowSCanInfo end";
}

void JVMainWindows::showScanCounters()
{
    const QString batch = batchText(m_iThisBatchScanNum, m_iThisBatchDealNum);
    (DeskGlobalData::sheetMode() ? ui->label_BathScan_2 : ui->label_BathScan)->setText(batch);
    showScanFigures();
}

void JVMainWindows::showScanFigures()
{
    // Sheet mode uses the second panel; hand mode and the other mode share the first panel but
    // read different lists.
    const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
    if (mode == DeskGlobalData::ReviewMode::Sheet) {
        ui->label_totalscanNum_2->setText(peopleText(m_iPlanStuNum));
        ui->label_alreadScanNum_2->setText(peopleText(m_iSuccessStuNum));
        writeCategories(sheetLabels(ui, DeskGlobalData::handMarking()), m_SheetErrorInfoList);
    } else {
        ui->label_totalscanNum->setText(peopleText(m_iPlanStuNum));
        ui->label_alreadScanNum->setText(peopleText(m_iSuccessStuNum));
        if (mode == DeskGlobalData::ReviewMode::Hand)
            writeCategories(singleSheetLabels(ui, true), m_HandErrorInfoList);
        else
            writeCategories(singleSheetLabels(ui, false), m_ErrorInfoList);
    }
}

void JVMainWindows::ShowScanStuNum()
{
    // The values are copied when the list is built, so the labels show the counters as they are at
    // this call.
    const QList<QPair<QLabel *, int>> counters = {{ui->label_ScanStuNum, m_iSuccessStuNum},
                                                  {ui->label_ScanUpdateNum, m_iUploadedStuNum},
                                                  {ui->label_ScanUnUpdateNum, m_iUnUploadStuNum},
                                                  {ui->label_ScanTotalNum, m_iPlanStuNum},
                                                  {ui->label_ScanSuccessNum, m_iNormalStuNum},
                                                  {ui->label_ScanFailNum, m_iHandledErrorStuNum},
                                                  {ui->label_ScanFailUnNum, m_iUnhandledErrorStuNum},
                                                  {ui->label_ScanMissNum, m_iUnscannedStuNum}};
    for (const auto &counter : counters)
        counter.first->setText(peopleText(counter.second));
    // This also refreshes disk space, capacity and planned count, without measuring the disk
    // again.
    ShowStorageInfo();
}

void JVMainWindows::SwitchScanInfoPanel(bool show)
{
    // Showing the running panel hides the start panel and picks the sheet or single-sheet panel by
    // mode.
    if (show) {
        ui->widget_2->hide();
        const bool sheetMode = DeskGlobalData::sheetMode();
        ui->widget_10->setVisible(sheetMode);
        ui->widget->setVisible(!sheetMode);
        ui->Btn_ContinueScan->show();
        ui->Btn_HandError->show();
        // The batch opens on the subject's figures, not on the zeros the
        // start panel left; the batch line is the start's own.
        const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
        // `m_iLoadedReviewMode` remembers which mode's lists are loaded, so they are loaded again
        // only when the mode changes.
        if (m_iLoadedReviewMode != int(mode))
            loadReviewLists(mode);
        showScanFigures();
        return;
    }

    const QString zeroBatch = QStringLiteral("本批次:已扫描0份，已处理0份");
    ui->label_BathScan->setText(zeroBatch);
    ui->label_BathScan_2->setText(zeroBatch);
    for (QLabel *people : {ui->label_totalscanNum, ui->label_alreadScanNum, ui->label_totalscanNum_2,
                           ui->label_alreadScanNum_2})
        people->setText(peopleText(0));
    // Both sets are built with the subjective label included, so every category label on both
    // panels is zeroed.
    QList<CategoryLabel> zeroed = singleSheetLabels(ui, true) + sheetLabels(ui, true);
    for (const CategoryLabel &category : zeroed)
        category.label->setText(sheetsText(category.caption, 0));
    // This must follow the loop: it overwrites the caption the sheet-mode set just gave this
    // label, choosing between two wordings by whether `g_strNumberType` is "1".
    ui->label_AS_POSITIONNum_2->setText(GlobalData::g_strNumberType == QLatin1String("1")
                                            ? QStringLiteral("考号无法识别：0份")
                                            : QStringLiteral("学号无法识别：0份"));

    // The start panel is shown and both running panels and their action buttons are hidden.
    ui->widget_2->show();
    ui->widget->hide();
    ui->widget_10->hide();
    ui->Btn_ContinueScan->hide();
    ui->Btn_HandError->hide();
}
