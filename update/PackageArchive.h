#pragma once

#include <QString>
#include <QStringList>

// Unpacks a downloaded package. Every entry is checked before anything is
// written, and one bad entry refuses the whole package: no absolute path, no
// ".." component, no link, nothing that would land outside the target folder.
// The package as a whole is refused when it declares more than kMaxEntries
// entries, or more unpacked bytes than maxUnpackedSize() allows for its size
// or than the target's file system has free. While unpacking, an entry that
// yields more or fewer bytes than it declared, or fails its checksum, ends the
// unpacking and removes what was written. Unpacked files get mode 0644 (0755
// when the archive marks them executable), folders 0755, whatever the archive
// says otherwise.
class PackageArchive
{
public:
    static constexpr int kMaxEntries = 10000;
    static constexpr qint64 kMaxUnpackedSize = qint64(2) << 30;
    static constexpr qint64 kMaxRatio = 20;

    // Whether an entry name stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString &name);

    // The most a package of `packageSize` bytes may unpack to: kMaxRatio times
    // its size, and never more than kMaxUnpackedSize.
    static qint64 maxUnpackedSize(qint64 packageSize);

    // Unpacks `zipPath` into `dir`, which should be a fresh, empty folder
    // (created when missing).
    // Returns the paths of the unpacked files and folders; empty when the
    // archive cannot be read, is refused or could not be written.
    static QStringList extract(const QString &zipPath, const QString &dir);
};
