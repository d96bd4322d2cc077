/*
 * Corrects the admission number of the item under review to the number the student search put in
 * the information box, for normal and hand mode through one changeSysId. The correction runs on a
 * copy of m_StuScanInfo, which replaces the original only when SysIdCorrection::correct returns an
 * empty string. Any other result re-enables the button and shows a database error. On success, the
 * mode's exception lists and category titles are reloaded and a category is reselected. Each
 * attempt is logged at the start and, on success, at the end, with the chosen, old and typed
 * numbers.
 */
#include "JVMainWindows.h"

#include "JVSelectPopForm.h"
#include "Loggers.h"
#include "RWGraphicsView.h"
#include "SysIdCorrection.h"
#include "TNToolBox.h"
#include "ui_MainWindows.h"

// Admission-number correction in normal and hand mode.

namespace {

QString correctionLine(const char *phase, const QString &chosen, const QString &oldNumber, const QString &typed)
{
    return QStringLiteral("[JVMainWindows::OnChageSysId]:") + QLatin1String(phase) + QStringLiteral(" OnChageSysId  zsSysId")
        + chosen + QStringLiteral(" m_StuScanInfo.m_sysid") + oldNumber + QStringLiteral(" zsId ") + typed;
}

} // namespace

void JVMainWindows::OnHandChageSysId()
{
    // Called before the correction reloads the hand lists.
    onDealUnsavedScore();
    changeSysId(ReviewLoader::Mode::Hand);
}

void JVMainWindows::OnChageSysId()
{
    changeSysId(ReviewLoader::Mode::Normal);
}

void JVMainWindows::changeSysId(ReviewLoader::Mode mode)
{
    const bool hand = mode == ReviewLoader::Mode::Hand;
    // The number applied is the one shown in the search box; the typed inputs only decide whether
    // anything was entered at all.
    const QString chosen = (hand ? ui->label_stusysid_3 : ui->label_stusysid)->text();
    const QString typedNumber = (hand ? ui->editStuNo : ui->lineEdit_2)->text();
    const QString typedName = (hand ? ui->editStuName : ui->lineEdit_3)->text();
    QPushButton *button = hand ? ui->btn_ChageSysid_2 : ui->btn_ChageSysid;
    const QString oldNumber = m_StuScanInfo.m_sysid;
    g_dovavodarLogger(1) << correctionLine("Start", chosen, oldNumber, typedNumber);

    // Blank inputs ask for a number or name; a search box left blank reports no record.
    const bool nothingTyped = typedNumber.trimmed().isEmpty() && typedName.trimmed().isEmpty();
    if (nothingTyped || chosen.trimmed().isEmpty()) {
        if (m_pSelectPopForm->isVisible())
            m_pSelectPopForm->close();
        emit sing_ShowPopWindows(5, nothingTyped ? QStringLiteral("请输入准考证号或姓名") : QStringLiteral("无记录"));
        return;
    }

    // Disabled for the duration of the correction, and every path below re-enables it.
    button->setEnabled(false);
    StuScanInfo item = m_StuScanInfo;
    if (!SysIdCorrection::correct(mode, item, chosen, m_dataManager).isEmpty()) {
        correctionFailed(button);
        return;
    }
    m_StuScanInfo = item;
    g_dovavodarLogger(1) << correctionLine("End ", chosen, oldNumber, typedNumber);

    m_bKeepItemIndex = 1;
    if (hand) {
        ui->widget_DetailInfo_3->setEnabled(false);
        GetHandErrorInfo();
        // -1 lets RefreshErrorTitles, when the global review mode is hand, set the index to the
        // first category with items, or to 0 when none has any.
        m_iHandToolIndex = -1;
        RefreshErrorTitles();
        m_pHandToolBox->SetCurrentIndex(m_iHandToolIndex);
        OnHandToolIndex(m_iHandToolIndex);
        button->setEnabled(true);
        updateExceptionView();
        return;
    }
    m_pImageView->hide();
    ui->widget_DetailInfo->setEnabled(false);
    GetErrorInfo();
    // Emptied before the item shows: the shown item's counter is its own.
    m_pLablePageNum->setText(QString());
    m_pToolBox->SetCurrentIndex(m_iCurToolIndex);
    OnToolIndex(m_iCurToolIndex);
    RefreshErrorTitles();
    showItemAfterReload(ReviewLoader::Mode::Normal);
    button->setEnabled(true);
}

void JVMainWindows::correctionFailed(QWidget *button)
{
    emit sing_ShowPopWindows(5, QStringLiteral("数据库出错，请重试"));
    button->setEnabled(true);
}

QString JVMainWindows::GetErrorGuid(const QString &stusysid)
{
    // An empty string when no guid is found.
    return SysIdCorrection::errorGuid(stusysid, m_StuScanInfo.m_sheet).value_or(QString());
}

int JVMainWindows::GetErrorNum(const QString &guid)
{
    // 0 when the count cannot be read.
    return SysIdCorrection::openRows(guid).value_or(0);
}
