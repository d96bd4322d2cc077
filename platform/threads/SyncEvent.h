#pragma once

// Auto-reset events for waking a polling loop early. An event lives in a
// program-wide variable of type SyncEvent::Handle; every operation takes the
// address of that variable. Results are 0 on success, else an error code.
namespace SyncEvent {

struct Event;
using Handle = Event *;

enum Result {
    Ok = 0,
    ErrorNotEnoughMemory = 8,
    ErrorInvalidHandle = 6,
    WaitTimeout = 258,
};

// Creates an unsignalled, unnamed, auto-reset event into *event (null on failure).
int Create(Handle *event);

// Resets the event first, then waits up to `milliseconds` (negative: without
// limit) for a Set() during the wait. 0 when signalled, WaitTimeout when the
// time ran out, ErrorInvalidHandle at once for a null event. A signalled
// wait consumes the signal, and a Set() wakes one waiter only.
int Wait(Handle *event, int milliseconds);

// Signals the event; callable from any thread.
int Set(Handle *event);

}
