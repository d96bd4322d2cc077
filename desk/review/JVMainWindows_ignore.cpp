#include "JVMainWindows.h"

// Ignoring, reopening and absence handling.

void JVMainWindows::ResetLackMiss()
{
}

void JVMainWindows::OnIgnoreAll()
{
}

void JVMainWindows::OnIgnoreAll(bool)
{
}

void JVMainWindows::onIgnoreObjectExceptions()
{
}

void JVMainWindows::onResetExceptionState()
{
}

void JVMainWindows::onResetHandExceptionState()
{
}

void JVMainWindows::onDeleteSudentItem(StudentItemInfo &)
{
}
