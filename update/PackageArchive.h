#pragma once

#include <QString>
#include <QStringList>

// Unpacks a downloaded package. Every entry is checked before anything is
// written, and one bad entry refuses the whole package: no absolute path, no
// ".." component, no link, nothing that would land outside the target folder.
class PackageArchive
{
public:
    // Whether an entry name stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString &name);

    // Unpacks `zipPath` into `dir`, which should be a fresh, empty folder.
    // Returns the paths of the unpacked files and folders; empty when the
    // archive cannot be read, holds an unsafe entry or could not be written.
    static QStringList extract(const QString &zipPath, const QString &dir);
};
