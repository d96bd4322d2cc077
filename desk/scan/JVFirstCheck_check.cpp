/*
 * Ends the first check through its two buttons. Each button first checks that the scan server's
 * window can be found, then resets the checked sheets' rows; if either step fails the dialog stays
 * open and nothing else happens. Check again clears the first-check sheet count and asks for a new
 * first-check scan. Accept saves the area positions, sends message 11 to the server, records the
 * sheet count and resumes the normal scan.
 */
#include "JVFirstCheck.h"

#include "DeskGlobalData.h"
#include "FirstCheckRows.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "ServerSend.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"

bool JVFirstCheck::serverPresentOrTell()
{
    if (WindowMessenger::find(WindowProtocol::serverTitle()))
        return true;
    g_dovavodarLogger(2) << "[JVFirstCheck]:the scan service is not running, the check stays open";
    tell(DeskGlobalData::scanServiceDownText());
    return false;
}

bool JVFirstCheck::resetCheckedRows()
{
    QList<FirstCheckRows::Sheet> sheets;
    // Outside sheet mode the one checked student is reset with page sheet 0. In sheet mode rows
    // are listed only when more than one sheet was given, so with one sheet or none the list
    // passed to reset is empty.
    if (!DeskGlobalData::sheetMode()) {
        sheets.append({m_stusysid, 0, m_guid});
    } else if (m_items.size() > 1) {
        for (const ScanItemInfo &item : qAsConst(m_items))
            sheets.append({item.stusysid, item.pageSheet, item.guid});
    }
    QString error;
    if (FirstCheckRows::reset(sheets, &error))
        return true;
    g_dovavodarLogger(3) << "[JVFirstCheck]:the checked sheets were not reset: " << error;
    tell(QStringLiteral("数据库出错，请重试"));
    return false;
}

void JVFirstCheck::OnRecheck()
{
    // The server is checked before the reset, so rows are never reset while the dialog must stay
    // open for a missing server.
    if (!serverPresentOrTell() || !resetCheckedRows())
        return;
    DeskGlobalData::g_iFirstCheckSheets = 0;
    emit StartScan(true);
    hide();
}

void JVFirstCheck::OnStartScan()
{
    if (!serverPresentOrTell() || !resetCheckedRows())
        return;
    SavePosition(GlobalData::g_strAnswerCardPath);
    // The server recognises the kept pages again; it does not read the text.
    if (!ServerSend::send(WindowProtocol::ToServer::ReOCRFirstCheck, m_stusysid.toUtf8(), effectiveWinId())) {
        // The rows are already reset at this point, so on a failed send the dialog still hides
        // instead of staying open.
        g_dovavodarLogger(2) << "[JVFirstCheck::OnStartScan]:message 11 not delivered, the scan service is gone";
        tell(DeskGlobalData::scanServiceDownText());
        hide();
        return;
    }
    emit ChangeTitleInfo(GlobalData::g_strAnswerCardPath);
    DeskGlobalData::g_iFirstCheckSheets = GlobalData::g_iSheetCount;
    emit StartScan(false);
    hide();
}
