/*
 * Moves pages that will get no row into a sibling folder and keeps a note there of the names not
 * yet reported. keep writes the note before moving any page; untold reads it back, filtered to
 * files still present; told rewrites the note or deletes it. QSaveFile writes the note, so a
 * killed process leaves either the old or the new note whole.
 */
#include "UnstoredPages.h"

#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {
const QLatin1String kKeptSuffix("_unstored");
// In the kept folder: the names of the pages not yet told, one a line.
const QLatin1String kNote(".untold");

// The JPEG copy the recognition writes beside a page.
QString originalCopy(const QString &page)
{
    const QFileInfo info(page);
    // "dir/x.png" gives "dir/x_ori.jpg", since completeBaseName drops only the last suffix.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_ori.jpg"));
}

bool moveInto(const QDir &folder, const QString &path)
{
    const QString target = folder.filePath(QFileInfo(path).fileName());
    // A same-named file already in the kept folder is never overwritten. Such a page stays in the
    // scan folder and is left out of keep's result.
    return !QFile::exists(target) && QFile::rename(path, target);
}
} // namespace

UnstoredPages::UnstoredPages(const QString &scanFolder) : m_folder(keptFolder(scanFolder)) {}

QString UnstoredPages::keptFolder(const QString &scanFolder)
{
    return QDir::cleanPath(scanFolder) + kKeptSuffix;
}

QString UnstoredPages::notePath() const
{
    return QDir(m_folder).filePath(kNote);
}

QStringList UnstoredPages::keep(const QStringList &pages) const
{
    if (pages.isEmpty() || !PrivateFiles::makeFolder(m_folder))
        return {};
    // Earlier untold names are carried over so the rewritten note keeps them.
    QStringList noted = untold();
    for (const QString &page : pages)
        noted << QFileInfo(page).fileName();
    // If the process dies after this but before a move, the noted name has no file in the kept
    // folder, and untold drops it.
    if (!writeNote(noted))
        return {};
    const QDir kept(m_folder);
    QStringList moved;
    for (const QString &page : pages) {
        if (!moveInto(kept, page))
            continue;
        moved << QFileInfo(page).fileName();
        if (QFile::exists(originalCopy(page)))
            moveInto(kept, originalCopy(page));
    }
    return moved;
}

QStringList UnstoredPages::untold() const
{
    QFile note(notePath());
    if (!note.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    const QDir kept(m_folder);
    for (const QByteArray &line : note.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line);
        // Duplicates and names whose file is no longer in the kept folder are dropped.
        if (!name.isEmpty() && !names.contains(name) && kept.exists(name))
            names << name;
    }
    return names;
}

void UnstoredPages::told(const QStringList &names) const
{
    QStringList left = untold();
    for (const QString &name : names)
        left.removeAll(name);
    // Once nothing is left, the note file is removed rather than kept empty.
    if (left.isEmpty())
        QFile::remove(notePath());
    else
        writeNote(left);
}

bool UnstoredPages::writeNote(const QStringList &names) const
{
    QSaveFile note(notePath());
    // The note is owner-only and ends with a newline; the empty last piece this leaves is skipped
    // on reading.
    return note.open(QIODevice::WriteOnly) && note.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && note.write(names.join(QLatin1Char('\n')).toUtf8() + '\n') >= 0 && note.commit();
}
