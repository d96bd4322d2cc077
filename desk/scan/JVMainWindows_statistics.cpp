#include "JVMainWindows.h"

// The scan statistics and the student counters.

void JVMainWindows::ShowScanStuNum()
{
}

void JVMainWindows::SwitchScanInfoPanel(bool)
{
}
