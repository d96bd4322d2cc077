/*
 * Covers ignoring, reopening and absence handling in the review window. Each action changes
 * exception states through m_dataManager or ExceptionResolver and then reloads what the window
 * shows: usually through OnMainTabChange, and for absence resets by reloading the error lists in
 * place. After that reload, the two helpers move the selection off an emptied category and past an
 * item that no longer exists. Deleting a student removes them from the mode's list and shows the
 * next student, if any.
 */
#include "JVMainWindows.h"

#include "DbVocabulary.h"
#include "DeskGlobalData.h"
#include "ExceptionResolver.h"
#include "JVWait.h"
#include "Loggers.h"
#include "RWGraphicsView.h"
#include "RWStudentList.h"
#include "TNToolBox.h"
#include "ui_MainWindows.h"

#include <QPixmap>

// Ignoring, reopening and absence handling.

namespace {

// The category a reopened exception of this errorCode is listed in; 6 only
// in hand mode.
int reopenedCategory(int errorCode, bool handMode)
{
    switch (errorCode) {
    case JV_ERR_OBJECTIVE: return 4;
    case JV_ERR_CHOOSE_TOPIC: return 5;
    case JV_ERR_SUBJECTIVE: return handMode ? 6 : 0;
    default: return 0;
    }
}

// After a reload: an emptied category gives way to the first one from it on
// that has items.
template <std::size_t N>
void moveOffEmptyCategory(const std::array<QList<StuScanInfo>, N> &lists, int &toolIndex, int &itemIndex)
{
    // Returns early when the index is out of range or its category still has items.
    if (toolIndex < 0 || toolIndex >= int(N) || !lists[std::size_t(toolIndex)].isEmpty())
        return;
    // Searches only from toolIndex onward. If every later category is empty too, both indices stay
    // as they were.
    for (int c = toolIndex; c < int(N); ++c) {
        if (!lists[std::size_t(c)].isEmpty()) {
            toolIndex = c;
            itemIndex = 0;
            return;
        }
    }
}

// True when the item index is past the end of its category. For example, 3 items with itemIndex 3
// gives 3 < 4. An out-of-range toolIndex gives false.
template <std::size_t N>
bool itemIndexGone(const std::array<QList<StuScanInfo>, N> &lists, int toolIndex, int itemIndex)
{
    return toolIndex >= 0 && toolIndex < int(N) && lists[std::size_t(toolIndex)].size() < itemIndex + 1;
}

} // namespace

void JVMainWindows::ResetLackMiss()
{
    const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
    const QString stusysid = m_StuScanInfo.m_sysid;
    if (mode == DeskGlobalData::ReviewMode::Sheet) {
        ExceptionResolver::resetLackMiss(ReviewLoader::Mode::Sheet, stusysid);
        ui->imageWidget->hide();
        // Set before the error lists are reloaded.
        m_bKeepItemIndex = 1;
        GetSheetErrorInfo();
        m_pSheetToolBox->SetCurrentIndex(m_iCurToolIndex);
        OnSheetToolIndex(m_iCurToolIndex);
        RefreshErrorTitles();
        // Only when the reload removed the current item are the category and item moved, and the
        // toolbox reselected a second time.
        if (itemIndexGone(m_SheetErrorInfoList, m_iCurToolIndex, m_iCurItemIndex)) {
            moveOffEmptyCategory(m_SheetErrorInfoList, m_iCurToolIndex, m_iCurItemIndex);
            ShowSheetErrorItem(m_iCurToolIndex, m_iCurItemIndex);
            m_pSheetToolBox->SetCurrentIndex(m_iCurToolIndex);
            OnSheetToolIndex(m_iCurToolIndex);
        }
        return;
    }

    // In hand mode the reset is followed only by a full tab refresh, not by the list reload below.
    const bool hand = mode == DeskGlobalData::ReviewMode::Hand;
    ExceptionResolver::resetLackMiss(hand ? ReviewLoader::Mode::Hand : ReviewLoader::Mode::Normal, stusysid);
    if (hand) {
        OnMainTabChange();
        return;
    }
    ui->imageWidget->hide();
    m_bKeepItemIndex = 1;
    GetErrorInfo();
    m_pToolBox->SetCurrentIndex(m_iCurToolIndex);
    OnToolIndex(m_iCurToolIndex);
    RefreshErrorTitles();
    // The normal-mode path also clears the page number label, which the sheet path leaves as it
    // is.
    m_pLablePageNum->setText(QString());
    if (itemIndexGone(m_ErrorInfoList, m_iCurToolIndex, m_iCurItemIndex)) {
        moveOffEmptyCategory(m_ErrorInfoList, m_iCurToolIndex, m_iCurItemIndex);
        ShowErrorItem(m_iCurToolIndex, m_iCurItemIndex);
        m_pToolBox->SetCurrentIndex(m_iCurToolIndex);
        OnToolIndex(m_iCurToolIndex);
    }
}

