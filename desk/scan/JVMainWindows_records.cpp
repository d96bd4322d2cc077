#include "JVMainWindows.h"

// The scan-records tab.

void JVMainWindows::OnExportSearch()
{
}

void JVMainWindows::OnShowSrcPage()
{
}

void JVMainWindows::initRecordTable()
{
}

void JVMainWindows::RefreshRecordPage()
{
}

void JVMainWindows::InitRecordPages()
{
}

void JVMainWindows::RefreshScanRecord()
{
}
