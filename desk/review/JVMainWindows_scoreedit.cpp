#include "JVMainWindows.h"

// Score editing of correctly recognised students.

void JVMainWindows::onHandNormalStuClicked(StudentItemInfo &)
{
}

void JVMainWindows::onCorrectionTabChanged(int)
{
}

void JVMainWindows::onCorrectionTabClicked(int)
{
}

void JVMainWindows::onPageItemScoreChanged(int, const QString &, double, const QString &, int)
{
}

void JVMainWindows::onDealUnsavedScore()
{
}

void JVMainWindows::onSaveScore()
{
}
