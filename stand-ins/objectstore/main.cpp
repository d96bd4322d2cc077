#include "ObjectStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// objectstore --root DIR --key-id ID --key-secret SECRET [--bucket NAME] [--port N]
// Prints "listening <port>" once it accepts connections.
int main(int argc, char **argv)
{
    QString root = QStringLiteral(".");
    QByteArray keyId;
    QByteArray keySecret;
    QString bucket = QStringLiteral("velmo-online");
    int port = 0;
    // Arguments are taken two at a time, so an unknown flag is skipped along with its value, and a
    // final flag with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--root") == 0)
            root = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--key-id") == 0)
            keyId = argv[i + 1];
        else if (std::strcmp(argv[i], "--key-secret") == 0)
            keySecret = argv[i + 1];
        else if (std::strcmp(argv[i], "--bucket") == 0)
            bucket = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
    }
    if (keyId.isEmpty() || keySecret.isEmpty()) {
        std::fprintf(stderr, "objectstore: --key-id and --key-secret are required\n");
        return 2;
    }
    ObjectStore store(root, keyId, keySecret, bucket);
    const int bound = store.bind(port);
    if (bound < 0) {
        std::fprintf(stderr, "objectstore: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    // Flushed at once so a reader of stdout sees the port before run blocks.
    std::printf("listening %d\n", bound);
    std::fflush(stdout);
    store.run();
    return 0;
}
