#include "JVScan.h"

#include "CTwainHelper.h"
#include "ConsoleLink.h"
#include "GlobalData.h"
#include "KillPoint.h"
#include "Loggers.h"
#include "NamedImages.h"
#include "PageFile.h"
#include "QuitSignal.h"
#include "RWZadeVudiConf.h"
#include "ScanFaultText.h"
#include "ScanState.h"
#include "ServerGlobalData.h"
#include "SheetUtils.h"
#include "UnstoredPages.h"
#include "WindowMessenger.h"
#include "auto_lock.h"

#include <QDir>
#include <QTimer>

using namespace WindowProtocol;

JVScan *JVScan::s_instance = nullptr;

namespace {
// How long a stop waits for the page being scanned: twice the job's last
// page interval, within these bounds; before the first page, the longer one.
constexpr qint64 kMinGiveUpMs = 2000;
constexpr qint64 kFirstPageGiveUpMs = 5000;
constexpr qint64 kMaxGiveUpMs = 30000;
} // namespace

JVScan *JVScan::CreateInstance(QObject *window)
{
    if (!s_instance)
        s_instance = new JVScan(window);
    return s_instance;
}

JVScan *JVScan::Instance()
{
    return s_instance;
}

JVScan::JVScan(QObject *window)
{
    Init(window);
}

void JVScan::Init(QObject *window)
{
    m_window = window;
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.clear();
    }
    CTwainHelper::Init(m_window, g_Proc_OnMsgProc);
    m_twainReady = true;
}

void JVScan::SetConsoleLink(const ConsoleLink *link)
{
    m_console = link;
}

bool JVScan::SetScanImagePath(const QString &folder)
{
    m_scanImagePath = folder;
    return true;
}

void JVScan::SetInitialised(bool ready)
{
    m_twainReady = ready;
}

void JVScan::EnsureTwain()
{
    if (!m_twainReady) {
        CTwainHelper::Init(m_window, g_Proc_OnMsgProc);
        m_twainReady = true;
    }
}

bool JVScan::GetZadeVudiList(QList<TW_IDENTITY> &sources)
{
    EnsureTwain();
    CTwainHelper::EnumSources(sources);
    return true;
}

bool JVScan::SelectZadeVudi(const QString &name)
{
    EnsureTwain();
    return CTwainHelper::SelectSourceByName(name.toUtf8());
}

void JVScan::Send(WindowProtocol::ToConsole::Message type, const QString &text)
{
    if (m_console)
        m_console->send(type, text);
}

bool JVScan::Start(const QString &name)
{
    const int pageType = GlobalData::g_iPageType;
    const int scanType = GlobalData::g_iFirstCheck;
    g_zarorLogger(1) << "[JVScan::Start]:Start Scan,PaperType:" << pageType << ",bDuplex:" << 1 << ",ScanType"
                     << scanType;
    GlobalData::g_iScanPageCount = 0;
    GlobalData::g_iScanState = 1;
    m_stopRequested = false;
    ++m_job;
    m_pageMs = -1;
    m_pageClock.start();
    ClearLeftovers();
    EnsureTwain();

    if (!SelectZadeVudi(name)) {
        g_zarorLogger(2) << "[JVScan::Start]:JVScan: SelectZadeVudi Fail:";
        Send(ToConsole::StartScanResult, QStringLiteral("2"));
        m_twainReady = false;
        return false;
    }
    g_zarorLogger(1) << "[JVScan::Start]:JVScan: SelectZadeVudi OK.";

    if (scanType == 0) {
        const int sheets = GlobalData::g_iSheetCount;
        const int pages = sheets > 1 ? 2 * sheets : 2;
        if (CTwainHelper::Acquire(true, pageType, pages)) {
            g_zarorLogger(1) << "[JVScan::Start]:StartScan OK:";
            Send(ToConsole::StartScanResult, QStringLiteral("1"));
        } else {
            g_zarorLogger(2) << "[JVScan::Start]:JVScan: StartScan Fail:";
            FailStart();
        }
    } else if (CTwainHelper::Acquire(true, pageType, 0)) {
        g_zarorLogger(1) << "[JVScan::Start]:JVScan: StartScan OK:";
        Send(ToConsole::StartScanResult, QStringLiteral("1"));
    } else {
        g_zarorLogger(2) << "[JVScan::Start]:StartScan Fail.";
        FailStart();
    }
    return true;
}

