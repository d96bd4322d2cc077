#include "Loggers.h"

// The file names carry the build date as the compiler writes it, e.g. "Dec  4 2019".
ConsoleLogger g_consoleLogger;
FileLogger g_dovavodarLogger(std::string("Dovavodar_") + __DATE__ + ".log");
FileLogger g_zarorLogger(std::string("Zaror_") + __DATE__ + ".log");
