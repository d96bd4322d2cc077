#include "JVMainWindows.h"

// Review mode from the answer-card layout.

void JVMainWindows::OnChangeTitleInfo(const QString &)
{
}
