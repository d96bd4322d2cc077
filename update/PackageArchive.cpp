/*
 * Unpacks a zip package in two passes over the same archive. readEntries() walks every entry first
 * and writes nothing while it checks the name, link flag, target path and declared size, the
 * running total against the ratio cap, and the free space. extract() then walks again, creating
 * folders through makeFolders() and files through writeFile(). Every path created goes into one
 * list, and on any failure removeCreated() deletes that list in reverse, leaving nothing behind.
 */
#include "PackageArchive.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtDebug>

namespace {

constexpr qint64 kChunkSize = 64 * 1024;

const QFileDevice::Permissions kPlainMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions kExecutableMode = kPlainMode | QFileDevice::ExeOwner | QFileDevice::ExeUser
    | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// One checked archive entry: target is its cleaned absolute path under the root, and size is the
// uncompressed size it declares.
struct Entry
{
    QString name;
    QString target;
    bool folder = false;
    bool executable = false;
    qint64 size = 0;
};

void refuse(const QString &reason)
{
    qWarning().noquote() << "[PackageArchive::extract]:" << reason;
}

// Reads and checks every entry of the archive without writing anything.
bool readEntries(QuaZip &zip, const QString &root, qint64 packageSize, QList<Entry> *entries)
{
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Checked before appending, so exactly kMaxEntries entries pass and the next one is
        // refused.
        if (entries->size() >= PackageArchive::kMaxEntries) {
            refuse(QStringLiteral("more than %1 entries").arg(PackageArchive::kMaxEntries));
            return false;
        }
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            refuse(QStringLiteral("unreadable entry"));
            return false;
        }
        Entry entry;
        entry.name = info.name;
        entry.target = QDir::cleanPath(root + info.name);
        // The target is tested after cleaning, and root ends with '/'. An entry named '.'
        // therefore cleans to the root without its slash and fails the prefix test.
        if (!PackageArchive::isSafeEntryName(info.name) || info.isSymbolicLink() || !entry.target.startsWith(root)) {
            refuse(QStringLiteral("refused entry ") + info.name);
            return false;
        }
        entry.folder = info.name.endsWith(QLatin1Char('/'));
        const QFileDevice::Permissions mode = info.getPermissions();
        entry.executable = mode & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        // Compared as unsigned before the cast, so a declared size beyond the signed range cannot
        // turn negative and lower the running total. Each entry is at most kMaxUnpackedSize and
        // the total is checked after each addition, so the sum cannot overflow.
        if (info.uncompressedSize > quint64(PackageArchive::kMaxUnpackedSize)) {
            refuse(QStringLiteral("entry %1 declares %2 bytes").arg(info.name).arg(info.uncompressedSize));
            return false;
        }
        entry.size = qint64(info.uncompressedSize);
        total += entry.size;
        if (total > PackageArchive::maxUnpackedSize(packageSize)) {
            refuse(QStringLiteral("a package of %1 bytes declares more than %2 unpacked bytes")
                       .arg(packageSize)
                       .arg(PackageArchive::maxUnpackedSize(packageSize)));
            return false;
        }
        entries->append(entry);
    }
    if (zip.getZipError() != UNZ_OK) {
        refuse(QStringLiteral("unreadable archive, error %1").arg(zip.getZipError()));
        return false;
    }
    // The target may not exist yet: its nearest existing folder tells the file system.
    QDir existing(root);
    // Climbs until an existing folder or the top is reached; the loop has no body.
    while (!existing.exists() && existing.cdUp()) {
    }
    const qint64 available = QStorageInfo(existing).bytesAvailable();
    if (total > available) {
        refuse(QStringLiteral("%1 bytes to unpack, %2 bytes free").arg(total).arg(available));
        return false;
    }
    // An archive without entries is refused too.
    return !entries->isEmpty();
}

// Creates the folders from `root` down to `path` that are missing, each 0755.
bool makeFolders(const QString &root, const QString &path, QStringList *created)
{
    // Root '/t/' and path '/t/a/b' give the parts 'a' and 'b'. A top-level file's folder is '/t'
    // without the slash, so mid() yields nothing and no folder is made.
    const QStringList parts = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = root;
    for (const QString &part : parts) {
        current += part;
        const QFileInfo info(current);
        if (!info.exists()) {
            if (!QDir().mkdir(current) || !QFile::setPermissions(current, kExecutableMode))
                return false;
            created->append(current);
        } else if (!info.isDir() || info.isSymLink()) {
            return false;
        }
        current += QLatin1Char('/');
    }
    return true;
}