void JVScan::FailStart()
{
    const TW_UINT16 condition = CTwainHelper::StartCondition();
    g_zarorLogger(2) << "[JVScan::FailStart]:the scanner did not start, condition:" << int(condition);
    Send(ToConsole::StartScanResult, QStringLiteral("0"));
    // After the console's "start failed", why, and what to do.
    Send(ToConsole::ShowErrorMsg, ScanFaultText::startText(condition, CTwainHelper::ScannerTimeoutMs()));
    m_twainReady = false;
}

void JVScan::ClearLeftovers()
{
    // What a killed run left: pages it was writing, and pages and
    // recognition outputs that never reached a row.
    const PageFile::Leftovers leftovers = PageFile::clearLeftovers(m_scanImagePath, NamedImages::fileNames());
    if (leftovers.removed > 0)
        g_zarorLogger(2) << "[JVScan::ClearLeftovers]:removed unfinished pages and outputs:" << leftovers.removed;
    if (leftovers.keptPages > 0)
        g_zarorLogger(2) << "[JVScan::ClearLeftovers]:kept unstored pages:" << leftovers.keptPages;
    // The operator hears once of every page kept aside that no one was told
    // of: these, and those a run killed before its word kept earlier.
    const UnstoredPages unstored(m_scanImagePath);
    const QStringList untold = unstored.untold();
    if (!untold.isEmpty())
        TellOfKept(unstoredPagesText(untold.size(), unstored.folder()), untold);
}

QString JVScan::unstoredPagesText(int pages, const QString &folder)
{
    return QStringLiteral("上次扫描未正常结束，有%1页已扫描的图片未能入库，已移至文件夹：%2，请重新扫描这些答题卡!")
        .arg(pages)
        .arg(QDir::toNativeSeparators(folder));
}

QString JVScan::incompleteSheetText(int sheet, const QString &folder)
{
    return QStringLiteral("本次第%1份答题卡只扫描到一面，未能入库，已移至文件夹：%2，请重新扫描这份答题卡!")
        .arg(sheet)
        .arg(QDir::toNativeSeparators(folder));
}

QStringList JVScan::KeepUnpairedPage()
{
    QString dropped;
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        if (GlobalData::g_recognitionQueue.size() % 2 != 0) {
            dropped = GlobalData::g_recognitionQueue.takeLast();
            --GlobalData::g_iScanPageCount;
        }
    }
    if (dropped.isEmpty())
        return {};
    const QStringList kept = UnstoredPages(m_scanImagePath).keep({dropped});
    if (kept.isEmpty())
        g_zarorLogger(3) << "[JVScan::KeepUnpairedPage]:ScanComplete with an unpaired page, not kept aside:" << dropped;
    else
        g_zarorLogger(2) << "[JVScan::KeepUnpairedPage]:ScanComplete with an unpaired page, kept aside:" << dropped;
    return kept;
}

int JVScan::SheetsStored() const
{
    return GlobalData::g_iScanPageCount / 2;
}

void JVScan::TellOfKept(const QString &text, const QStringList &kept)
{
    if (kept.isEmpty()) {
        Send(ToConsole::ShowErrorMsg, text);
        return;
    }
    KillPoint::reach("pages-kept");
    // Until the console has the message, the pages stay noted as untold.
    if (m_console && m_console->send(ToConsole::ShowErrorMsg, text))
        UnstoredPages(m_scanImagePath).told(kept);
}

void JVScan::TellOfIncompleteSheet(const QStringList &kept)
{
    if (!kept.isEmpty())
        TellOfKept(incompleteSheetText(SheetsStored() + 1, UnstoredPages::keptFolder(m_scanImagePath)), kept);
}

void JVScan::FinishJob()
{
    const QStringList kept = KeepUnpairedPage();
    // The recognition thread reports the job's end once the state is 2: the
    // source must be disabled and closed by then.
    CTwainHelper::Release();
    m_twainReady = false;
    // The sheet whose back never came is told of before the job's end, once.
    TellOfIncompleteSheet(kept);
    GlobalData::g_iScanState = 2;
}

void JVScan::RequestStop()
{
    m_stopRequested = true;
    if (CTwainHelper::InEndTransfer())
        GiveUpLater();
}

void JVScan::NotePageStored()
{
    m_pageMs = m_pageClock.restart();
}

