#pragma once

#include <functional>

// Ends the program from inside a handler. Every end a program causes itself
// goes through exit(), so a test can take the call over and keep the
// program's objects alive.
class ProcessExit
{
public:
    using Handler = std::function<void(int code)>;

    // Ends the process at once with `code`, unless a handler was set; with a
    // handler the call returns and the caller stops what it was doing.
    static void exit(int code);

    // Replaces the process exit; an empty handler restores it.
    static void setHandler(Handler handler);
};
