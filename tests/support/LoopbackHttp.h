#pragma once

// Starts a test HTTP server on loopback, on a port of its own, in a thread.

#include <httplib.h>

#include <chrono>
#include <thread>

namespace LoopbackHttp {

// The port, or -1 when none could be bound (the thread is then not started).
// Waits until the server runs: stop() does nothing before it does, so a test
// that never reaches the server would otherwise wait for ever on stop.
template<typename Server>
int start(Server &server, std::thread &thread)
{
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port < 0)
        return port;
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

} // namespace LoopbackHttp
