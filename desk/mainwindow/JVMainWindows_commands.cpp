#include "JVMainWindows.h"

// Commands of the main window and its small slots.

void JVMainWindows::OnMainFromMsg(const QString &)
{
}

void JVMainWindows::OnMainTabChange()
{
}

void JVMainWindows::OnTimeOut()
{
}

void JVMainWindows::SendMessageToZaror(int, const QString &)
{
}

void JVMainWindows::OnShowMsg(const QString &)
{
}

void JVMainWindows::OnChageSubj()
{
}

void JVMainWindows::OnDealError()
{
}

void JVMainWindows::OnExitProc()
{
}

void JVMainWindows::OnShowExamInfo(const QString &, const QString &)
{
}

void JVMainWindows::OnMainMin()
{
}
