#include "JVMainWindows.h"

// Category titles, list refresh and tab counters.

void JVMainWindows::updateExceptionItems(int)
{
}
