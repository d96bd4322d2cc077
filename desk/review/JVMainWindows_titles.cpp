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

bool JVMainWindows::RefreshErrorTitles()
{
    return false;
}

void JVMainWindows::updateExceptionView()
{
}

void JVMainWindows::updateStuAnswerInfo(const QString &, const QByteArray &)
{
}
