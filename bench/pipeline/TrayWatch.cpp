/*
 * Records a time for each creation of the feeder's state file, or each rename onto it, in the
 * program folder. It is built like the journal watch: a non-blocking inotify descriptor is polled
 * every 100 ms on its own thread until the destructor sets the stop flag. Matching events in the
 * same read share one timestamp.
 */
#include "TrayWatch.h"

#include <QDateTime>
#include <QFile>

#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
const char kStateFile[] = "twain_sources.state";
}

TrayWatch::TrayWatch(const QString &programFolder)
{
    m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_fd < 0)
        return;
    // IN_CREATE catches the file's first write as a new file, and IN_MOVED_TO catches each copy
    // renamed into place.
    if (inotify_add_watch(m_fd, QFile::encodeName(programFolder).constData(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_thread = std::thread(&TrayWatch::run, this);
}

TrayWatch::~TrayWatch()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

QVector<qint64> TrayWatch::transfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfers;
}

void TrayWatch::run()
{
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    pollfd wait{m_fd, POLLIN, 0};
    while (!m_stop) {
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Events with no name, or for other files, are skipped.
            if (event->len > 0 && std::strcmp(event->name, kStateFile) == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_transfers.append(now);
            }
            // Each record is its header followed by `len` name bytes.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}
