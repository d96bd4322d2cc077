/*
 * Turns the scan server's copy-data window messages into console actions: nativeEvent reads each
 * message's number and UTF-8 text and dispatches it to a handler that updates the main work
 * window, the wait form and the popup. A scan job's state lives in shared flags (m_scanIdle,
 * m_jobStoredPages, m_feederEmpty, m_scannerStopped, m_jobEndTold). A successful start result
 * resets them, the job's messages set them, and the drained-recognition handler reads them to
 * decide how the job ended. Sheets of a first check gather in m_pendingSheets until their verdict.
 * The throughput counts are logged when recognition drains or when OnTimeOut runs during a scan.
 */
#include "Sheetdesk.h"

#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVPopUpWindows.h"
#include "JVWait.h"
#include "Loggers.h"
#include "SecretMask.h"
#include "WindowMessage.h"
#include "WindowProtocol.h"

#include <QCoreApplication>

// The scan server's messages to the console: scan start and progress, the
// first check of freshly scanned sheets, uploads and re-recognition.

using namespace WindowProtocol;

namespace {

const QString kCheckFailed = QStringLiteral("校验失败,请检查纸张，再重试");

// Milliseconds since the scan started; 0 before the first start.
int elapsedMs(const QElapsedTimer &clock)
{
    return clock.isValid() ? int(clock.elapsed()) : 0;
}

} // namespace

bool Sheetdesk::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    const WindowMessage *msg = WindowMessage::from(eventType, message);
    // Only copy-data messages carry the server's text; every other native message goes to Qt's
    // default handling unchanged.
    if (!msg || msg->kind != WindowMessage::CopyData)
        return QMainWindow::nativeEvent(eventType, message, result);

    const QString text = QString::fromUtf8(msg->data);
    // Every number is logged here, those the console does not know included.
    g_dovavodarLogger(1) << "[Sheetdesk::nativeEven]:nativeEvent strMessage:" << messageExcerpt(msg->data)
                         << " Type:" << msg->number;

    // Noted before any handler runs, so the leave wait sees every number, including those of the
    // stopped job's end.
    if (m_stopWait)
        m_stopWait->noteMessage(msg->number);
    // Cases that return true end handling here; those that break also go through
    // keepLeavingWaitShown and the base handler below.
    switch (msg->number) {
    case ToConsole::ShowErrorMsg:
        onShowErrorMsg(text);
        break;
    case ToConsole::StartScanResult:
        onStartScanResult(text);
        return true;
    case ToConsole::Unsent:
        return true;
    case ToConsole::ZadeVudiList:
        m_pMainWindow->AddZadeVudiList(text);
        return true;
    case ToConsole::ScanCount:
        // Once the job has stored a page, a later scanner stop cannot count as an empty feeder.
        m_jobStoredPages = true;
        m_pMainWindow->SetScanNum(text.toInt());
        m_pMainWindow->ShowThisBatchNum();
        break;
    case ToConsole::ScanComplete:
        m_scannerStopped = m_scanIdle == 0;
        // A scanner the operator stopped, or one whose failure the server
        // told, says nothing of its paper.
        m_feederEmpty = m_scanIdle == 0 && !m_jobStoredPages && !m_stopWait && !m_jobEndTold;
        // Whatever wait tip the scan showed is closed. While a job runs, a processing tip replaces
        // it until recognition drains; outside a job the form is only closed.
        CloseWaitFrom();
        if (m_scanIdle == 0)
            ShowWaitForm(0, 0, QStringLiteral("正在处理…"), false);
        break;
    case ToConsole::UploadFinished:
        onUploadFinished();
        return true;
    case ToConsole::UploadProgress:
        reloadUploadLists();
        m_pMainWindow->ShowScanStuNum();
        // An empty text leaves the progress bar as it was; a non-numeric one sets 0.
        if (!text.isEmpty())
            m_pWait->SetProgress(text.toInt());
        return true;
    case ToConsole::UploadSingleFinished:
        return true;
    case ToConsole::ScanItemComplete:
        onScanItemComplete(msg->data, text);
        keepLeavingWaitShown();
        return true;
    case ToConsole::RecognitionDrained:
        onRecognitionDrained();
        keepLeavingWaitShown();
        return true;
    case ToConsole::CheckDiskSpace:
        // The warning waits for the operator: the sender is answered first,
        // and a check already waiting or open stands for the repeats.
        if (!m_bDiskSpaceCheckPending) {
            // Cleared only at the end of onCheckDiskSpace, so repeats arriving while the check
            // waits or its dialog is open are dropped here.
            m_bDiskSpaceCheckPending = true;
            QTimer::singleShot(0, this, &Sheetdesk::onCheckDiskSpace);
        }
        break;
    case ToConsole::ReRecResult:
        onReRecResult(text);
        break;
    case ToConsole::ChageSysIdDone:
        // The page handover is told its change request was answered before the wait form it raised
        // is closed.
        m_pMainWindow->m_pageHandOver.answered();
        CloseWaitFrom();
        break;
    default:
        break;
    }
    keepLeavingWaitShown();
    return QMainWindow::nativeEvent(eventType, message, result);
}

