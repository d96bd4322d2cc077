/*
 * File-level state shared by every caller tracks nested Holds and whether a job holds the scanner.
 * Whenever either is released and nothing still takes the scanner, one event-loop call is queued
 * to run the freed handler.
 */
#include "ScannerTurn.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

int g_depth = 0;
bool g_jobHolds = false;
// True while such a call is queued, so several releases in a row queue only one.
bool g_freedDue = false;
std::function<void()> g_freed;

} // namespace

ScannerTurn::Hold::Hold()
{
    ++g_depth;
}

ScannerTurn::Hold::~Hold()
{
    --g_depth;
    noteMaybeFree();
}

bool ScannerTurn::running()
{
    return g_depth > 0;
}

bool ScannerTurn::taken()
{
    return g_depth > 0 || g_jobHolds;
}

void ScannerTurn::setJobHolds(bool holds)
{
    g_jobHolds = holds;
    noteMaybeFree();
}

void ScannerTurn::setFreedHandler(std::function<void()> freed)
{
    g_freed = std::move(freed);
}

void ScannerTurn::noteMaybeFree()
{
    // Never from inside the code that freed it: from the event loop, once.
    if (taken() || g_freedDue || !g_freed || !QCoreApplication::instance())
        return;
    g_freedDue = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        g_freedDue = false;
        // Checked again because a hold or job may have taken the scanner before the queued call
        // ran.
        if (!taken() && g_freed)
            g_freed();
    });
}
