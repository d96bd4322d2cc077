/*
 * Sets exact owner-only modes (kFileMode, kFolderMode) on files and folders, whatever the umask,
 * and creates missing folders along the way.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PrivateFiles::restrictFile(const QString &path, bool create)
{
    const QByteArray file = QFile::encodeName(path);
    // Without create, a missing file fails to open and the result is false.
    const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), kFileMode);
    if (fd < 0)
        return false;
    struct stat st;
    // Only a regular file owned by the effective user passes. Anything else returns false without
    // a chmod.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 07777) != kFileMode)
        ok = ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return ok;
}

bool PrivateFiles::makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Parents are made first, recursively. The root's parent is itself, which ends the recursion.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !makeFolder(parent))
        return false;
    const QByteArray folder = QFile::encodeName(absolute);
    // EEXIST still succeeds when a directory has appeared there meanwhile.
    if (::mkdir(folder.constData(), kFolderMode) != 0)
        return errno == EEXIST && QFileInfo(absolute).isDir();
    // mkdir applies the umask; the mode is exact.
    return ::chmod(folder.constData(), kFolderMode) == 0;
}
