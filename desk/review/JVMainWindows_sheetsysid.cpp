/*
 * Corrects the admission number or page of the sheet-mode item held in m_StuScanInfo.
 * OnSheetChageSysId reads the chosen number, the typed number and the paper radio buttons, checks
 * them against the current category, then either hands the page back to the scan server through
 * handPageOver or corrects it in place with SysIdCorrection::correctSheet. On success
 * m_StuScanInfo takes the corrected copy and the view is rebuilt by updateExceptionView or
 * refreshSheetCorrection. handPageOver deletes the item's rows before sending and puts the kept
 * copies back when the server does not store the page.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "DeskPayloads.h"
#include "JVSelectPopForm.h"
#include "Loggers.h"
#include "NoOtherPageScanned.h"
#include "SysIdCorrection.h"
#include "TNToolBox.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

// Admission-number correction in sheet mode.

namespace {

// Log line with the phase, the chosen number, the item's old number and the typed number; written
// at start and end of a correction.
QString correctionLine(const char *phase, const QString &chosen, const QString &oldNumber, const QString &typed)
{
    return QStringLiteral("[JVMainWindows::OnChageSysId]:") + QLatin1String(phase) + QStringLiteral(" OnChageSysId  zsSysId")
        + chosen + QStringLiteral(" m_StuScanInfo.m_sysid") + oldNumber + QStringLiteral(" zsId ") + typed;
}

// Category indexes compared with m_iCurToolIndex in sheet mode.
constexpr int kPageUnreadable = 1;
constexpr int kNumberUnreadable = 2;
constexpr int kDuplicate = 3;

} // namespace

void JVMainWindows::OnSheetChageSysId()
{
    const QString chosen = ui->label_stusysid_7->text();
    const QString typedNumber = ui->lineEdit_9->text();
    // Captured before the correction so the end log still shows the old number.
    const QString oldNumber = m_StuScanInfo.m_sysid;
    const int category = m_iCurToolIndex;
    g_dovavodarLogger(1) << correctionLine("Start", chosen, oldNumber, typedNumber);

    // Outside the page-unreadable category, something must be typed in either edit and the chosen
    // number must be non-blank; the selection pop-up is closed and the message depends on which is
    // missing.
    if (category != kPageUnreadable) {
        const bool nothingTyped = typedNumber.trimmed().isEmpty() && ui->lineEdit_8->text().trimmed().isEmpty();
        if (nothingTyped || chosen.trimmed().isEmpty()) {
            if (m_pSelectPopForm->isVisible())
                m_pSelectPopForm->close();
            emit sing_ShowPopWindows(5, nothingTyped ? QStringLiteral("请输入准考证号或姓名") : QStringLiteral("无记录"));
            return;
        }
    }
    // 1 for the first radio button, 2 for the second, 0 when neither is checked.
    m_iSheet = ui->radioButton->isChecked() ? 1 : ui->radioButton_2->isChecked() ? 2 : 0;
    // Disabled from here on; every failing path that returns re-enables it, directly or through
    // correctionFailed.
    ui->btn_ChageSysid_4->setEnabled(false);
    if ((category == kPageUnreadable || category == kDuplicate) && m_iSheet == 0) {
        emit sing_ShowPopWindows(5, QStringLiteral("请选择当前试卷的纸张"));
        ui->btn_ChageSysid_4->setEnabled(true);
        return;
    }
    // The number-unreadable category keeps the item's own sheet whatever the radio buttons say.
    if (category == kNumberUnreadable)
        m_iSheet = m_StuScanInfo.m_sheet;

    // The copy is corrected; m_StuScanInfo is replaced only after success.
    StuScanInfo item = m_StuScanInfo;
    // Example: a duplicate item on sheet 1 with the second radio checked is handed over; with the
    // first checked it is corrected in place.
    const bool handOver = category == kPageUnreadable || (category == kDuplicate && m_iSheet != item.m_sheet);
    if (handOver) {
        if (!handPageOver(category, item, chosen))
            return;
        // A database error after a successful send is reported but the correction still completes.
        if (category == kDuplicate && !SysIdCorrection::settleAfterSend(item, chosen, m_dataManager).isEmpty())
            emit sing_ShowPopWindows(5, QStringLiteral("数据库出错，请重试"));
    } else if (!SysIdCorrection::correctSheet(category, m_iSheet, item, chosen, m_dataManager).isEmpty()) {
        correctionFailed(ui->btn_ChageSysid_4);
        return;
    }
    m_StuScanInfo = item;
    g_dovavodarLogger(1) << correctionLine("End ", chosen, oldNumber, typedNumber);

    // The page-unreadable category only refreshes the exception view.
    if (category == kPageUnreadable) {
        updateExceptionView();
        return;
    }
    refreshSheetCorrection();
}

bool JVMainWindows::handPageOver(int category, const StuScanInfo &item, const QString &chosen)
{
    // Page-unreadable failures show a pop-up and re-enable the submit button; other categories go
    // through correctionFailed.
    const auto tellFailed = [&] {
        if (category == kPageUnreadable) {
            emit sing_ShowPopWindows(5, QStringLiteral("数据操作错误！"));
            ui->btn_ChageSysid_4->setEnabled(true);
        } else {
            correctionFailed(ui->btn_ChageSysid_4);
        }
    };
    // The row goes only when the server is there to store the page again.
    if (!WindowMessenger::find(WindowProtocol::serverTitle())) {
        emit sing_ShowPopWindows(5, DeskGlobalData::scanServiceDownText());
        ui->btn_ChageSysid_4->setEnabled(true);
        return false;
    }
    // Returns the deleted rows for restoring, or nothing when the delete failed; the flag marks
    // the duplicate case.
    const std::optional<QList<QSqlRecord>> kept = SysIdCorrection::deleteBeforeSend(item, category == kDuplicate);
    if (!kept) {
        tellFailed();
        return false;
    }
    // Page-unreadable sends the item's own number with type 1; duplicate sends the chosen number
    // with type 3.
    const QString student = category == kPageUnreadable ? item.m_sysid : chosen;
    const int errorType = category == kPageUnreadable ? 1 : 3;
    const QByteArray payload = DeskPayloads::chageSysId(errorType, item.m_imagePaths, student, m_iSheet);
    // Started with the joined image paths before sending, so finish can check for the stored page
    // afterwards.
    m_pageHandOver.begin(ReviewLoader::joinPaths(item.m_imagePaths));
    emit sing_ShowWaitForm(x(), y(), QString(), false);
    const bool delivered = sendStoreAgain(WindowProtocol::ToServer::ChageSysId, payload);
    // 17 says only that the server is done: the page is stored when a row
    // holds it, else its rows come back.
    if (m_pageHandOver.finish(delivered)) {
        emit sing_CloseWaitForm();
        return true;
    }
    // A failed restore is only logged.
    if (!SysIdCorrection::restoreRows(*kept))
        g_dovavodarLogger(2) << "[JVMainWindows::OnChageSysId]:DataBase Fail restore " << item.m_guid;
    // An undelivered send re-enables the submit button and returns; a delivered but unstored page
    // is logged and reported as a failure.
    if (!delivered) {
        ui->btn_ChageSysid_4->setEnabled(true);
        return false;
    }
    g_dovavodarLogger(2) << "[JVMainWindows::OnChageSysId]:the server did not store the page " << item.m_guid;
    emit sing_CloseWaitForm();
    tellFailed();
    return false;
}

void JVMainWindows::refreshSheetCorrection()
{
    ui->imageWidget->hide();
    ui->widget_tips_2->hide();
    ui->widget_DetailInfo_2->setEnabled(false);
    // Keeps the item index for the category reopen below, and clears the paper choice for the next
    // item.
    m_bKeepItemIndex = 1;
    m_iSheet = 0;
    ui->radioButton->setChecked(false);
    ui->radioButton_2->setChecked(false);

    GetSheetErrorInfo();
    m_pSheetToolBox->SetCurrentIndex(m_iCurToolIndex);
    ui->btn_ChageSysid_4->setEnabled(true);
    m_pSheetToolBox->SetCurrentIndex(m_iCurToolIndex);
    OnSheetToolIndex(m_iCurToolIndex);
    RefreshErrorTitles();
    showItemAfterReload(ReviewLoader::Mode::Sheet);
}

bool JVMainWindows::NoOtherPageScanned(const QString &stusysid, int page)
{
    // The leading :: calls the free function of the same name rather than this member.
    return ::NoOtherPageScanned(stusysid, page);
}

void JVMainWindows::UpdateSheetScanInfoPage(const QString &stusysid, int page)
{
    SysIdCorrection::updateSheetScanInfoPage(m_StuScanInfo, stusysid, page);
}

void JVMainWindows::ClearOtherPagesErrorCode(const QString &stusysid, int page)
{
    SysIdCorrection::clearOtherPagesErrorCode(stusysid, page);
}
