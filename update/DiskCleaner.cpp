/*
 * Deletes the local database files and empties a folder tree, announcing each deletion step
 * through signals. deleteTree() keeps a work list of entries in place of recursion. A set of
 * queued paths keeps any entry from being listed twice, and a set of stuck paths holds entries it
 * never retries. Each emitted signal is followed by one processEvents() call through step(), so a
 * connected window repaints between deletions.
 */
#include "DiskCleaner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>

namespace {
const QDir::Filters kEntryFilter = QDir::Dirs | QDir::Files | QDir::Readable | QDir::Writable
    | QDir::Hidden | QDir::NoDotAndDotDot;
}

DiskCleaner::DiskCleaner(QObject *parent)
    : QObject(parent)
{
}

void DiskCleaner::deleteDatabase(const QString &dir)
{
    // The journal files go first: a -wal left beside a newer database would
    // be replayed into it.
    const QDir folder(dir);
    for (const char *suffix : {"-wal", "-shm", ""}) {
        const QString file = folder.filePath(QStringLiteral("JVData.db") + QLatin1String(suffix));
        // A missing file is skipped, and one that cannot be removed is only logged; the loop still
        // tries the rest.
        if (QFileInfo::exists(file) && !QFile::remove(file))
            qWarning() << "[DiskCleaner::deleteDatabase]: cannot delete" << file;
    }
}

bool DiskCleaner::deleteTree(const QString &path)
{
    const QDir root(path);
    if (!root.exists())
        return false;

    QFileInfoList work = root.entryInfoList(kEntryFilter, QDir::Name);
    QSet<QString> queued;
    for (const QFileInfo &entry : qAsConst(work))
        queued.insert(entry.filePath());
    // Entries that could not be deleted; a folder holding only such entries counts as done.
    QSet<QString> stuck;

    const bool shown = !work.isEmpty();
    if (shown)
        emit started();
    // Lets the receivers of started() act, such as showing a window, before the first deletion.
    QCoreApplication::processEvents();

    // A folder takes two passes. With work [A] holding file f, the first pass lists f and appends
    // it while A stays. The next pass deletes f at the top index, then finds A empty and removes
    // it.
    while (!work.isEmpty()) {
        // Entries appended during a pass lie above i and wait for the next pass.
        for (int i = work.size() - 1; i >= 0; --i) {
            const QFileInfo entry = work.at(i);
            const QString entryPath = entry.filePath();
            if (entry.isSymLink() || entry.isFile()) {
                if (!QFile::remove(entryPath)) {
                    qWarning() << "[DiskCleaner::deleteTree]: cannot delete" << entryPath;
                    stuck.insert(entryPath);
                }
                emit deleting();
                emit folderChanged(entry.path());
                step();
                emit nameChanged(entry.fileName());
                step();
                work.removeAt(i);
                queued.remove(entryPath);
            } else if (entry.isDir()) {
                emit folderChanged(entryPath);
                step();
                QFileInfoList children = QDir(entryPath).entryInfoList(kEntryFilter, QDir::Name);
                bool pending = false;
                for (const QFileInfo &child : qAsConst(children)) {
                    // A stuck child is left out, so a folder holding only stuck children leaves
                    // the work list once its rmdir fails. Without this, a stuck child would be
                    // queued again on each pass and the loop would never end.
                    if (stuck.contains(child.filePath()))
                        continue;
                    pending = true;
                    if (queued.contains(child.filePath()))
                        continue;
                    work.append(child);
                    queued.insert(child.filePath());
                    emit nameChanged(child.fileName());
                    step();
                }
                // No child remains, so the folder is removed or marked stuck if rmdir fails;
                // either way it leaves the work list.
                if (!pending) {
                    if (!QDir().rmdir(entryPath)) {
                        qWarning() << "[DiskCleaner::deleteTree]: cannot delete" << entryPath;
                        stuck.insert(entryPath);
                    }
                    work.removeAt(i);
                    queued.remove(entryPath);
                }
            } else {
                // Gone meanwhile.
                work.removeAt(i);
                queued.remove(entryPath);
            }
        }
    }

    if (shown)
        emit finished();
    // True only when nothing was marked stuck.
    return stuck.isEmpty();
}

void DiskCleaner::step()
{
    QCoreApplication::processEvents();
}
