#include "JVMainWindows.h"

// Hand-marking page view and the exception-image browser's paging.

void JVMainWindows::nextExceptionImage(int)
{
}

void JVMainWindows::preExceptionImage(int)
{
}

void JVMainWindows::hideAllScoreBoxEdit()
{
}
