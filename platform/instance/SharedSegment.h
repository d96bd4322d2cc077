#pragma once

#include <QSharedMemory>
#include <QString>

#include <memory>

// A QSharedMemory segment that lives exactly as long as the process that
// created it. A System V segment outlives a killed process; here the creator
// also holds a lock file, so a segment whose creator has died counts as
// absent and is cleared by the next create(). Keys take the IPC namespace
// (SHEET_IPC_NAMESPACE), so tests running side by side do not meet, and the
// key file lies in the per-user runtime folder, out of other users' reach.
class SharedSegment
{
public:
    explicit SharedSegment(const QString &key = QString());
    ~SharedSegment();
    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;

    void setKey(const QString &key);
    QString key() const { return m_key; }
    // The file whose ftok() key names the segment.
    QString nativeKey() const { return m_memory->nativeKey(); }

    // False with error() AlreadyExists while a live process holds the
    // instance lock; any other failure has another error().
    bool create(int size, QSharedMemory::AccessMode mode = QSharedMemory::ReadWrite);
    bool isAttached() const;
    bool detach();

    int size() const;
    void *data();
    QSharedMemory::SharedMemoryError error() const;
    QString errorString() const;

private:
    static QString keyFilePath(const QString &key);
    // A fresh QSharedMemory on the key's file.
    void renewMemory();
    bool takeLock();
    void releaseLock();

    QString m_key;
    std::unique_ptr<QSharedMemory> m_memory;
    int m_lockFd = -1;
    QSharedMemory::SharedMemoryError m_lockError = QSharedMemory::NoError;
    QString m_lockErrorText;
};
