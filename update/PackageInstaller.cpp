/*
 * Checks a downloaded package against its expected MD5, unpacks it into a new temporary folder and
 * hands the first unpacked .msi file over. install runs these steps in that order and stops at the
 * first failure; the folder is removed again on failure and is kept only after a successful
 * hand-over.
 */
#include "PackageInstaller.h"

#include "InstallerHandOver.h"
#include "PackageArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

bool PackageInstaller::verifyMd5(const QString &packagePath, const QString &expectedMd5)
{
    if (expectedMd5.isEmpty())
        return false;
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    // The hash comes out as lowercase hex, so an uppercase expected value still matches.
    return QString::fromLatin1(hash.result().toHex()).compare(expectedMd5, Qt::CaseInsensitive) == 0;
}

QString PackageInstaller::findInstaller(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // The suffix test is case-sensitive, so "SETUP.MSI" is passed over; isFile follows links,
        // hence the separate link check.
        if (info.fileName().endsWith(QLatin1String(".msi")) && info.isFile() && !info.isSymLink())
            return path;
    }
    return {};
}

bool PackageInstaller::install(const QString &packagePath, const QString &expectedMd5, const QString &workDir)
{
    if (!verifyMd5(packagePath, expectedMd5)) {
        qWarning() << "[PackageInstaller::install]: the package does not match its MD5" << expectedMd5;
        return false;
    }
    // QTemporaryDir replaces XXXXXX with random characters, so each run gets its own folder; it is
    // removed on destruction until autoRemove is switched off.
    QTemporaryDir target(QDir(workDir).filePath(QStringLiteral("velmo-XXXXXX")));
    if (!target.isValid()) {
        qWarning() << "[PackageInstaller::install]: cannot create a folder below" << workDir;
        return false;
    }
    const QString installer = findInstaller(PackageArchive::extract(packagePath, target.path()));
    if (installer.isEmpty()) {
        qWarning() << "[PackageInstaller::install]: no installer package unpacked from" << packagePath;
        return false;
    }
    if (!InstallerHandOver::open(installer)) {
        qWarning() << "[PackageInstaller::install]: cannot hand over" << installer;
        return false;
    }
    // The installer runs on after the updater has ended.
    target.setAutoRemove(false);
    return true;
}
