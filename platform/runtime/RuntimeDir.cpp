/*
 * Finds and creates the per-user folder for runtime entries such as pipe sockets and key files.
 * The base is XDG_RUNTIME_DIR, for root a root-only folder, else the temporary folder. The user
 * folder in it is made with mode 0700 and, new or existing, must pass checkDir() before path()
 * hands it out. Entry names are hashed, so any name gives a name of fixed length.
 */
#include "RuntimeDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first `length` hex digits of SHA-256; 16 digits keep 64 bits.
QString hashed(const QString &text, int length)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(length));
}

// A folder only root can change: then no other user can plant our folder
// in it before we create it.
bool rootOnly(const char *path)
{
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0
        && ::access(path, W_OK | X_OK) == 0;
}

QString baseDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && QDir(xdg).exists())
        return xdg;
    if (::geteuid() == 0 && rootOnly(RuntimeDir::kRootBase))
        return QString::fromLatin1(RuntimeDir::kRootBase);
    return QDir::tempPath();
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool checkDir(const QByteArray &native, const QString &shown, QString *error)
{
    struct stat st;
    // lstat does not follow links, so a symlink planted at the folder's name fails the directory
    // test.
    if (::lstat(native.constData(), &st) != 0)
        return setError(error, shown + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return setError(error, shown + " is not a directory");
    if (st.st_uid != ::geteuid())
        return setError(error, shown + " belongs to another user");
    // 07777 includes the setuid, setgid and sticky bits, so the mode must be exactly 0700.
    if ((st.st_mode & 07777) != 0700)
        return setError(error, shown + " does not have mode 0700");
    return true;
}

} // namespace

QString RuntimeDir::ipcNamespace()
{
    return qEnvironmentVariable("SHEET_IPC_NAMESPACE");
}

QString RuntimeDir::scopedKey(const QString &key)
{
    const QString ns = ipcNamespace();
    return ns.isEmpty() ? key : ns + QLatin1Char(':') + key;
}

QString RuntimeDir::path(QString *error)
{
    // For euid 1000 this is "sheet-1000"; with a namespace it is "sheet-1000-" plus 16 hex digits.
    QString name = QStringLiteral("sheet-%1").arg(::geteuid());
    const QString ns = ipcNamespace();
    if (!ns.isEmpty())
        name += QLatin1Char('-') + hashed(ns, 16);
    const QString dir = baseDir() + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(dir);

    // An existing folder is accepted here and judged by checkDir() below just like a new one.
    if (::mkdir(native.constData(), 0700) == 0) {
        // mkdir applies the umask; make the mode exact.
        if (::chmod(native.constData(), 0700) != 0) {
            setError(error, dir + ": " + QString::fromLocal8Bit(std::strerror(errno)));
            return QString();
        }
    } else if (errno != EEXIST) {
        setError(error, dir + ": " + QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (!checkDir(native, dir, error))
        return QString();
    return dir;
}

QString RuntimeDir::entryPath(const QString &name, const QString &suffix, QString *error)
{
    const QString dir = path(error);
    if (dir.isEmpty())
        return QString();
    // 32 hex digits plus the suffix, such as ".pipe", whatever the length or characters of the
    // name.
    return dir + QLatin1Char('/') + hashed(name, 32) + suffix;
}
