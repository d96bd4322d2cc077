#include "SaneScan.h"

#include "LibraryPin.h"
#include "SanePageBuilder.h"

#include <QAbstractEventDispatcher>

namespace {

// Pages read ahead of the application: enough to keep a feeder going, few
// enough to bound the memory of large colour pages.
constexpr size_t kReadAhead = 4;
constexpr int kReadChunk = 64 * 1024;

using Clock = std::chrono::steady_clock;

} // namespace

// What the reader shares with the application's side and the watchdog. A
// reader left behind keeps it alive after the SaneScan is gone.
struct SaneScan::Job
{
    Job(SANE_Handle h, int limit, std::chrono::milliseconds t, Notify n)
        : handle(h), pageLimit(limit), timeout(t), notify(std::move(n))
    {
    }

    // With `mutex` held.
    void wake()
    {
        changed.notify_all();
        if (waiter)
            waiter->wakeUp();
    }

    // A call into the device, watched by the watchdog; CANCELLED when the
    // reader was left behind while it lasted.
    template <typename Call>
    SANE_Status device(Call call)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            callSince = Clock::now();
            changed.notify_all();
        }
        const SANE_Status result = call();
        std::lock_guard<std::mutex> lock(mutex);
        callSince.reset();
        changed.notify_all();
        return abandoned ? SANE_STATUS_CANCELLED : result;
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
    QAbstractEventDispatcher *waiter = nullptr;
    std::mutex telling;
};

SaneScan::SaneScan(SANE_Handle handle, int pageLimit, std::chrono::milliseconds timeout, Notify notify)
    : m_job(std::make_shared<Job>(handle, pageLimit, timeout, std::move(notify)))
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
        status = readPage(j, &page);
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
    if (leftBehind)
        sane_cancel(j.handle);
    else
        j.device([&j] {
            sane_cancel(j.handle);
            return SANE_STATUS_GOOD;
        });
    {
        std::lock_guard<std::mutex> lock(j.mutex);
        j.readerDone = true;
        leftBehind = j.abandoned;
        j.wake();
    }
    // Back from a device that had been given up on: nobody else holds the
    // handle any more.
    if (leftBehind)
        sane_close(j.handle);
}

SANE_Status SaneScan::readPage(Job &job, QImage *page)
{
    SanePageBuilder builder;
    for (;;) {
        SANE_Status status = job.device([&job] { return sane_start(job.handle); });
        if (status != SANE_STATUS_GOOD)
            return status;
        SANE_Parameters parameters;
        status = job.device([&job, &parameters] { return sane_get_parameters(job.handle, &parameters); });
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
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            if (job.stop)
                return SANE_STATUS_CANCELLED;
        }
        SANE_Int length = 0;
        const SANE_Status status = job.device([&job, &chunk, &length] {
            return sane_read(job.handle, reinterpret_cast<SANE_Byte *>(chunk.data()), kReadChunk, &length);
        });
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        if (length > INT_MAX / 2 - data->size())
            return SANE_STATUS_NO_MEM;
        data->append(chunk.constData(), length);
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
        } else if (Clock::now() < *j.callSince + j.timeout) {
            j.changed.wait_until(lock, *j.callSince + j.timeout);
        } else {
            break;
        }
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
