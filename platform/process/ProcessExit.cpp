#include "ProcessExit.h"

#include <cstdio>
#include <cstdlib>

namespace {
ProcessExit::Handler &handler()
{
    static ProcessExit::Handler h;
    return h;
}
}

void ProcessExit::exit(int code)
{
    if (handler()) {
        handler()(code);
        return;
    }
    // Immediate: no event loop, destructors, watched programs or network
    // threads left to run.
    std::fflush(nullptr);
    std::_Exit(code);
}

void ProcessExit::setHandler(Handler h)
{
    handler() = std::move(h);
}
