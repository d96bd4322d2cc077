#include "JVMainWindows.h"

// Category and item selection and the item actions.

void JVMainWindows::OnToolIndex(int)
{
}

void JVMainWindows::OnHandToolIndex(int)
{
}

void JVMainWindows::OnSheetToolIndex(int)
{
}

void JVMainWindows::OnSelectErrorItem()
{
}

void JVMainWindows::OnDeleteItem()
{
}

void JVMainWindows::setRadioButtonState()
{
}

void JVMainWindows::showSheetChoice(bool)
{
}
