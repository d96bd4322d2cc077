#pragma once

#include <QSharedMemory>
#include <QString>

// A QSharedMemory segment that lives exactly as long as the process that
// created it. A System V segment outlives a killed process; here the creator
// also holds a lock file, so a segment whose creator has died counts as
// absent and is cleared by the next create(). Keys take the IPC namespace
// (SHEET_IPC_NAMESPACE), so tests running side by side do not meet.
class SharedSegment
{
public:
    explicit SharedSegment(const QString &key = QString());
    ~SharedSegment();
    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;

    void setKey(const QString &key);
    QString key() const { return m_key; }

    // False with error() AlreadyExists while a live process holds the key.
    bool create(int size, QSharedMemory::AccessMode mode = QSharedMemory::ReadWrite);
    bool isAttached() const;
    bool detach();

    int size() const;
    void *data();
    QSharedMemory::SharedMemoryError error() const;
    QString errorString() const;

private:
    bool takeLock();
    void releaseLock();

    QString m_key;
    QSharedMemory m_memory;
    int m_lockFd = -1;
    QSharedMemory::SharedMemoryError m_lockError = QSharedMemory::NoError;
    QString m_lockErrorText;
};
