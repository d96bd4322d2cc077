#include "PageFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

namespace {
const QLatin1String kSuffix(".part");
// Qt maps a PNG quality q to the zlib level (100 - q) * 9 / 91: 80 gives 1.
const int kFastestLevelQuality = 80;
} // namespace

QString PageFile::temporaryPath(const QString &finalPath)
{
    return finalPath + kSuffix;
}

bool PageFile::commit(const QString &finalPath)
{
    const QString temporary = temporaryPath(finalPath);
    // rename(2) replaces atomically, where QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(finalPath).constData()) == 0)
        return true;
    QFile::remove(temporary);
    return false;
}

bool PageFile::writePng(const QImage &image, const QString &finalPath)
{
    if (image.isNull())
        return false;
    QImageWriter writer(temporaryPath(finalPath), QByteArrayLiteral("PNG"));
    writer.setQuality(kFastestLevelQuality);
    if (writer.write(image))
        return commit(finalPath);
    QFile::remove(temporaryPath(finalPath));
    return false;
}

int PageFile::removeLeftovers(const QString &folder)
{
    int removed = 0;
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}
