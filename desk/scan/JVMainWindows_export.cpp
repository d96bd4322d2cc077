#include "JVMainWindows.h"

// Export of the shown scan records to a spreadsheet.

void JVMainWindows::OnExport()
{
}

void JVMainWindows::exportData(QString)
{
}
