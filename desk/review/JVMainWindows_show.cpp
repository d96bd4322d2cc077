#include "JVMainWindows.h"

// Showing the selected exception.

void JVMainWindows::OnShowPreImage()
{
}

void JVMainWindows::OnShowNextImage()
{
}
