#include "JVMainWindows.h"

// Admission-number correction in sheet mode.

void JVMainWindows::OnSheetChageSysId()
{
}