void JVMainWindows::OnIgnoreAll()
{
    // Marks every objective exception as handled behind the wait form. The form is hidden again
    // only after OnMainTabChange returns.
    ShowWaitForm(QString(), false, 0);
    m_pWaitForm->SetImageVisible(true);
    m_dataManager.updateStateByErrorCode(JV_ERR_OBJECTIVE, JV_ERRSTATE_HANDLED);
    OnMainTabChange();
    m_pWaitForm->hide();
}

// The overload taking a bool only asks ExceptionResolver to ignore objectives before upload; it
// does not refresh the window.
void JVMainWindows::OnIgnoreAll(bool)
{
    ExceptionResolver::ignoreObjectivesBeforeUpload();
}

void JVMainWindows::onIgnoreObjectExceptions()
{
    // Handles only the current student's objective exceptions, then refreshes the tab.
    m_dataManager.updateExceptionState(m_StuScanInfo.m_sysid, JV_ERR_OBJECTIVE, JV_ERRSTATE_HANDLED);
    OnMainTabChange();
}

void JVMainWindows::onResetExceptionState()
{
    m_dataManager.updateExceptionState(m_StuScanInfo.m_sysid, m_StuScanInfo.m_errorCode, JV_ERRSTATE_OPEN);
    // Reopens the current exception and refreshes its category. For example, a subjective error
    // maps to category 0 here, because hand mode is false.
    updateExceptionItems(reopenedCategory(m_StuScanInfo.m_errorCode, false));
    OnMainTabChange();
}

void JVMainWindows::onResetHandExceptionState()
{
    m_dataManager.updateExceptionState(m_StuScanInfo.m_sysid, m_StuScanInfo.m_errorCode, JV_ERRSTATE_OPEN);
    // An absence is reopened through ResetLackMiss, which does its own reload, so the category
    // update and tab refresh below are skipped.
    if (m_StuScanInfo.m_errorCode == JV_ERR_ABSENT) {
        ResetLackMiss();
        return;
    }
    updateExceptionItems(reopenedCategory(m_StuScanInfo.m_errorCode, true));
    OnMainTabChange();
}

void JVMainWindows::onDeleteSudentItem(StudentItemInfo &item)
{
    // Nothing is deleted unless the user confirms the prompt.
    if (!showPopMessage(QStringLiteral("提示"), QStringLiteral("确定要删除该学生的扫描数据吗？"), true,
                        QStringLiteral("确定")))
        return;
    if (!ExceptionResolver::deleteStudentScans(item.stuSysId, m_dataManager)) {
        emit sing_ShowPopWindows(5, QStringLiteral("删除失败，请重试！"));
        return;
    }

    // Sheet mode keeps its students in listStuNormalMulti; the other modes use listStuNormal.
    RWStudentList *list = DeskGlobalData::reviewMode() == DeskGlobalData::ReviewMode::Sheet ? ui->listStuNormalMulti
                                                                                           : ui->listStuNormal;
    list->removeStudent(item);
    m_NormalStuMap.remove(item.stuSysId);
    // If students remain, the first one is selected and its score and page images are shown.
    // Otherwise the pages and the image view are emptied.
    if (list->count() > 0) {
        m_CurNormalStu = list->selectFirstStudent();
        setHandStudentScore(m_CurNormalStu);
        setPageImages(m_CurNormalStu.ocrImagePath);
    } else {
        setPageImages(QString());
        ui->imageView->setPixmap(QPixmap(), false);
    }
    showPopMessage(QStringLiteral("提示"), QStringLiteral("删除成功, 请重新扫描该学生!"), false, QStringLiteral("确定"));
    ui->lableNoException->hide();
    updateTabCounts();
}
