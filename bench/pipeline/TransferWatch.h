#pragma once

#include <QString>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

// The moments the folder feeder hands out its pages. The feeder appends a
// "transfer ..." line to its journal (twain_sources.journal) for every page
// it hands over, as it hands it over; an inotify watch on the program folder
// times each line as it is written, in milliseconds since the epoch like the
// server's log. (The tray state is no clock for pages: with duplex on it is
// written once a sheet.)
class TransferWatch
{
public:
    explicit TransferWatch(const QString &programFolder);
    ~TransferWatch();
    TransferWatch(const TransferWatch &) = delete;
    TransferWatch &operator=(const TransferWatch &) = delete;

    bool isWatching() const { return m_fd >= 0; }
    QVector<qint64> transfers() const;

private:
    void run();
    void readNewLines(qint64 now);

    int m_fd = -1;
    QString m_journal;
    qint64 m_read = 0; // bytes of the journal taken so far: whole lines only
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QVector<qint64> m_transfers;
    std::thread m_thread;
};
