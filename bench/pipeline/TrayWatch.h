#pragma once

#include <QString>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

// The moments the folder feeder hands out its pages. The feeder writes its
// tray state (twain_sources.state) once for every page that leaves the
// tray, the first time as a new file and then by renaming a new copy into
// place; an inotify watch on the program folder times each as it happens,
// in milliseconds since the epoch like the server's log.
class TrayWatch
{
public:
    explicit TrayWatch(const QString &programFolder);
    ~TrayWatch();
    TrayWatch(const TrayWatch &) = delete;
    TrayWatch &operator=(const TrayWatch &) = delete;

    bool isWatching() const { return m_fd >= 0; }
    QVector<qint64> transfers() const;

private:
    void run();

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QVector<qint64> m_transfers;
    std::thread m_thread;
};
