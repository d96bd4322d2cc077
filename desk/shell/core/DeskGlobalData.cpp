/*
 * Defines the console's global values, each starting empty, zero or without a pipe, and derives
 * the review mode from GlobalData's sheet count and answer-sheet type.
 */
#include "DeskGlobalData.h"

#include "GlobalData.h"

namespace DeskGlobalData {

int g_iFirstCheckSheets = 0;
QString g_strEngineVersion;
QString g_strMacAddr;
QString g_strCPUInfo;
int g_iMemSize = 0;
QString g_strOSInfo;
QString g_strIPAddr;
QString g_strGeographyAddr;
NamedPipe::Handle g_hDuzeviduzPipe = NamedPipe::InvalidHandle;

ReviewMode reviewMode()
{
    // The sheet count is checked first, so a type-4 card with two sheets is sheet mode, not hand
    // mode.
    if (GlobalData::g_iSheetCount > 1)
        return ReviewMode::Sheet;
    return handMarking() ? ReviewMode::Hand : ReviewMode::Normal;
}

bool sheetMode()
{
    return reviewMode() == ReviewMode::Sheet;
}

bool handMarking()
{
    return GlobalData::g_iAnswerSheetType == 4;
}

QString scanServiceDownText()
{
    return QStringLiteral("扫描服务未启动，请重新启动软件");
}

} // namespace DeskGlobalData
