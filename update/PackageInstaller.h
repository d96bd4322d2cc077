#pragma once

#include <QString>
#include <QStringList>

// Turns a saved package into a running installer: the package must match its
// published MD5; it is unpacked into a fresh folder and its installer package
// is handed to the desktop.
class PackageInstaller
{
public:
    // Whether the MD5 of the file equals `expectedMd5` (hexadecimal, case
    // ignored). An empty expectation never matches.
    static bool verifyMd5(const QString &packagePath, const QString &expectedMd5);

    // The first regular file (not a link) whose name ends in ".msi"; empty when none.
    static QString findInstaller(const QStringList &paths);

    // Verifies `packagePath`, unpacks it into a new folder "velmo-XXXXXX" below
    // `workDir` and hands its installer over. False on any failure, and then
    // the new folder is gone again.
    static bool install(const QString &packagePath, const QString &expectedMd5, const QString &workDir);
};
