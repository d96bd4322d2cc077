// Test helper: says something on both output channels, then sleeps until
// killed, or exits at once when given "exit".
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    std::printf("sleeper output\n");
    std::fprintf(stderr, "sleeper error output\n");
    std::fflush(nullptr);
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0)
        return 0;
    for (int i = 0; i < 600; ++i)
        ::sleep(1);
    return 0;
}
