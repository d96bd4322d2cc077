/*
 * `OnUploadStuInfo` first refuses an upload while objective anomalies are open or nothing is
 * waiting to upload, and otherwise calls `UploadStuInfo`. `UploadStuInfo` checks that the server
 * window exists, may settle all anomalies first, and builds the payload for sheet or single-sheet
 * mode. It then sends it as the matching message. After a successful send, `m_uploadWatch` checks
 * for the server each second through `watchUploadServer`. `setUploadEnabled` keeps the button,
 * `m_bUploadRunning` and that watch in step.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "DeskPayloads.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "ScanRecordQuery.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QCoreApplication>

// The request to upload the answers. The button stays disabled while the
// server uploads: its end (message 5 or -1) enables it again, and so does a
// server that is gone before it could send either.

namespace {

// The interval at which the upload watch checks for the server.
constexpr int kUploadWatchMs = 1000;

bool sheetMode()
{
    // This follows the review mode, not `DeskGlobalData::sheetMode()`.
    return DeskGlobalData::reviewMode() == DeskGlobalData::ReviewMode::Sheet;
}

} // namespace

void JVMainWindows::OnUploadStuInfo()
{
    emit sing_ShowWaitForm(x(), y(), QStringLiteral("正在准备数据..."), false);
    // This paints the wait form without handling clicks, so no second upload is queued while data
    // is prepared.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    setUploadEnabled(false);
    g_dovavodarLogger(1) << "[JVMainWindows::OnUploadStuInfo]:OnUploadStuInfo in";

    // One open objective anomaly is enough to stop here. Popup type 6 asks whether to go on, and
    // the button is enabled again for that choice.
    if (ScanRecordQuery::objectiveAnomalyCount() >= 1) {
        g_dovavodarLogger(1) << "[JVMainWindows::OnUploadStuInfo]:OnUploadStuInfo tips";
        emit sing_ShowPopWindows(6, QStringLiteral("有客观题填涂异常未处理，是否继续上传数据？"));
        setUploadEnabled(true);
        return;
    }
    // With no pending students there is nothing to send, so the button is enabled again at once.
    if (m_iUnUploadStuNum == 0) {
        emit sing_ShowPopWindows(4, QStringLiteral("当前没有需要上传的数据！"));
        setUploadEnabled(true);
        return;
    }
    // Begin and end are logged only outside sheet mode.
    const bool framed = !sheetMode();
    if (framed)
        g_dovavodarLogger(1) << "[JVMainWindows::OnUploadStuInfo]:UploadStuInfo begin.";
    UploadStuInfo(false);
    if (framed)
        g_dovavodarLogger(1) << "[JVMainWindows::OnUploadStuInfo]:UploadStuInfo end.";
}

void JVMainWindows::UploadStuInfo(bool continueWithAnomalies)
{
    g_dovavodarLogger(1) << "[JVMainWindows::UploadStuInfo]:UploadStuInfo in";
    setUploadEnabled(false);
    emit sing_ShowWaitForm(x(), y(), QStringLiteral("正在准备数据..."), false);
    // Without the server nothing would send the answers: settle nothing.
    if (!WindowMessenger::find(WindowProtocol::serverTitle())) {
        emit sing_CloseWaitForm();
        emit sing_ShowPopWindows(5, DeskGlobalData::scanServiceDownText());
        setUploadEnabled(true);
        return;
    }
    // With `true`, every anomaly is settled before the payload is built, so the payload reflects
    // that.
    if (continueWithAnomalies)
        OnIgnoreAll(false);
    QCoreApplication::processEvents();

    const bool sheet = sheetMode();
    const QString request = QString::fromUtf8(DeskPayloads::uploadStuInfo(
        sheet, ui->comBoxScanName->currentText(), ui->cBtn_HandReading->isChecked()));
    QCoreApplication::processEvents();
    emit sing_ShowWaitForm(x(), y(), QStringLiteral("正在建立连接..."), false);

    g_dovavodarLogger(1) << "[JVMainWindows::UploadStuInfo]:UploadStuInfo sendmsg begin.";
    const int message = sheet ? WindowProtocol::ToServer::UploadSheetsStuInfo : WindowProtocol::ToServer::UploadStuInfo;
    // `sendToZarorOrTell` reports a failed delivery as false; then the button is enabled again and
    // no watch starts.
    const bool delivered = sendToZarorOrTell(message, request);
    g_dovavodarLogger(1) << "[JVMainWindows::UploadStuInfo]:UploadStuInfo sendmsg end.";
    if (!delivered) {
        setUploadEnabled(true);
        return;
    }
    emit sing_ShowWaitForm(x(), y(), QStringLiteral("正在上传学生信息…"), true);
    // `UniqueConnection` keeps repeated uploads from connecting the watch slot more than once.
    connect(&m_uploadWatch, &QTimer::timeout, this, &JVMainWindows::watchUploadServer, Qt::UniqueConnection);
    m_uploadWatch.start(kUploadWatchMs);
}

void JVMainWindows::watchUploadServer()
{
    // While the server window exists nothing happens. The watch keeps running until
    // `setUploadEnabled(true)` stops it.
    if (WindowMessenger::find(WindowProtocol::serverTitle()))
        return;
    g_dovavodarLogger(2) << "[JVMainWindows::UploadStuInfo]:the scan service ended during the upload";
    emit sing_CloseWaitForm();
    setUploadEnabled(true);
    emit sing_ShowPopWindows(5, DeskGlobalData::scanServiceDownText());
}

void JVMainWindows::setUploadEnabled(bool enabled)
{
    // Only enabling stops the watch; disabling leaves a running watch as it is.
    if (enabled)
        m_uploadWatch.stop();
    // The running flag is always the opposite of the button's enabled state.
    m_bUploadRunning = !enabled;
    ui->Btn_UploadStuInfo->setEnabled(enabled);
}
