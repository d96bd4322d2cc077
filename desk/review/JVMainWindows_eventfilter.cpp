#include "JVMainWindows.h"

// The review window's event filter.

bool JVMainWindows::eventFilter(QObject *watched, QEvent *event)
{
    return QDialog::eventFilter(watched, event);
}
