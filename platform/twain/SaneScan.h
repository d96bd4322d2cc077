#pragma once

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sane/sane.h>

class QAbstractEventDispatcher;
class SaneDevice;

// One job of an open SANE device, read on a thread of its own so that the
// application's GUI thread stays free while the scanner works. Pages are
// read ahead a few at a time; a page joins the queue only once all of its
// frames are in, so a fault never leaves half a page behind. The device is
// used by this thread alone until the job is over, and the job ends with
// sane_cancel, which readies the device for the next one.
//
// The time-out counts the time without data: a device that leaves a call
// unanswered that long ends the job as failed (End::Silent), and so does one
// that answers its reads without data for that long (End::Fault, an I/O
// error, as a network scanner's connection that broke mid-page does), read
// again a little later each time rather than at once. A reader inside a
// silent device cannot be stopped, so it is left behind with the device,
// never waited for: the library stays loaded for the rest of the process
// (LibraryPin), and should the call ever return, the reader closes the device
// and ends quietly.
class SaneScan
{
public:
    enum class End { Running, Done, NoPaper, Fault, Silent, Cancelled };
    // Called on the reading thread or the watchdog: when the first page is
    // ready (or the first page failed), when the feeder was empty from the
    // start, and at the job's end.
    using Notify = std::function<void(End end, SANE_Status status, int pages)>;

    // `pageLimit` -1 reads until the feeder is empty.
    SaneScan(std::shared_ptr<SaneDevice> device, int pageLimit, std::chrono::milliseconds timeout, Notify notify);
    // Stops the job.
    ~SaneScan();
    SaneScan(const SaneScan &) = delete;
    SaneScan &operator=(const SaneScan &) = delete;

    // Cancels the job and waits for the reader, at most until its device call
    // times out; false when the device stopped answering and went with the
    // reader.
    bool stop();

    bool hasPage() const;
    QImage firstPage() const;
    // Removes the first page, or, when there is none, the fault in its place.
    void dropFirst();
    // The job reads no more: the pages read whole stay, the page being read
    // is dropped, and a device call under way is not waited for (its reader
    // is left behind, as when the device stops answering). Ends a wait for
    // the next page at once.
    void stopFeeding();
    // Until a page is queued or the job is over. The calling thread's events
    // are served meanwhile, as a driver's progress dialog would, so its
    // windows keep answering.
    void waitForPageOrEnd();
    // The transfers still to come: the queued pages and a fault; -1 while
    // the device may deliver more.
    int pending() const;
    End end() const;
    SANE_Status status() const;
    // The device stopped answering and went with the reader.
    bool abandoned() const;

private:
    struct Job;

    static void read(const std::shared_ptr<Job> &job);
    static SANE_Status readPage(Job &job, QImage *page);
    static SANE_Status readFrame(Job &job, const SANE_Parameters &parameters, QByteArray *data);
    static void watch(const std::shared_ptr<Job> &job);

    std::shared_ptr<Job> m_job;
    std::thread m_reader;
    std::thread m_watchdog;
};
