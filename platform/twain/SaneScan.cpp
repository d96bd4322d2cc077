#include "SaneScan.h"

#include "SanePageBuilder.h"

#include <QAbstractEventDispatcher>

namespace {

// Pages read ahead of the application: enough to keep a feeder going, few
// enough to bound the memory of large colour pages.
constexpr size_t kReadAhead = 4;
constexpr int kReadChunk = 64 * 1024;

} // namespace

SaneScan::SaneScan(SANE_Handle handle, int pageLimit, Notify notify)
    : m_handle(handle), m_pageLimit(pageLimit), m_notify(std::move(notify))
{
    m_thread = std::thread([this] { run(); });
}

SaneScan::~SaneScan()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

void SaneScan::run()
{
    int pages = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    while (m_pageLimit < 0 || pages < m_pageLimit) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_pages.size() < kReadAhead; });
            if (m_stop)
                break;
        }
        QImage page;
        status = readPage(&page);
        if (status != SANE_STATUS_GOOD)
            break;
        ++pages;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pages.push_back(page);
            changed();
        }
        if (pages == 1)
            m_notify(End::Running, SANE_STATUS_GOOD, pages);
    }
    sane_cancel(m_handle);

    End end = End::Done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || status == SANE_STATUS_CANCELLED)
            end = End::Cancelled;
        else if (status == SANE_STATUS_NO_DOCS)
            end = pages == 0 ? End::NoPaper : End::Done;
        else if (status != SANE_STATUS_GOOD)
            end = End::Fault;
        m_end = end;
        m_status = status;
        changed();
    }
    m_notify(end, status, pages);
}

SANE_Status SaneScan::readPage(QImage *page)
{
    SanePageBuilder builder;
    for (;;) {
        SANE_Status status = sane_start(m_handle);
        if (status != SANE_STATUS_GOOD)
            return status;
        SANE_Parameters parameters;
        status = sane_get_parameters(m_handle, &parameters);
        if (status != SANE_STATUS_GOOD)
            return status;
        QByteArray data;
        status = readFrame(parameters, &data);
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

SANE_Status SaneScan::readFrame(const SANE_Parameters &parameters, QByteArray *data)
{
    if (parameters.lines > 0)
        data->reserve(int(qMin<qint64>(qint64(parameters.bytes_per_line) * parameters.lines, INT_MAX / 2)));
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return SANE_STATUS_CANCELLED;
        }
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(m_handle, reinterpret_cast<SANE_Byte *>(chunk.data()), kReadChunk, &length);
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        if (length > INT_MAX / 2 - data->size())
            return SANE_STATUS_NO_MEM;
        data->append(chunk.constData(), length);
    }
}

void SaneScan::changed()
{
    m_changed.notify_all();
    if (m_waiter)
        m_waiter->wakeUp();
}

bool SaneScan::hasPage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_pages.empty();
}

QImage SaneScan::firstPage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pages.empty() ? QImage() : m_pages.front();
}

void SaneScan::dropFirst()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pages.empty())
        m_pages.pop_front();
    else if (m_end == End::Fault)
        m_end = End::Done;
    changed();
}

void SaneScan::waitForPageOrEnd()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiter = dispatcher;
    while (m_pages.empty() && m_end == End::Running) {
        if (!dispatcher) {
            m_changed.wait(lock);
            continue;
        }
        lock.unlock();
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        lock.lock();
    }
    m_waiter = nullptr;
}

int SaneScan::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_end == End::Running)
        return -1;
    return int(m_pages.size()) + (m_end == End::Fault ? 1 : 0);
}

SaneScan::End SaneScan::end() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_end;
}

SANE_Status SaneScan::status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}
