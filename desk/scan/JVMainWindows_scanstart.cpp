#include "JVMainWindows.h"

// Scan start: scanners, image store folder, first check and continued scans.

void JVMainWindows::OnChangeImageStorePath()
{
}

void JVMainWindows::OnBeginScan(bool)
{
}

void JVMainWindows::OnStartScan()
{
}

void JVMainWindows::OnRefreshZadeVudi()
{
}

void JVMainWindows::OnReScan()
{
}