// Copies the archive's current entry into a new file, no more than it declared.
bool writeFile(QuaZip &zip, const Entry &entry, QStringList *created)
{
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("cannot read entry ") + entry.name);
        return false;
    }
    QFile out(entry.target);
    // NewOnly fails on any existing file, so a name repeated in the archive, or already present in
    // the target, is refused and not overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        refuse(QStringLiteral("cannot create ") + entry.target);
        return false;
    }
    created->append(entry.target);
    if (!out.setPermissions(entry.executable ? kExecutableMode : kPlainMode)) {
        refuse(QStringLiteral("cannot set the mode of ") + entry.target);
        return false;
    }
    qint64 written = 0;
    for (;;) {
        const QByteArray chunk = in.read(kChunkSize);
        if (chunk.isEmpty())
            break;
        written += chunk.size();
        // Counted before writing. With 100000 bytes declared, a second 65536-byte chunk brings the
        // count to 131072 and is refused unwritten.
        if (written > entry.size) {
            refuse(QStringLiteral("entry %1 holds more than its declared %2 bytes").arg(entry.name).arg(entry.size));
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            refuse(QStringLiteral("cannot write ") + entry.target);
            return false;
        }
    }
    in.close();
    // Closing the entry lets the zip library report a read or checksum error. A short entry shows
    // as written below its declared size.
    if (in.getZipError() != UNZ_OK || written != entry.size) {
        refuse(QStringLiteral("entry %1 is damaged: %2 of %3 bytes, error %4")
                   .arg(entry.name)
                   .arg(written)
                   .arg(entry.size)
                   .arg(in.getZipError()));
        return false;
    }
    if (!out.flush()) {
        refuse(QStringLiteral("cannot write ") + entry.target);
        return false;
    }
    return true;
}

void removeCreated(const QStringList &created)
{
    // Reverse order removes files before the folders holding them, and inner folders before outer
    // ones. A path QFile::remove cannot delete is tried as a folder.
    for (auto it = created.crbegin(); it != created.crend(); ++it) {
        if (!QFile::remove(*it))
            QDir().rmdir(*it);
    }
}

} // namespace

bool PackageArchive::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return false;
    // Archives made on Windows may separate with backslashes.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // 'a/../b' and 'a\..\b' both yield a '..' part and are refused, while 'a..b' is a single part
    // and passes.
    const QStringList parts = name.split(separators);
    return !parts.contains(QStringLiteral(".."));
}

qint64 PackageArchive::maxUnpackedSize(qint64 packageSize)
{
    if (packageSize <= 0)
        return 0;
    // Clamps before multiplying. kMaxUnpackedSize / kMaxRatio is 107374182, so a package of that
    // size or more gets 2 GiB, while a 10 MB package gets 200 MB; the product never grows large
    // enough to overflow.
    return packageSize >= kMaxUnpackedSize / kMaxRatio ? kMaxUnpackedSize : packageSize * kMaxRatio;
}

QStringList PackageArchive::extract(const QString &zipPath, const QString &dir)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) {
        refuse(QStringLiteral("cannot open %1, error %2").arg(zipPath).arg(zip.getZipError()));
        return {};
    }
    const QString root = QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/');
    QList<Entry> entries;
    if (!readEntries(zip, root, QFileInfo(zipPath).size(), &entries))
        return {};

    QStringList created;
    if (!QFileInfo(root).isDir()) {
        if (!QDir().mkpath(root)) {
            refuse(QStringLiteral("cannot create ") + root);
            return {};
        }
        created << root;
    }
    QStringList unpacked;
    int index = 0;
    // The second walk visits the entries in the same order as readEntries(), pairing each with its
    // checked record by index.
    for (bool more = zip.goToFirstFile(); more && index < entries.size(); more = zip.goToNextFile(), ++index) {
        const Entry &entry = entries.at(index);
        const QString folder = entry.folder ? entry.target : QFileInfo(entry.target).path();
        if (!makeFolders(root, folder, &created)) {
            refuse(QStringLiteral("cannot create the folder ") + folder);
            removeCreated(created);
            return {};
        }
        if (!entry.folder && !writeFile(zip, entry, &created)) {
            removeCreated(created);
            return {};
        }
        unpacked << entry.target;
    }
    // A walk that ends before the checked list does means the file no longer matches what was
    // checked.
    if (index != entries.size()) {
        refuse(QStringLiteral("the archive changed while it was unpacked"));
        removeCreated(created);
        return {};
    }
    return unpacked;
}
