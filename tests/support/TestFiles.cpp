/*
 * Whole-file helpers for tests. write creates any missing parent folders and succeeds only when
 * every byte was written. read and readLines give empty results for an unreadable file, while
 * fixture ends the program instead. writeServerProgramFiles uses write to put two small
 * configuration files beside the running executable.
 */
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestFiles {

bool write(const QString &path, const QByteArray &data)
{
    // The result of mkpath is not checked; if the folder cannot be made, the open below fails and
    // write returns false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as failure, so a true result means the file holds exactly `data`.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool writeServerProgramFiles()
{
    const QDir program(QCoreApplication::applicationDirPath());
    return write(program.filePath(QStringLiteral("velmo.cfg")), "{}")
        && write(program.filePath(QStringLiteral("conf/conf.json")),
                 R"({"data":{"isSupportPngImg":"true","DPI":"150"}})");
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(SHEET_FIXTURE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return file.readAll();
}

QStringList readLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(read(path)).split(QLatin1Char('\n'));
    // split always returns at least one element, so last() is valid even for an empty file. For
    // example, "a\nb\n" splits into "a", "b", "" and the final empty element is dropped.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace TestFiles
