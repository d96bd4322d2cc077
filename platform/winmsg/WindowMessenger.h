#pragma once

#include <QByteArray>
#include <QString>

// Sends messages to windows found by their exact title, the counterpart of
// FindWindowW + SendMessageW with WM_COPYDATA.
class WindowMessenger
{
public:
    // True when a live receiver holds `title` right now.
    static bool find(const QString &title);

    // Delivers (number, wParam, data) to the receiver titled `title` and
    // blocks until its thread's dispatch function has returned. No time-out.
    // False at once when no receiver holds the title, and as soon as the
    // receiver dies before acknowledging. Callable from any thread.
    //
    // While it waits, the calling thread serves only messages sent to its own
    // receivers (so two programs can send to each other at the same time, and
    // the receiver may send back before answering); posted records, timers,
    // input, queued slots and other sockets wait for the event loop.
    static bool send(const QString &title, int number, quintptr wParam, const QByteArray &data);

private:
    static bool exchange(int fd, const QByteArray &frame);
};
