/*
 * Routes text messages from the main window, rebuilds the records page or the review page when the
 * tab changes, and sends messages to the scan service through ServerSend. The review page is built
 * in a fixed order: loadReviewPage fills the lists of the current mode, pickReviewItem uses them
 * to choose m_iCurToolIndex and m_iCurItemIndex, and showEmptyReviewHint then checks the groups.
 * Every send stores the ServerSend result in m_hZarorWnd, and the "OrTell" variants also close the
 * wait form and show a popup when delivery fails. ResetWindow zeroes the counters and the
 * exception lists when the exam changes.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "DeskPayloads.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "ServerSend.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

// Commands of the main window and its small slots.

namespace {

// Exam names longer than this are cut for the labels, while the tooltip keeps the full name. A
// 25-character name shows its first 18 characters plus "...", so 21 characters in all.
constexpr int kExamCaptionChars = 18;
// Once the exam caption is wider than this many pixels, the subject icon moves to sit right of the
// caption instead of at its fixed spot.
constexpr int kWideExamCaption = 360;

} // namespace

// Only these two exact texts do anything; any other message is ignored.
void JVMainWindows::OnMainFromMsg(const QString &zsMsg)
{
    if (zsMsg == QLatin1String("ToDealError"))
        OnDealError();
    else if (zsMsg == QLatin1String("ContinueUploadStuInfo"))
        UploadStuInfo(true);
}

void JVMainWindows::OnMainTabChange()
{
    // Both steps run before the new page is set up, and they run for every page, including pages
    // that are neither review nor records.
    clearStudentInfo();
    onDealUnsavedScore();
    // Decided by the page shown, not by its index: inside setupUi the tab
    // widget holds every page of the form, and the tool boxes do not exist
    // yet, so no review page is set up.
    QWidget *const page = ui->tabWidget->currentWidget();
    if (page == reviewPage() && m_pToolBox)
        showReviewPage();
    else if (page == ui->tab_3)
        showRecordsPage();
    // Repaints whichever page is now shown, including one that needed no setup.
    update();
}

// The row count comes from m_ShowRecordList before the error info of the current mode is fetched;
// OnExportSearch and ShowScanStuNum then fill and count from that data.
void JVMainWindows::showRecordsPage()
{
    ui->label_3->hide();
    ui->label_8->hide();
    initRecordTable();
    ui->tableScanInfo->clearContents();
    ui->tableScanInfo->setRowCount(m_ShowRecordList.size());
    switch (DeskGlobalData::reviewMode()) {
    case DeskGlobalData::ReviewMode::Sheet:
        GetSheetErrorInfo();
        break;
    case DeskGlobalData::ReviewMode::Hand:
        GetHandErrorInfo();
        break;
    case DeskGlobalData::ReviewMode::Normal:
        GetErrorInfo();
        break;
    }
    OnExportSearch();
    ShowScanStuNum();
}

// The order matters: the lists must be loaded before pickReviewItem reads them, and the category
// is reopened only after the indexes are final. Hand mode shows its item here because
// pickReviewItem shows items only for Sheet and Normal.
void JVMainWindows::showReviewPage()
{
    const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
    loadReviewPage(mode);
    pickReviewItem(mode);
    reopenCategory(mode, m_iCurToolIndex);
    if (mode == DeskGlobalData::ReviewMode::Hand)
        ShowHandErrorItem(m_iCurToolIndex, m_iCurItemIndex);
    showEmptyReviewHint(mode);
}

void JVMainWindows::loadReviewPage(DeskGlobalData::ReviewMode mode)
{
    // Sheet and Normal hide their empty-list widgets here, and showEmptyReviewHint shows them
    // again only when no category has rows. Hand mode hides its own widgets, and nothing in this
    // flow shows them again.
    switch (mode) {
    case DeskGlobalData::ReviewMode::Sheet:
        ui->label_31->hide();
        ui->widget_9->hide();
        ui->imageWidget->hide();
        GetSheetErrorInfo();
        ShowErrorList();
        // With hand marking on, the sheet page starts on the exception tab button and page 0 of
        // the multi stack, and its tab counts are refreshed.
        if (DeskGlobalData::handMarking()) {
            ui->btnTabException->setChecked(true);
            ui->stackedWidgetMulti->setCurrentIndex(0);
            updateTabCounts();
        }
        ui->widget_tips_2->hide();
        ui->widget_DetailInfo_2->setEnabled(false);
        break;
    case DeskGlobalData::ReviewMode::Hand: {
        ui->lableNoException->hide();
        ui->widgetNoException->hide();
        GetHandErrorInfo();
        ShowErrorList();
        {
            // The blocker stops currentChanged from calling onCorrectionTabChanged a first time.
            // The direct call below then runs it exactly once, even when index 0 was already
            // current and no signal would have fired.
            const QSignalBlocker blocker(ui->tabCorrection);
            ui->tabCorrection->setCurrentIndex(0);
        }
        onCorrectionTabChanged(0);
        break;
    }
    case DeskGlobalData::ReviewMode::Normal:
        ui->label_10->hide();
        ui->widget_8->hide();
        m_pImageView->hide();
        GetErrorInfo();
        ShowErrorList();
        ui->widget_tips->hide();
        ui->widget_DetailInfo->setEnabled(false);
        break;
    }
}

// Reads the tool-box groups of the mode. Any index outside them, -1 included, counts as having no
// rows; with three groups, category 3 gives false.
bool JVMainWindows::groupHasRows(DeskGlobalData::ReviewMode mode, int category) const
{
    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    return category >= 0 && category < groups.size() && groups.at(category)->GetSubItemCount() > 0;
}

// Sheet mode picks a category by its list; the buttons may not be built yet.
int JVMainWindows::firstCategoryWithItems(DeskGlobalData::ReviewMode mode) const
{
    // Returns the lowest category that has entries, or -1 when none do. Sheet mode counts entries
    // in m_SheetErrorInfoList, and the other modes count rows in the tool-box groups.
    for (int category = 0; category < ReviewLoader::categoryCount(mode); ++category) {
        const bool entries = mode == DeskGlobalData::ReviewMode::Sheet
                                 ? !m_SheetErrorInfoList[size_t(category)].isEmpty()
                                 : groupHasRows(mode, category);
        if (entries)
            return category;
    }
    return -1;
}

// When no item is chosen yet (-1), it takes item 0 of the first category with entries, and returns
// without showing that item. Example: category 0 empty and category 1 with two rows gives tool 1,
// item 0. In Hand mode with no entries at all, the item becomes 0 and the tool index stays.
void JVMainWindows::pickReviewItem(DeskGlobalData::ReviewMode mode)
{
    if (m_iCurItemIndex == -1) {
        const int first = firstCategoryWithItems(mode);
        if (first >= 0) {
            m_iCurToolIndex = first;
            m_iCurItemIndex = 0;
        } else if (mode == DeskGlobalData::ReviewMode::Hand) {
            m_iCurItemIndex = 0;
        }
        return;
    }
    if (mode == DeskGlobalData::ReviewMode::Sheet)
        ShowSheetErrorItem(m_iCurToolIndex, m_iCurItemIndex);
    else if (mode == DeskGlobalData::ReviewMode::Normal)
        ShowErrorItem(m_iCurToolIndex, m_iCurItemIndex);
    // This check uses the tool-box groups even in Sheet mode. When the current category has no
    // rows, it falls back to the first category with entries, or keeps the tool index if there is
    // none, and restarts at item 0.
    if (!groupHasRows(mode, m_iCurToolIndex)) {
        const int first = firstCategoryWithItems(mode);
        if (first >= 0)
            m_iCurToolIndex = first;
        m_iCurItemIndex = 0;
    }
    // Set only on this path, where an item was already chosen before the page was shown.
    m_bKeepItemIndex = 1;
}

void JVMainWindows::showEmptyReviewHint(DeskGlobalData::ReviewMode mode)
{
    bool anyEntries = false;
    // The hint depends on every category's tool-box group, also in Sheet mode. Hand mode never
    // shows a hint here.
    for (int category = 0; category < ReviewLoader::categoryCount(mode); ++category)
        anyEntries = anyEntries || groupHasRows(mode, category);
    if (!anyEntries && mode == DeskGlobalData::ReviewMode::Sheet) {
        ui->label_31->show();
        ui->widget_9->show();
    } else if (!anyEntries && mode == DeskGlobalData::ReviewMode::Normal) {
        ui->label_10->show();
        ui->widget_8->show();
    }
}

void JVMainWindows::OnTimeOut()
{
    emit sing_NetError();
}

bool JVMainWindows::deliverToZaror(int Type, const QString &zsSendStr)
{
    // The text is sent as its UTF-8 bytes.
    return deliverBytesToZaror(Type, zsSendStr.toUtf8());
}

bool JVMainWindows::deliverBytesToZaror(int Type, const QByteArray &payload)
{
    // The send result is kept in m_hZarorWnd, and a null result counts as not delivered. A failed
    // delivery is only logged here, and the caller decides whether to tell the user.
    m_hZarorWnd = ServerSend::send(Type, payload);
    if (!m_hZarorWnd)
        g_dovavodarLogger(2) << "[JVMainWindows::SendMessageToZaror]:message " << Type
                             << " not delivered, the scan service is not running";
    return m_hZarorWnd;
}

bool JVMainWindows::sendToZarorOrTell(int Type, const QString &zsSendStr)
{
    return sendBytesToZarorOrTell(Type, zsSendStr.toUtf8());
}

bool JVMainWindows::sendBytesToZarorOrTell(int Type, const QByteArray &payload)
{
    // On failure it closes any wait form and shows popup type 5 with the service-down text before
    // returning false.
    if (deliverBytesToZaror(Type, payload))
        return true;
    emit sing_CloseWaitForm();
    emit sing_ShowPopWindows(5, DeskGlobalData::scanServiceDownText());
    return false;
}

bool JVMainWindows::sendStoreAgain(int Type, const QByteArray &payload)
{
    // m_bReviewStoresAgain is true only while this send runs. The rollback restores its earlier
    // value on every return path.
    const QScopedValueRollback<bool> storesAgain(m_bReviewStoresAgain, true);
    return sendBytesToZarorOrTell(Type, payload);
}

void JVMainWindows::SendMessageToZaror(int Type, const QString &zsSendStr)
{
    // The delivery result is dropped here: a failure is logged but shows no popup.
    deliverToZaror(Type, zsSendStr);
}

void JVMainWindows::OnShowMsg(const QString &zsMsg)
{
    // The wait form opens at the window's own position; the last argument is false.
    emit sing_ShowWaitForm(x(), y(), zsMsg, false);
}

void JVMainWindows::OnChageSubj()
{
    // The sub-item selection is cleared before the subject-change popup (type 3) is requested.
    m_bToolBoxSubItemSelect = false;
    emit sing_ShowPopWindows(3, QString());
}

void JVMainWindows::OnDealError()
{
    ui->tabWidget->setCurrentWidget(reviewPage());
}

void JVMainWindows::OnExitProc()
{
    emit sing_Exit();
}

void JVMainWindows::OnShowExamInfo(const QString &zsExam, const QString &zsSubject)
{
    // The text "close" hides the exam widgets and shows widget_2 instead. No init message is sent
    // in that case.
    if (zsExam == QLatin1String("close")) {
        ui->widget_2->show();
        ui->widget->hide();
        ui->widget_10->hide();
        ui->Btn_ContinueScan->hide();
        ui->Btn_HandError->hide();
        return;
    }
    const QString examCaption = QStringLiteral("考试：");
    ui->label_ExamName->setToolTip(examCaption + zsExam);
    const QString exam = zsExam.size() > kExamCaptionChars ? zsExam.left(kExamCaptionChars) + QStringLiteral("...")
                                                            : zsExam;
    // These four labels are fitted to their text twice: once after the new text is set, and again
    // after the subject labels are moved.
    QLabel *const captions[] = {ui->label_ExamName, ui->label_ExamName_2, ui->label_SubjectName,
                                ui->label_SubjectName_2};
    ui->label_ExamName->setText(examCaption + exam);
    ui->label_ExamName_2->setText(examCaption + exam);
    ui->label_SubjectName->setText(QStringLiteral("学科：") + zsSubject);
    ui->label_SubjectName_2->setText(QStringLiteral("学科：") + zsSubject);
    for (QLabel *label : captions)
        label->adjustSize();

    // Example: a caption 400 px wide puts the icon at 469 and the subject name at 494. A caption
    // 300 px wide uses the fixed 422 and 447.
    const int iconX = ui->label_ExamName->width() > kWideExamCaption ? ui->label_ExamName->width() + 69 : 422;
    for (QLabel *icon : {ui->label_Subject, ui->label_Subject_2})
        icon->setGeometry(iconX, 21, 17, 17);
    for (QLabel *subject : {ui->label_SubjectName, ui->label_SubjectName_2})
        subject->setGeometry(iconX + 25, 18, 71, 21);
    for (QLabel *label : captions)
        label->adjustSize();

    // Each exam that is shown sends the init message again, with the scan name currently chosen in
    // the combo box.
    sendInitZaror();
}

void JVMainWindows::sendInitZaror()
{
    // The delivery result is dropped, so a stopped scan service is only logged.
    deliverBytesToZaror(WindowProtocol::ToServer::InitZaror, DeskPayloads::initZaror(ui->comBoxScanName->currentText()));
}

void JVMainWindows::OnMainMin()
{
    showMinimized();
}

// The counters and all three exception lists are cleared in both cases. keepTab only decides
// whether the window returns to the first tab with its labels, subject info and page items
// cleared, or keeps the tab and rebuilds the correction view.
void JVMainWindows::ResetWindow(bool keepTab)
{
    m_iSuccessStuNum = 0;
    m_iUploadedStuNum = 0;
    m_iUnUploadStuNum = 0;
    m_iNormalStuNum = 0;
    m_iPlanStuNum = 0;
    m_iHandledErrorStuNum = 0;
    m_iUnhandledErrorStuNum = 0;
    m_iUnscannedStuNum = 0;
    // No exception list of the previous exam survives an exam change.
    for (QList<StuScanInfo> &list : m_ErrorInfoList)
        list.clear();
    for (QList<StuScanInfo> &list : m_HandErrorInfoList)
        list.clear();
    for (QList<StuScanInfo> &list : m_SheetErrorInfoList)
        list.clear();
    m_iLoadedReviewMode = -1;

    if (!keepTab) {
        ui->tabWidget->setCurrentIndex(0);
        ui->label_ExamName->clear();
        ui->label_SubjectName->clear();
        ui->label_erroeNum->clear();
        ui->label_erroeNum->hide();
        subjectInfo().clear();
        clearPageItems();
    } else {
        resetCorrectionView();
    }
    SwitchScanInfoPanel(false);
    ui->cBtn_HandReading->setChecked(false);
    onRecRedMarkChanged(false);
    ui->checkBox_FirstCheck->setChecked(false);
    // The signal is emitted by hand because setChecked does not emit clicked, so the connected
    // slot runs only this way.
    emit ui->checkBox_FirstCheck->clicked(true);
    ui->lineEditKeyWord->clear();
    OnExportSearch();
}

void JVMainWindows::ResetWindow()
{
    // Same as a full reset that returns to the first tab.
    ResetWindow(false);
}
