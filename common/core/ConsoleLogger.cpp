/*
 * Prints each line as "[time][level]", a tab and the text, and flushes at once.
 */
#include "ConsoleLogger.h"

#include <cstdio>

void ConsoleLogger::output(const char *time, const char *levelName, const std::string &text)
{
    std::fprintf(stdout, "[%s][%s]\t%s\n", time, levelName, text.c_str());
    std::fflush(stdout);
}
