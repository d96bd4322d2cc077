#include "JVMainWindows.h"

// Re-recognition requests with the anchor frames.

void JVMainWindows::onReRec()
{
}

void JVMainWindows::onHandReRec()
{
}

void JVMainWindows::resetState(bool)
{
}

void JVMainWindows::resetRectsPos(const QString &, bool)
{
}
