#pragma once

#include <QFile>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

// System V segments planted on the keys a single-instance segment may need,
// as another local process could plant them: on the ftok() key of a key file
// (the file made first when missing) and on the keys of the inodes that
// follow it, which files made next in the same folder are likely to get.
// Each segment is kept attached, so nobody can clear it while it stands, and
// is given to `owner` when that is another user (root only). Segments are
// machine-wide and ftok() keeps 16 bits of the inode, so a test running
// alongside may already hold the key file's key (one that plants on
// following inodes holds many): the file is then set aside, kept so that its
// inode is not reused, and made anew.
class PlantedSegments
{
public:
    explicit PlantedSegments(const QString &keyFile, uid_t owner = ::geteuid())
        : m_keyFile(keyFile)
        , m_owner(owner)
    {
        constexpr int kAttempts = 256;
        for (int attempt = 0; attempt < kAttempts && m_planted.isEmpty(); ++attempt) {
            if (!makeKeyFile())
                return;
            if (plant(::ftok(QFile::encodeName(m_keyFile).constData(), 'Q')))
                continue;
            if (errno != EEXIST)
                return;
            const QString aside = m_keyFile + QStringLiteral(".planted%1").arg(attempt);
            if (QFile::rename(m_keyFile, aside))
                m_setAside.append(aside);
        }
    }
    ~PlantedSegments()
    {
        for (const Segment &segment : qAsConst(m_planted)) {
            ::shmdt(segment.address);
            ::shmctl(segment.id, IPC_RMID, nullptr);
        }
        QFile::remove(m_keyFile);
        for (const QString &aside : qAsConst(m_setAside))
            QFile::remove(aside);
    }
    PlantedSegments(const PlantedSegments &) = delete;
    PlantedSegments &operator=(const PlantedSegments &) = delete;

    // Plants on the keys of the `count` inodes after the key file's; keys
    // someone already holds are left as they are, blocked all the same.
    void plantOnFollowingInodes(int count)
    {
        struct stat st;
        if (m_planted.isEmpty() || ::stat(QFile::encodeName(m_keyFile).constData(), &st) != 0)
            return;
        for (int i = 1; i <= count; ++i)
            plant(key_t((int('Q') << 24) | ((st.st_dev & 0xff) << 16) | ((st.st_ino + ino_t(i)) & 0xffff)));
    }

    // True once the key file's own key is planted.
    bool isPlanted() const { return !m_planted.isEmpty(); }
    int count() const { return m_planted.size(); }
    key_t keyFileKey() const { return m_planted.isEmpty() ? key_t(-1) : m_planted.first().key; }

private:
    struct Segment
    {
        key_t key;
        int id;
        void *address;
    };

    bool makeKeyFile() const
    {
        QFile file(m_keyFile);
        return file.open(QIODevice::WriteOnly)
            && (m_owner == ::geteuid() || ::chown(QFile::encodeName(m_keyFile).constData(), m_owner, m_owner) == 0);
    }

    bool plant(key_t key)
    {
        const int id = ::shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id < 0)
            return false;
        shmid_ds ds;
        if (m_owner != ::geteuid() && ::shmctl(id, IPC_STAT, &ds) == 0) {
            ds.shm_perm.uid = m_owner;
            ds.shm_perm.gid = m_owner;
            ::shmctl(id, IPC_SET, &ds);
        }
        void *address = ::shmat(id, nullptr, SHM_RDONLY);
        if (address == reinterpret_cast<void *>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        m_planted.append({key, id, address});
        return true;
    }

    QString m_keyFile;
    uid_t m_owner;
    QStringList m_setAside;
    QList<Segment> m_planted;
};
