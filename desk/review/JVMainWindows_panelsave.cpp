#include "JVMainWindows.h"

// Saving the exception panel's corrections and scores.

void JVMainWindows::onUpdateSubjectException()
{
}

void JVMainWindows::onUpdateChooseException()
{
}

void JVMainWindows::onUpdateHandledChooseException()
{
}

void JVMainWindows::onUpdateObjectExceptions()
{
}
