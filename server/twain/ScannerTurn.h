#pragma once

#include <functional>

// Whose turn the scanner interface is, on the GUI thread. A call into it may
// wait for a scanner while it serves the messages the other programs send,
// and a handler that uses the scanner may send to the console and serve
// them too; a message that needs the scanner, served then, must not use it
// under that code's feet (a start that fails would unload the interface the
// waiting call still runs in). Code that uses the scanner holds a turn for
// as long as it runs; a scan job holds the scanner from its start until the
// source is released. Messages that need the scanner wait meanwhile, and are
// handled once it is free.
class ScannerTurn
{
public:
    // Held by code that uses the scanner interface, for as long as it runs.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

    // Code that uses the scanner is running: a call on the stack.
    static bool running();
    // The scanner is not free: code that uses it is running, or a job
    // holds it.
    static bool taken();
    // A scan job holds the scanner (from a successful start until the
    // source is released), or no longer does.
    static void setJobHolds(bool holds);
    // Runs `freed`, from the event loop, each time the scanner has become
    // free; null runs nothing.
    static void setFreedHandler(std::function<void()> freed);

private:
    static void noteMaybeFree();
};
