/*
 * Parses the arguments after the program name and runs the tool; unusable arguments print the
 * error and usage and exit with 2.
 */
#include "ConsoleTool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ConsoleTool tool;
    if (!tool.parse(app.arguments().mid(1))) {
        std::fprintf(stderr, "%s\n%s", qPrintable(tool.errorString()), qPrintable(ConsoleTool::usage()));
        return 2;
    }
    return tool.run();
}
