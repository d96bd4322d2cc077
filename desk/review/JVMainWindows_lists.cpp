#include "JVMainWindows.h"

// The exception lists of the three review modes.

void JVMainWindows::GetErrorInfo()
{
}

void JVMainWindows::GetHandErrorInfo()
{
}

void JVMainWindows::GetSheetErrorInfo()
{
}
