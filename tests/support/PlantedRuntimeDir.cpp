/*
 * Puts a folder of a wrong mode, a symbolic link, a plain file or a folder of another owner at the
 * runtime directory path, and removes it in the destructor.
 */
#include "PlantedRuntimeDir.h"

#include "RuntimeDir.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The owner of a folder planted by someone else (nobody).
constexpr uid_t kOtherUid = 65534;
}

PlantedRuntimeDir::PlantedRuntimeDir(Kind kind)
    : m_path(RuntimeDir::path())
{
    // An empty path, a path that cannot be cleared, or another owner without root leaves isValid()
    // false.
    if (m_path.isEmpty() || !QDir(m_path).removeRecursively() || !canPlant(kind))
        return;
    const QByteArray native = QFile::encodeName(m_path);
    switch (kind) {
    case WrongMode:
        // chmod sets 0755 exactly, as mkdir's mode is reduced by the umask.
        m_planted = ::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), 0755) == 0;
        break;
    case SymbolicLink:
        m_planted = m_elsewhere.isValid()
            && ::symlink(QFile::encodeName(m_elsewhere.path()).constData(), native.constData()) == 0;
        break;
    case PlainFile:
        m_planted = QFile(m_path).open(QIODevice::WriteOnly);
        break;
    case OtherOwner:
        m_planted = ::mkdir(native.constData(), 0700) == 0 && ::chown(native.constData(), kOtherUid, kOtherUid) == 0;
        break;
    }
}

PlantedRuntimeDir::~PlantedRuntimeDir()
{
    if (m_path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(m_path);
    // unlink removes a file or the link itself, not its target; rmdir then takes an empty folder.
    if (::unlink(native.constData()) != 0)
        ::rmdir(native.constData());
}

bool PlantedRuntimeDir::canPlant(Kind kind)
{
    return kind != OtherOwner || ::geteuid() == 0;
}
