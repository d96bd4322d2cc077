#include "LaunchExit.h"

#include <cstdio>
#include <cstdlib>

namespace {
LaunchExit::Handler &handler()
{
    static LaunchExit::Handler h;
    return h;
}
}

void LaunchExit::exit(int code)
{
    if (handler()) {
        handler()(code);
        return;
    }
    // Immediate: no event loop, destructors or watched programs left to end.
    std::fflush(nullptr);
    std::_Exit(code);
}

void LaunchExit::setHandler(Handler h)
{
    handler() = std::move(h);
}