void JVScan::GiveUpLater()
{
    const qint64 waitMs = qBound(kMinGiveUpMs, m_pageMs < 0 ? kFirstPageGiveUpMs : 2 * m_pageMs, kMaxGiveUpMs);
    QTimer::singleShot(int(waitMs), m_window, [job = m_job, waitMs] {
        JVScan *scan = Instance();
        if (!scan || scan->m_job != job || !CTwainHelper::InEndTransfer())
            return;
        g_zarorLogger(2) << "[JVScan::GiveUpLater]:no page within " << waitMs
                         << " ms of the stop, the scanner's feeder is stopped";
        CTwainHelper::StopFeeder();
    });
}

bool JVScan::StopRequested() const
{
    return m_stopRequested || QuitSignal::received();
}

bool JVScan::StopDue() const
{
    return StopRequested() && GlobalData::g_iScanPageCount % 2 == 0;
}

void JVScan::StopJob()
{
    g_zarorLogger(1) << "[JVScan::StopJob]:ScanComplete, stopped by the operator";
    // Ending the page taken may wait for the source's next one.
    GiveUpLater();
    CTwainHelper::EndTransfers();
    FinishJob();
}

void JVScan::FailJob()
{
    const TW_UINT16 condition = CTwainHelper::TransferCondition();
    const QStringList kept = KeepUnpairedPage();
    const int sheets = SheetsStored();
    g_zarorLogger(3) << "[JVScan::FailJob]:ScanComplete on a failed page, condition:" << int(condition)
                     << "sheets stored:" << sheets;
    CTwainHelper::EndTransfers();
    CTwainHelper::Release();
    m_twainReady = false;
    // Told once, before the job's end: the console's wait for the scanner
    // ends with it. The fault's text says which sheet to go on from, the one
    // whose front was kept aside. A page the source cancelled itself needs
    // no word, but for a sheet it left incomplete.
    if (condition != TWCC_SUCCESS)
        TellOfKept(ScanFaultText::text(condition, sheets, CTwainHelper::ScannerTimeoutMs()), kept);
    else
        TellOfIncompleteSheet(kept);
    GlobalData::g_iScanState = 2;
    Send(ToConsole::RecognitionDrained, QString());
}

void g_Proc_OnMsgProc(int, unsigned code, int, const char *)
{
    JVScan *scan = JVScan::Instance();
    if (!scan)
        return;
    if (code == 1001) {
        // A stop that came while the scanner fed this page ends the job
        // before it is taken, unless it is the back of a sheet being taken.
        if (scan->StopDue()) {
            scan->StopJob();
            return;
        }
        const QString guid = createGuid();
        if (guid.isEmpty())
            return;
        const QString base = scan->ScanImagePath() + QLatin1Char('/') + guid;
        const bool png = RWZadeVudiConf::instance()->getisSupportPngImg();
        const QString path = base + (png ? QStringLiteral(".png") : QStringLiteral(".bmp"));
        const bool stored = png ? CTwainHelper::TransferNativeToPng(path.toUtf8()) : CTwainHelper::TransferToFile(path);
        if (stored) {
            g_zarorLogger(1) << "[g_Proc_OnMsgProc]:Store ScanImage:" << path;
            KillPoint::reach("page-stored");
            scan->NotePageStored();
            int pages = 0;
            {
                auto_lock lock(GlobalData::g_recognitionQueueLock);
                GlobalData::g_recognitionQueue.append(path);
                pages = ++GlobalData::g_iScanPageCount;
            }
            SyncEvent::Set(&GlobalData::g_hRecognitionEvent);
            // Sent with the lock released: the recognition thread must be
            // able to take pages while the console handles the count.
            if (pages >= 2 && pages % 2 == 0)
                scan->Send(ToConsole::ScanCount, QString::number(pages / 2));
            // The transfers hold this thread from page to page: the console's
            // stop, waiting meanwhile, is read here, within a page's time.
            WindowMessenger::serveSent();
            if (scan->StopDue())
                scan->StopJob();
            return;
        }
        g_zarorLogger(3) << "[g_Proc_OnMsgProc]:Store ScanImage" << path;
        scan->FailJob();
        return;
    }
    if (code == 1002 || code == 1003) {
        g_zarorLogger(1) << "[g_Proc_OnMsgProc]:ScanComplete";
        scan->FinishJob();
    }
}
