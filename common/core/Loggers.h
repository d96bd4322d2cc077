#pragma once

#include "ConsoleLogger.h"
#include "FileLogger.h"

// The program's three loggers. Console, shared code: g_dovavodarLogger;
// server code and web requests of the score utility: g_zarorLogger.
extern ConsoleLogger g_consoleLogger;
extern FileLogger g_dovavodarLogger;
extern FileLogger g_zarorLogger;
