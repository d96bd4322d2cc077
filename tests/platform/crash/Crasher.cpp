// Test helper: installs the crash handler with the dump name given as
// prefix, time pattern and suffix, logs one line to the server log (so its
// file is open), then crashes the way argv[1] says.
#include "CrashDump.h"
#include "Loggers.h"
#include "SheetUtils.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

volatile int *g_nowhere = nullptr;
volatile int g_zero = 0;

// Recurses until the stack runs out: the crash the handler must survive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int overflow(int depth)
{
    volatile char block[4096];
    block[0] = char(depth);
    return overflow(depth + 1) + block[0];
}
#pragma GCC diagnostic pop

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const bool logging = argc < 6 || std::strcmp(argv[5], "nolog") != 0;
    createDirPath(QStringLiteral("./log"));
    g_zarorLogger(1) << "[main]:" << "crasher start";
    CrashDump::install(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]),
                       logging ? &g_zarorLogger.descriptor() : nullptr);

    const QByteArray mode = argv[1];
    if (mode == "segv")
        *g_nowhere = 1;
    else if (mode == "abort")
        std::abort();
    else if (mode == "fpe")
        return 10 / g_zero;
    else if (mode == "stack")
        return overflow(0);
    else if (mode == "thread")
        std::thread([] { *g_nowhere = 2; }).join();
    return 0;
}
