#pragma once

#include "BaseLogger.h"

// Writes log lines to standard output.
class ConsoleLogger : public BaseLogger
{
protected:
    void output(const char *time, const char *levelName, const std::string &text) override;
};
