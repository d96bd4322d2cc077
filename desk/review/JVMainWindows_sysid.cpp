#include "JVMainWindows.h"

// Admission-number correction in normal and hand mode.

void JVMainWindows::OnHandChageSysId()
{
}

void JVMainWindows::OnChageSysId()
{
}
