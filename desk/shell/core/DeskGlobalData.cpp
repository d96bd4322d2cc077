#include "DeskGlobalData.h"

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

} // namespace DeskGlobalData
