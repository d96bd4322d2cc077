#include "SaneScan.h"

#include "LibraryPin.h"
#include "SaneDevice.h"
#include "SaneGate.h"
#include "SanePageBuilder.h"

#include <QAbstractEventDispatcher>

namespace {

// Pages read ahead of the application: enough to keep a feeder going, few
// enough to bound the memory of large colour pages.
constexpr size_t kReadAhead = 4;
constexpr int kReadChunk = 64 * 1024;
// A read that brought nothing is repeated after a pause that grows to this.
constexpr std::chrono::milliseconds kFirstPause{2};
constexpr std::chrono::milliseconds kLongestPause{50};
// A call begun at the end of a page's time without data still has this
// long to answer before the device counts as silent, not just empty.
constexpr std::chrono::milliseconds kLongestGrace{500};

using Clock = std::chrono::steady_clock;

} // namespace

// What the reader shares with the application's side and the watchdog. A
// reader left behind keeps it alive after the SaneScan is gone.
struct SaneScan::Job
{
    Job(std::shared_ptr<SaneDevice> d, int limit, std::chrono::milliseconds t, Notify n)
        : device(std::move(d)), handle(device->handle()), pageLimit(limit), timeout(t), notify(std::move(n))
    {
    }

    // With `mutex` held.
    void wake()
    {
        changed.notify_all();
        if (waiter)
            waiter->wakeUp();
    }

    // A call into the device through its gate, watched by the watchdog;
    // CANCELLED when the reader was left behind while it lasted.
    template <typename Call>
    SANE_Status ask(Call call)
    {
        callBegins();
        SaneGate gate(device->name());
        gate.enterWhenFree();
        SANE_Status result = SANE_STATUS_CANCELLED;
        if (!isAbandoned())
            result = call();
        if (callEnded()) {
            letGo();
            return SANE_STATUS_CANCELLED;
        }
        // A status SANE does not define: the conversation with the device
        // broke (a network scanner's backend answers so once its server died).
        return result >= SANE_STATUS_GOOD && result <= SANE_STATUS_ACCESS_DENIED ? result : SANE_STATUS_IO_ERROR;
    }

    // Back from a device that had been given up on, in its gate still: the
    // device is this reader's alone to close, before the gate lets anything
    // end SANE under it.
    void letGo()
    {
        if (closed)
            return;
        sane_cancel(handle);
        sane_close(handle);
        closed = true;
    }

    // The job's last call, which readies the device for the next job; left
    // behind meanwhile, the reader closes the device in the same gate.
    void cancel()
    {
        // Watched from before its gate: another call may hold the device.
        callBegins();
        SaneGate gate(device->name());
        gate.enterWhenFree();
        if (!closed && !isAbandoned())
            sane_cancel(handle);
        if (callEnded(true))
            letGo();
    }

    // A device call begins: the watchdog gives it until its deadline. Within
    // a page the page's time without data counts, not only the call's; a call
    // begun at its very end still has a moment.
    void callBegins()
    {
        std::lock_guard<std::mutex> lock(mutex);
        const Clock::time_point now = Clock::now();
        const std::chrono::milliseconds grace = qMin<std::chrono::milliseconds>(timeout, kLongestGrace);
        callDeadline = quietSince ? qMax(*quietSince + timeout, now + grace) : now + timeout;
        callSince = now;
        changed.notify_all();
    }

    // True when the reader was left behind while the call lasted. The job's
    // last call ends the reader's work.
    bool callEnded(bool last = false)
    {
        std::lock_guard<std::mutex> lock(mutex);
        callSince.reset();
        if (last) {
            readerDone = true;
            wake();
        } else {
            changed.notify_all();
        }
        return abandoned;
    }

