#include "SyncEvent.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

namespace SyncEvent {

namespace {
struct Waiter
{
    bool released = false;
};
}

// A signal goes to a thread already waiting, the longest waiting first, and
// stays its own even if others start waiting before it wakes. A signal with
// nobody waiting is dropped: every wait resets the event first.
struct Event
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Waiter *> waiting;
};

int Create(Handle *event)
{
    if (!event)
        return ErrorInvalidHandle;
    *event = new (std::nothrow) Event;
    return *event ? Ok : ErrorNotEnoughMemory;
}

int Wait(Handle *event, int milliseconds)
{
    if (!event || !*event)
        return ErrorInvalidHandle;
    Event &e = **event;
    Waiter self;
    std::unique_lock<std::mutex> lock(e.mutex);
    e.waiting.push_back(&self);
    const auto isReleased = [&self] { return self.released; };
    if (milliseconds < 0)
        e.changed.wait(lock, isReleased);
    else if (!e.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isReleased)) {
        e.waiting.erase(std::find(e.waiting.begin(), e.waiting.end(), &self));
        return WaitTimeout;
    }
    return Ok;
}

int Set(Handle *event)
{
    if (!event || !*event)
        return ErrorInvalidHandle;
    Event &e = **event;
    std::lock_guard<std::mutex> guard(e.mutex);
    if (!e.waiting.empty()) {
        e.waiting.front()->released = true;
        e.waiting.pop_front();
        e.changed.notify_all();
    }
    return Ok;
}

}
