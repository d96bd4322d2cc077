#pragma once

#include <QImage>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <sane/sane.h>

class QAbstractEventDispatcher;

// One job of an open SANE device, read on a thread of its own so that the
// application's GUI thread stays free while the scanner works. Pages are
// read ahead a few at a time; a page joins the queue only once all of its
// frames are in, so a fault never leaves half a page behind. The device is
// used by this thread alone until the job is over, and the job ends with
// sane_cancel, which readies the device for the next one.
class SaneScan
{
public:
    enum class End { Running, Done, NoPaper, Fault, Cancelled };
    // Called on the reading thread: when the first page is ready (or the
    // first page failed), and when the feeder was empty from the start.
    using Notify = std::function<void(End end, SANE_Status status, int pages)>;

    // `pageLimit` -1 reads until the feeder is empty.
    SaneScan(SANE_Handle handle, int pageLimit, Notify notify);
    // Cancels the job and waits for the thread.
    ~SaneScan();

    bool hasPage() const;
    QImage firstPage() const;
    // Removes the first page, or, when there is none, the fault in its place.
    void dropFirst();
    // Until a page is queued or the job is over. The calling thread's events
    // are served meanwhile, as a driver's progress dialog would, so its
    // windows keep answering.
    void waitForPageOrEnd();
    // The transfers still to come: the queued pages and a fault; -1 while
    // the device may deliver more.
    int pending() const;
    End end() const;
    SANE_Status status() const;

private:
    void run();
    SANE_Status readPage(QImage *page);
    SANE_Status readFrame(const SANE_Parameters &parameters, QByteArray *data);
    void changed(); // with m_mutex held

    SANE_Handle m_handle;
    int m_pageLimit;
    Notify m_notify;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QImage> m_pages;
    End m_end = End::Running;
    SANE_Status m_status = SANE_STATUS_GOOD;
    bool m_stop = false;
    QAbstractEventDispatcher *m_waiter = nullptr;
    std::thread m_thread;
};