    bool isAbandoned()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return abandoned;
    }

    // The page being read has delivered data, or begins (`reading`), or is
    // over (`!reading`): the time-out counts from here.
    void noteData(bool reading = true)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (reading)
            quietSince = Clock::now();
        else
            quietSince.reset();
    }

    // No data for the whole time-out, though the device answered.
    bool quietTooLong()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return quietSince && Clock::now() >= *quietSince + timeout;
    }

    // One notification at a time; a reader left behind tells nothing more.
    void tell(End what, SANE_Status why, int count, bool byWatchdog = false)
    {
        std::lock_guard<std::mutex> told(telling);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (abandoned && !byWatchdog)
                return;
        }
        notify(what, why, count);
    }

    const std::shared_ptr<SaneDevice> device;
    const SANE_Handle handle;
    const int pageLimit;
    const std::chrono::milliseconds timeout;
    const Notify notify;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QImage> pages;
    End end = End::Running;
    SANE_Status status = SANE_STATUS_GOOD;
    int pagesRead = 0;
    bool stop = false;
    bool readerDone = false;
    bool abandoned = false;
    std::optional<Clock::time_point> callSince; // a device call under way
    Clock::time_point callDeadline;              // when it counts as unanswered
    std::optional<Clock::time_point> quietSince; // the last data of the page being read
    QAbstractEventDispatcher *waiter = nullptr;
    std::mutex telling;
    bool closed = false; // by the reader left behind; the reader's own
};

SaneScan::SaneScan(std::shared_ptr<SaneDevice> device, int pageLimit, std::chrono::milliseconds timeout,
                   Notify notify)
    : m_job(std::make_shared<Job>(std::move(device), pageLimit, timeout, std::move(notify)))
{
    m_reader = std::thread([job = m_job] { read(job); });
    m_watchdog = std::thread([job = m_job] { watch(job); });
}

SaneScan::~SaneScan()
{
    stop();
}

bool SaneScan::stop()
{
    bool leftBehind = false;
    {
        std::unique_lock<std::mutex> lock(m_job->mutex);
        m_job->stop = true;
        m_job->wake();
        // Bounded by the watchdog: a device call that does not return in
        // time leaves the reader behind.
        m_job->changed.wait(lock, [this] { return m_job->readerDone || m_job->abandoned; });
        leftBehind = !m_job->readerDone;
    }
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (m_reader.joinable()) {
        if (leftBehind)
            m_reader.detach();
        else
            m_reader.join();
    }
    return !abandoned();
}

void SaneScan::read(const std::shared_ptr<Job> &job)
{
    Job &j = *job;
    int pages = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    while (j.pageLimit < 0 || pages < j.pageLimit) {
        {
            std::unique_lock<std::mutex> lock(j.mutex);
            j.changed.wait(lock, [&j] { return j.stop || j.pages.size() < kReadAhead; });
            if (j.stop)
                break;
        }
        QImage page;
        j.noteData();
        status = readPage(j, &page);
        j.noteData(false);
        if (status != SANE_STATUS_GOOD)
            break;
        ++pages;
        {
            std::lock_guard<std::mutex> lock(j.mutex);
            j.pages.push_back(page);
            j.pagesRead = pages;
            j.wake();
        }
        if (pages == 1)
            j.tell(End::Running, SANE_STATUS_GOOD, pages);
    }

    End end = End::Done;
    bool leftBehind = false;
    {
        std::lock_guard<std::mutex> lock(j.mutex);
        leftBehind = j.abandoned;
        if (j.stop || status == SANE_STATUS_CANCELLED)
            end = End::Cancelled;
        else if (status == SANE_STATUS_NO_DOCS)
            end = pages == 0 ? End::NoPaper : End::Done;
        else if (status != SANE_STATUS_GOOD)
            end = End::Fault;
        if (!leftBehind) {
            j.end = end;
            j.status = status;
            j.wake();
        }
    }
    j.tell(end, status, pages);
    j.cancel();
}

SANE_Status SaneScan::readPage(Job &job, QImage *page)
{
    SanePageBuilder builder;
    for (;;) {
        SANE_Status status = job.ask([&job] { return sane_start(job.handle); });
        if (status != SANE_STATUS_GOOD)
            return status;
        SANE_Parameters parameters;
        status = job.ask([&job, &parameters] { return sane_get_parameters(job.handle, &parameters); });
        if (status != SANE_STATUS_GOOD)
            return status;
        QByteArray data;
        status = readFrame(job, parameters, &data);
        if (status != SANE_STATUS_GOOD)
            return status;
        if (!builder.addFrame(parameters, data))
            return SANE_STATUS_INVAL;
        if (parameters.last_frame)
            break;
    }
    *page = builder.image();
    return SANE_STATUS_GOOD;
}

