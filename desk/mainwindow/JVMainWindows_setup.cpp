#include "JVMainWindows.h"

// The menu of the title bar and the wait form.

void JVMainWindows::trigerMenu(QAction *)
{
}

void JVMainWindows::ShowWaitForm(const QString &, bool, int)
{
}
