#include "JVMainWindows.h"

// Category titles, list refresh and tab counters.

void JVMainWindows::updateExceptionItems(int)
{
}

void JVMainWindows::updatePageLabel()
{
}

void JVMainWindows::onChoiceAnswerChanged(int, int, int)
{
}

void JVMainWindows::ShowErrorList()
{
}

void JVMainWindows::updateTabCounts()
{
}
