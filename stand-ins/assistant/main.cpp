// The assistant service stand-in: serves both pipes of the assistant and
// appends every record it receives to the file given as the only argument.
// Prints "ready" once clients can connect; SIGTERM or SIGINT end it.
#include "AssistantService.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {
void onStop(int)
{
    AssistantService::stop();
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: assistant <record file>\n");
        return 2;
    }
    AssistantService service({QStringLiteral("\\\\.\\pipe\\JV_SCAN_ServicePipe"),
                              QStringLiteral("\\\\.\\pipe\\JV_SCAN_DuzeviduzPipe")},
                             QString::fromLocal8Bit(argv[1]));
    if (!service.listen()) {
        std::fprintf(stderr, "assistant: %s\n", qPrintable(service.errorText()));
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("ready\n");
    std::fflush(stdout);
    service.run();
    return 0;
}