void Sheetdesk::keepLeavingWaitShown()
{
    // The handlers close the wait form at their steps; leaving keeps it up
    // until the stopped job has ended.
    if (!m_stopWait || !m_stopWait->isWaiting() || !m_pWait->isHidden())
        return;
    // The tip follows the stopped job's stage: processing once its scanner has stopped, otherwise
    // still stopping.
    ShowWaitForm(0, 0, m_stopWait->scannerStopped() ? QStringLiteral("正在处理…") : QStringLiteral("正在停止扫描…"),
                 false);
}

void Sheetdesk::onShowErrorMsg(const QString &text)
{
    // During a scan the text is why the scanner stopped.
    if (m_scanIdle == 0)
        m_jobEndTold = true;
    // Closed first so that the fresh wait form with no tip replaces any scanning tip; that form
    // frames the popup and is closed after ShowMessage.
    CloseWaitFrom();
    ShowWaitForm(0, 0, QString(), false);
    m_pMainWindow->ShowSCanInfo();
    // The upload ended here: another may be asked for.
    m_pMainWindow->setUploadEnabled(true);
    m_pPopUp->ShowMessage(text, QStringLiteral("提示"), true);
    CloseWaitFrom();
}

void Sheetdesk::onUploadFinished()
{
    reloadUploadLists();
    m_pMainWindow->ShowScanStuNum();
    CloseWaitFrom();
    m_pMainWindow->setUploadEnabled(true);
    m_pMainWindow->RefreshScanRecord();
}

void Sheetdesk::onScanItemComplete(const QByteArray &data, const QString &text)
{
    QCoreApplication::processEvents();
    g_dovavodarLogger(0) << "[Sheetdesk::nativeEvent]:nativeEvent JV_SCANITEMCOMPLATE strMessage:"
                         << logExcerpt(data);
    m_jobStoredPages = true;
    m_pMainWindow->AddDealNum();
    PaserScanItemInfo(text);
}

void Sheetdesk::onReRecResult(const QString &text)
{
    // Only the exact text "1" counts as stored; anything else, including an empty text, shows the
    // main window's failure text.
    const bool stored = text == QLatin1String("1");
    m_pMainWindow->resetState(stored);
    // The request's wait card would show around the answer's popup.
    showDimmedWait();
    m_pPopUp->ShowMessage(stored ? QStringLiteral("重新识别成功!") : m_pMainWindow->reRecFailedText(),
                          QStringLiteral("提示"), true);
    CloseWaitFrom();
}

void Sheetdesk::reloadModeLists()
{
    switch (DeskGlobalData::reviewMode()) {
    case DeskGlobalData::ReviewMode::Sheet:
        m_pMainWindow->GetSheetErrorInfo();
        break;
    case DeskGlobalData::ReviewMode::Hand:
        m_pMainWindow->GetHandErrorInfo();
        break;
    case DeskGlobalData::ReviewMode::Normal:
        m_pMainWindow->GetErrorInfo();
        break;
    }
}

void Sheetdesk::reloadUploadLists()
{
    // Hand review mode falls under the else branch and reloads normal mode's lists.
    if (DeskGlobalData::sheetMode())
        m_pMainWindow->GetSheetErrorInfo();
    else
        m_pMainWindow->GetErrorInfo();
}

