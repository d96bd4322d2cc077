#pragma once

#include <functional>

// Ends the updater from inside a handler. Every exit of the program goes
// through exit(), so a test can take the call over and stay alive.
class ProcessExit
{
public:
    using Handler = std::function<void(int code)>;

    // Ends the process at once with `code`, unless a handler was set.
    static void exit(int code);

    // Replaces the process exit; an empty handler restores it.
    static void setHandler(Handler handler);
};
