#include "Sheetdesk.h"

bool Sheetdesk::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}

void Sheetdesk::OnTimeOut()
{
}
