#include "ExamService.h"

#include <cstdio>
#include <cstring>
#include <string>

// examservice --data DIR [--port N]
// Prints "listening <port>" once it accepts connections.
int main(int argc, char **argv)
{
    std::string dataDir = ".";
    int port = 0;
    // Arguments are read two at a time, so an unknown option skips its value and a trailing lone
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--data") == 0)
            dataDir = argv[i + 1];
        else if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
    }
    ExamService service(dataDir);
    const int bound = service.bind(port);
    if (bound < 0) {
        std::fprintf(stderr, "examservice: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    // Flushed so a parent process sees the port before run blocks.
    std::printf("listening %d\n", bound);
    std::fflush(stdout);
    service.run();
    return 0;
}
