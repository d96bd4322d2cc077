/*
 * Keeps, for each source's product name, the name of the last page handed out, as tab-separated
 * lines in a file in the program folder. Each call reads the file afresh, and setLastPage rewrites
 * the whole file.
 */
#include "TrayState.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

// One "product name<TAB>file name" line per source.
QStringList readLines(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as no lines. lastPage then returns an empty name, and
    // setLastPage starts a new file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TrayState::TrayState(const QString &programDir) : m_path(QDir(programDir).filePath(fileName())) {}

QString TrayState::lastPage(const QString &productName) const
{
    // The tab in the prefix stops "A" from matching the line of "AB".
    const QString prefix = productName + QLatin1Char('\t');
    for (const QString &line : readLines(m_path)) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

bool TrayState::setLastPage(const QString &productName, const QString &pageName)
{
    const QString prefix = productName + QLatin1Char('\t');
    QStringList lines = readLines(m_path);
    // Every line for this product is dropped and one is appended, so its line moves to the end.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&prefix](const QString &line) { return line.startsWith(prefix); }),
                lines.end());
    lines.append(prefix + pageName);
    // QSaveFile writes a temporary file and replaces the old one only on commit, so a failed write
    // leaves the old file in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return file.commit();
}
