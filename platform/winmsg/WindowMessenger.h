#pragma once

#include "WindowReceiver.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVector>

struct pollfd;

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

    // Serves the messages already sent to the calling thread's own receivers,
    // as a thread waiting in send does, and returns as soon as none is left,
    // without waiting for more. For a thread busy with long work that must
    // still answer the other programs between its steps.
    static void serveSent();

    // Blocks until `fd` is readable or `timeoutMs` has passed (-1: no
    // limit), serving the messages sent to the calling thread's own
    // receivers meanwhile, as a thread waiting in send does. True when `fd`
    // became readable. For a thread that waits for work done elsewhere and
    // must still answer the other programs, but run nothing else.
    static bool waitServing(int fd, int timeoutMs);

private:
    static bool exchange(int fd, const QByteArray &frame);
    // Polls `own` (entry 0 of `fds`) together with the calling thread's
    // receivers (`sources`, the entries after it) until `deadline`; the
    // result of poll.
    static int pollWithReceivers(const pollfd &own, const QDeadlineTimer &deadline,
                                 QList<WindowReceiver::WaitSource> *sources, QVector<pollfd> *fds);
    // Serves the first of `sources` that poll reported readable in `ready`
    // (one entry per source); false when none was.
    static bool serveOne(const QList<WindowReceiver::WaitSource> &sources, const pollfd *ready);
};
