#include "JVMainWindows.h"

// Resolving one exception.

void JVMainWindows::DealErrorData(int, StuScanInfo, bool)
{
}

void JVMainWindows::DealHandErrorData(int, StuScanInfo, bool)
{
}

void JVMainWindows::DealSheetErrorData(int, StuScanInfo, bool)
{
}
