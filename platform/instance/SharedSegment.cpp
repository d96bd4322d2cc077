#include "SharedSegment.h"

#include "RuntimeDir.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A key file whose key is taken by a segment we cannot clear is set aside
// and made anew, each time on another inode, so on another key. No one can
// hold more segments than the system allows (4096 by default), so this many
// fresh keys get past any set planted on guessed keys.
constexpr int kFreshKeys = 4096;

} // namespace

SharedSegment::SharedSegment(const QString &key)
    : m_key(key)
{
    renewMemory();
}

SharedSegment::~SharedSegment()
{
    m_memory->detach();
    releaseLock();
}

void SharedSegment::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_memory->detach();
    releaseLock();
    m_key = key;
    renewMemory();
}

void SharedSegment::renewMemory()
{
    m_memory = std::make_unique<QSharedMemory>();
    m_memory->setNativeKey(m_key.isEmpty() ? QString() : keyFilePath(m_key));
}

// System V keys come from ftok() on a file. Qt's own key file would lie in the
// shared temporary folder, where any user can make it first; ours lies in the
// private runtime folder. Empty when that folder is unusable: create() then
// fails on the lock.
QString SharedSegment::keyFilePath(const QString &key)
{
    return RuntimeDir::entryPath(RuntimeDir::scopedKey(key), QStringLiteral(".shm.key"));
}

bool SharedSegment::create(int size, QSharedMemory::AccessMode mode)
{
    m_lockError = QSharedMemory::NoError;
    m_lockErrorText.clear();
    if (m_memory->isAttached()) {
        m_lockError = QSharedMemory::AlreadyExists;
        m_lockErrorText = QStringLiteral("SharedSegment::create: already attached");
        return false;
    }
    if (!takeLock())
        return false;
    // With the lock ours, no instance of ours holds a segment on the key. One
    // that is there was left by a dead process of ours, or belongs to someone
    // else: ftok() keeps only 16 bits of the key file's inode, so any segment
    // can sit on it. Attaching and detaching destroys a dead one of ours (the
    // last detach of a System V segment does) and removes the key file.
    // Another one stays: its key file is set aside, which keeps that inode
    // from being handed out again, and a new file gives a new key.
    QStringList setAside;
    bool created = false;
    for (int attempt = 0; attempt < kFreshKeys && !created; ++attempt) {
        // A failed create leaves an error on Qt's internal lock that fails
        // every later call of that object.
        if (attempt > 0)
            renewMemory();
        if (m_memory->attach())
            m_memory->detach();
        created = m_memory->create(size, mode);
        if (created || m_memory->error() != QSharedMemory::AlreadyExists)
            break;
        const QString aside = nativeKey() + QStringLiteral(".taken%1").arg(attempt);
        if (!QFile::rename(nativeKey(), aside))
            break;
        setAside.append(aside);
    }
    for (const QString &file : qAsConst(setAside))
        QFile::remove(file);
    if (created)
        return true;
    // With the lock ours this is never a second instance: segments that are
    // not ours sit on every key tried.
    if (m_memory->error() == QSharedMemory::AlreadyExists) {
        m_lockError = QSharedMemory::KeyError;
        m_lockErrorText = QStringLiteral("SharedSegment::create: the key is held by a segment that is not ours (")
            + m_memory->errorString() + QLatin1Char(')');
    }
    releaseLock();
    return false;
}

bool SharedSegment::isAttached() const
{
    return m_memory->isAttached();
}

bool SharedSegment::detach()
{
    const bool detached = m_memory->detach();
    releaseLock();
    return detached;
}

int SharedSegment::size() const
{
    return m_memory->size();
}

void *SharedSegment::data()
{
    return m_memory->data();
}

QSharedMemory::SharedMemoryError SharedSegment::error() const
{
    return m_lockError != QSharedMemory::NoError ? m_lockError : m_memory->error();
}

QString SharedSegment::errorString() const
{
    return m_lockError != QSharedMemory::NoError ? m_lockErrorText : m_memory->errorString();
}

bool SharedSegment::takeLock()
{
    QString dirError;
    const QString lockPath = RuntimeDir::entryPath(RuntimeDir::scopedKey(m_key), QStringLiteral(".shm.lock"), &dirError);
    if (lockPath.isEmpty()) {
        m_lockError = QSharedMemory::PermissionDenied;
        m_lockErrorText = QStringLiteral("SharedSegment::create: ") + dirError;
        return false;
    }
    // Close-on-exec: programs we start must not inherit our claim.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_lockError = QSharedMemory::PermissionDenied;
        m_lockErrorText = QStringLiteral("SharedSegment::create: cannot open ") + lockPath;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        m_lockError = QSharedMemory::AlreadyExists;
        m_lockErrorText = QStringLiteral("SharedSegment::create: already exists");
        return false;
    }
    m_lockFd = fd;
    return true;
}

void SharedSegment::releaseLock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}