SANE_Status SaneScan::readFrame(Job &job, const SANE_Parameters &parameters, QByteArray *data)
{
    if (parameters.lines > 0)
        data->reserve(int(qMin<qint64>(qint64(parameters.bytes_per_line) * parameters.lines, INT_MAX / 2)));
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    std::chrono::milliseconds pause = kFirstPause;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            if (job.stop)
                return SANE_STATUS_CANCELLED;
        }
        // Answering without data all along, as a device whose connection
        // broke does at once, again and again.
        if (job.quietTooLong())
            return SANE_STATUS_IO_ERROR;
        SANE_Int length = 0;
        const SANE_Status status = job.ask([&job, &chunk, &length] {
            return sane_read(job.handle, reinterpret_cast<SANE_Byte *>(chunk.data()), kReadChunk, &length);
        });
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        if (length > 0) {
            if (length > INT_MAX / 2 - data->size())
                return SANE_STATUS_NO_MEM;
            data->append(chunk.constData(), length);
            job.noteData();
            pause = kFirstPause;
            continue;
        }
        std::unique_lock<std::mutex> lock(job.mutex);
        job.changed.wait_for(lock, pause, [&job] { return job.stop; });
        pause = qMin(pause * 2, kLongestPause);
    }
}

void SaneScan::watch(const std::shared_ptr<Job> &job)
{
    Job &j = *job;
    std::unique_lock<std::mutex> lock(j.mutex);
    for (;;) {
        // A reader given up on by stopFeeding needs no watching.
        if (j.readerDone || j.abandoned)
            return;
        if (!j.callSince) {
            j.changed.wait(lock);
            continue;
        }
        if (Clock::now() >= j.callDeadline)
            break;
        j.changed.wait_until(lock, j.callDeadline);
    }
    // The device has not answered for the whole time-out.
    j.abandoned = true;
    const bool running = j.end == End::Running;
    if (running) {
        j.end = End::Silent;
        j.status = SANE_STATUS_IO_ERROR;
    }
    const int pages = j.pagesRead;
    // The reader's code must stay in memory for as long as it may return.
    LibraryPin::request();
    j.wake();
    lock.unlock();
    if (running)
        j.tell(End::Silent, SANE_STATUS_IO_ERROR, pages, true);
}

bool SaneScan::hasPage() const
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    return !m_job->pages.empty();
}

QImage SaneScan::firstPage() const
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    return m_job->pages.empty() ? QImage() : m_job->pages.front();
}

void SaneScan::dropFirst()
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    if (!m_job->pages.empty())
        m_job->pages.pop_front();
    else if (m_job->end == End::Fault || m_job->end == End::Silent)
        m_job->end = End::Done;
    m_job->wake();
}

void SaneScan::stopFeeding()
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    if (m_job->end != End::Running)
        return;
    m_job->stop = true;
    m_job->end = End::Cancelled;
    if (m_job->callSince) {
        m_job->abandoned = true;
        // The reader's code must stay in memory for as long as it may return.
        LibraryPin::request();
    }
    m_job->wake();
}

void SaneScan::waitForPageOrEnd()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    std::unique_lock<std::mutex> lock(m_job->mutex);
    m_job->waiter = dispatcher;
    while (m_job->pages.empty() && m_job->end == End::Running) {
        if (!dispatcher) {
            m_job->changed.wait(lock);
            continue;
        }
        lock.unlock();
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        lock.lock();
    }
    m_job->waiter = nullptr;
}

int SaneScan::pending() const
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    if (m_job->end == End::Running)
        return -1;
    const bool failed = m_job->end == End::Fault || m_job->end == End::Silent;
    return int(m_job->pages.size()) + (failed ? 1 : 0);
}

SaneScan::End SaneScan::end() const
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    return m_job->end;
}

SANE_Status SaneScan::status() const
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    return m_job->status;
}

bool SaneScan::abandoned() const
{
    std::lock_guard<std::mutex> lock(m_job->mutex);
    return m_job->abandoned;
}
