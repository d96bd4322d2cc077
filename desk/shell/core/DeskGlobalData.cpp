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

ReviewMode reviewMode(int sheetCount, int answerSheetType)
{
    if (sheetCount > 1)
        return ReviewMode::Sheet;
    return answerSheetType == 4 ? ReviewMode::Hand : ReviewMode::Normal;
}

ReviewMode reviewMode()
{
    return reviewMode(GlobalData::g_iSheetCount, GlobalData::g_iAnswerSheetType);
}

QString scanServiceDownText()
{
    return QStringLiteral("扫描服务未启动，请重新启动软件");
}

} // namespace DeskGlobalData