void Sheetdesk::onStartScanResult(const QString &text)
{
    const int result = text.toInt();
    // A non-numeric text converts to 0 and so reads as a failed start. 2 means the scanner choice
    // failed, and any other value, such as "1", is a started job.
    if (result == 0 || result == 2) {
        ShowWaitForm(0, 0, QString(), false);
        m_pWait->SetImageVisible(false);
        m_pPopUp->ShowMessage(result == 0 ? QStringLiteral("启动扫描失败") : QStringLiteral("选择扫描仪失败"),
                              QStringLiteral("警告"), true);
        CloseWaitFrom();
        m_pMainWindow->SwitchScanInfoPanel(false);
        return;
    }
    // The clock and the page count restart so that the logged throughput covers this job only.
    m_scanClock.start();
    GlobalData::g_scanThroughput.pages = 0;
    ShowWaitForm(0, 0, QStringLiteral("正在扫描…"), false);
    m_pMainWindow->SwitchScanInfoPanel(true);
    // m_scanIdle 0 marks a running job for the other handlers; the per-job flags below drop what
    // the previous job left.
    m_scanIdle = 0;
    m_jobStoredPages = false;
    m_feederEmpty = false;
    m_scannerStopped = false;
    m_jobEndTold = false;
    m_pMainWindow->setScanRunning(true);
}

void Sheetdesk::onCheckDiskSpace()
{
    // A failed disk check ends the scan on the console's side. The scan info panel stays up only
    // while a first check holds sheets.
    if (!m_pMainWindow->checkDiskSpace()) {
        m_scanIdle = 1;
        m_pMainWindow->setScanRunning(false);
        CloseWaitFrom();
        if (DeskGlobalData::g_iFirstCheckSheets == 0)
            m_pMainWindow->SwitchScanInfoPanel(false);
    }
    m_bDiskSpaceCheckPending = false;
}

void Sheetdesk::onRecognitionDrained()
{
    // The elapsed time is stored before logging, because logThroughput zeroes both counts.
    GlobalData::g_scanThroughput.elapsedMs = elapsedMs(m_scanClock);
    if (GlobalData::g_scanThroughput.pages != 0)
        logThroughput();

    // In sheet mode, a student with fewer than g_iSheetCount recognised sheets when recognition
    // ends cannot be checked and is dropped.
    if (DeskGlobalData::sheetMode() && m_pendingSheets.isPartial(GlobalData::g_iSheetCount))
        discardPartialStudent();

    // Read before the reset below: the empty-feeder notice is only for a job that was running.
    const bool feederEmpty = m_scanIdle == 0 && m_feederEmpty;
    m_feederEmpty = false;
    m_scanIdle = 1;
    m_pMainWindow->setScanRunning(false);
    CloseWaitFrom();
    if (feederEmpty) {
        ShowWaitForm(0, 0, QString(), false);
        m_pWait->SetImageVisible(false);
        m_pPopUp->ShowMessage(QStringLiteral("扫描仪中未找到纸张，请放入答题卡后重新扫描"), QStringLiteral("提示"), true);
        CloseWaitFrom();
        // Nothing was scanned: the batch before the start stays.
        m_pMainWindow->restoreBatchBeforeStart();
    }
    // The batch's own count decides: a first check carried into it counts too.
    if (m_pMainWindow->m_iThisBatchScanNum == 0)
        m_pMainWindow->SwitchScanInfoPanel(false);
}

void Sheetdesk::discardPartialStudent()
{
    QString error;
    // Even when the rows could not be discarded, the pending sheets are forgotten and the operator
    // is told of a database error instead.
    const bool discarded = m_pendingSheets.discardRows(GlobalData::examContext(), error);
    if (!discarded)
        g_dovavodarLogger(3) << "[Sheetdesk::nativeEvent]:page-count reset failed " << error;
    m_pendingSheets.clear();
    m_pMainWindow->GetSheetErrorInfo();
    m_pMainWindow->ShowSCanInfo();
    m_pPopUp->ShowMessage(discarded ? QStringLiteral("纸张页数异常，校验不通过，请重新扫描同一考生的两张答题卡")
                                    : QStringLiteral("数据库出错，请重试"),
                          QStringLiteral("提示"), true);
    CloseWaitFrom();
    m_pMainWindow->SwitchScanInfoPanel(false);
}

