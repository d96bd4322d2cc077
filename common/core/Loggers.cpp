#include "Loggers.h"

const char *buildDate()
{
    return __DATE__;
}

ConsoleLogger g_consoleLogger;
FileLogger g_dovavodarLogger(std::string("Dovavodar_") + __DATE__ + ".log");
FileLogger g_zarorLogger(std::string("Zaror_") + __DATE__ + ".log");
