#include "JVMainWindows.h"

// Showing the selected exception.

void JVMainWindows::OnShowPreImage()
{
}

void JVMainWindows::OnShowNextImage()
{
}

void JVMainWindows::ShowErrorItem(int, int)
{
}

void JVMainWindows::ShowHandErrorItem(int, int)
{
}

void JVMainWindows::ShowSheetErrorItem(int, int)
{
}
