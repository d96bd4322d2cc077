#include "PackageArchive.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QRegularExpression>
#include <QtDebug>

namespace {
// Checks every entry of the archive against `dir` without writing anything.
bool checkEntries(const QString &zipPath, const QString &dir)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) {
        qWarning() << "[PackageArchive::extract]: cannot open" << zipPath << zip.getZipError();
        return false;
    }
    const QString root = QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/');
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            qWarning() << "[PackageArchive::extract]: unreadable entry in" << zipPath;
            return false;
        }
        const QString target = QDir::cleanPath(root + info.name);
        if (!PackageArchive::isSafeEntryName(info.name) || info.isSymbolicLink() || !target.startsWith(root)) {
            qWarning() << "[PackageArchive::extract]: refused entry" << info.name;
            return false;
        }
    }
    return zip.getZipError() == UNZ_OK;
}
}

bool PackageArchive::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return false;
    // Archives made on Windows may separate with backslashes.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    return !parts.contains(QStringLiteral(".."));
}

QStringList PackageArchive::extract(const QString &zipPath, const QString &dir)
{
    if (!checkEntries(zipPath, dir))
        return {};
    return JlCompress::extractDir(zipPath, dir);
}
