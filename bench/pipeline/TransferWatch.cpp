/*
 * Timestamps each "transfer" line the feeder appends to its journal. The constructor sets up a
 * non-blocking inotify watch for creations and changes in the program folder. It then records the
 * journal's current size as the read offset and starts `run` on its own thread. `run` polls every
 * 100 ms so that it notices the destructor's stop flag. When a batch of events names the journal,
 * `run` passes the batch's time to `readNewLines`. `transfers` returns a copy under the mutex.
 */
#include "TransferWatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
const char kJournal[] = "twain_sources.journal";
}

TransferWatch::TransferWatch(const QString &programFolder)
    : m_journal(QDir(programFolder).filePath(QLatin1String(kJournal)))
{
    m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_fd < 0)
        return;
    if (inotify_add_watch(m_fd, QFile::encodeName(programFolder).constData(), IN_CREATE | IN_MODIFY) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // Only the transfers from now on count.
    m_read = QFileInfo(m_journal).size();
    // The offset is set before the thread starts, so the thread sees it.
    m_thread = std::thread(&TransferWatch::run, this);
}

TransferWatch::~TransferWatch()
{
    // `run` checks the flag within about 100 ms. The descriptor is closed only after the join, so
    // the thread never reads a closed descriptor.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

QVector<qint64> TransferWatch::transfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfers;
}

void TransferWatch::run()
{
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    pollfd wait{m_fd, POLLIN, 0};
    while (!m_stop) {
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        // The time is taken once per batch, so every line in a batch gets the same time.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        bool written = false;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            written = written || (event->len > 0 && std::strcmp(event->name, kJournal) == 0);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (written)
            readNewLines(now);
    }
}

// Writes that come close together may share one event: every new line is
// read, and a line still being written waits for its end.
void TransferWatch::readNewLines(qint64 now)
{
    QFile file(m_journal);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
        return;
    const QByteArray text = file.readAll();
    // `end` points one past the last newline, or is 0 if there is none, so a half-written line
    // stays for the next event. For example, "transfer a\ntrans" gives end 11, one transfer, and
    // the offset moves on by 11.
    const int end = text.lastIndexOf('\n') + 1;
    m_read += end;
    int transfers = 0;
    for (const QByteArray &line : text.left(end).split('\n'))
        transfers += line.startsWith("transfer ") ? 1 : 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Appends one copy of `now` per transfer; a count of 0 appends nothing.
    m_transfers.insert(m_transfers.size(), transfers, now);
}
