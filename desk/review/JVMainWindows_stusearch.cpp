#include "JVMainWindows.h"

// Student search for the admission-number correction.

void JVMainWindows::ChoseStu()
{
}

void JVMainWindows::OnStuNumChage(const QString &)
{
}

void JVMainWindows::OnStuNameChage(const QString &)
{
}
