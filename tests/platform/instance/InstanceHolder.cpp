// Test helper: creates the segment named by argv[1] with argv[2] bytes,
// prints "created" or "refused <error>", then, when created, holds it until
// its standard input closes or it is killed.
#include "SharedSegment.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SharedSegment segment(QString::fromLocal8Bit(argv[1]));
    if (!segment.create(std::atoi(argv[2]))) {
        std::printf("refused %d\n", int(segment.error()));
        return 1;
    }
    std::memset(segment.data(), 'x', size_t(segment.size()));
    std::printf("created %d\n", segment.size());
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