void Sheetdesk::logThroughput()
{
    // For 12000 ms and 30 pages the log line is {"scanTime":12000,"scanPages":30}.
    const QString line = QStringLiteral("{\"scanTime\":%1,\"scanPages\":%2}")
                             .arg(GlobalData::g_scanThroughput.elapsedMs)
                             .arg(GlobalData::g_scanThroughput.pages);
    GlobalData::g_scanThroughput = GlobalData::ScanThroughput();
    g_dovavodarLogger(1) << "[Sheetdesk::nativeEvent]:" << line;
}

void Sheetdesk::PaserScanItemInfo(QString zsMsg)
{
    FirstCheckSheets::StoredSheet sheet;
    const bool parsed = FirstCheckSheets::StoredSheet::fromJson(zsMsg.toUtf8(), sheet);
    g_dovavodarLogger(1) << "[Sheetdesk::PaserScanItemInfo]:PaserScanItemInfo begin.";
    // An unreadable sheet is dropped silently: neither the page handover nor a first check sees
    // it.
    if (!parsed)
        return;
    m_pMainWindow->m_pageHandOver.sheetStored(sheet);
    // Any non-zero scanType goes only to the main window's stored-sheet handling and skips the
    // first check.
    if (sheet.scanType != 0) {
        m_pMainWindow->onSheetStored(sheet.sysid, sheet.guid, sheet.errorType);
        return;
    }

    const int sheetCount = GlobalData::g_iSheetCount;
    ScanItemInfo record;
    QString error;
    // Failed drops the pending sheets. Unacceptable reloads normal mode's lists and leaves the
    // pending sheets as they are.
    switch (FirstCheckSheets::readRecord(sheet, sheetCount, record, error)) {
    case FirstCheckSheets::Read::Failed:
        g_dovavodarLogger(3) << "[Sheetdesk::PaserScanItemInfo]:PaserScanItemInfo DataBaseError" << error;
        m_pendingSheets.clear();
        refuseFirstCheck(kCheckFailed);
        return;
    case FirstCheckSheets::Read::Unacceptable:
        m_pMainWindow->GetErrorInfo();
        refuseFirstCheck(kCheckFailed);
        return;
    case FirstCheckSheets::Read::Ok:
        break;
    }

    const FirstCheckSheets::Verdict verdict = m_pendingSheets.add(record, sheetCount);
    g_dovavodarLogger(1) << "[Sheetdesk::PaserScanItemInfo]:PaserScanItemInfo end";
    GlobalData::g_scanThroughput = GlobalData::ScanThroughput();
    // Wait means more sheets of the same student are expected before a verdict.
    if (verdict == FirstCheckSheets::Verdict::Wait)
        return;

    // Emptied before the dialog runs: its event loop may bring the next sheets.
    const QList<ScanItemInfo> sheets = m_pendingSheets.sheets();
    m_pendingSheets.clear();
    if (verdict == FirstCheckSheets::Verdict::Refuse) {
        m_pMainWindow->GetSheetErrorInfo();
        refuseFirstCheck(QStringLiteral("校验不通过，请重新扫描同一考生的两张答题卡"));
        return;
    }
    // With g_iSheetCount at 1 or less the single sheet opens alone; with 2, for example, both open
    // in the list dialog.
    if (sheetCount <= 1)
        m_pMainWindow->ShowFirstCheck(sheets.first());
    else
        m_pMainWindow->ShowFirstCheckList(sheets);
    CloseWaitFrom();
}

void Sheetdesk::refuseFirstCheck(const QString &text)
{
    m_pPopUp->ShowMessage(text, QStringLiteral("提示"), true);
    CloseWaitFrom();
    m_pMainWindow->SwitchScanInfoPanel(false);
}

void Sheetdesk::OnTimeOut()
{
    // Runs only during a job with pages counted. The period so far is logged and the clock
    // restarted, so the next log covers the time after this one.
    if (m_scanIdle != 0 || GlobalData::g_scanThroughput.pages == 0)
        return;
    GlobalData::g_scanThroughput.elapsedMs = elapsedMs(m_scanClock);
    logThroughput();
    m_scanClock.start();
}
