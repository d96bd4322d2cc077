#pragma once

#include <QObject>
#include <QString>

// Frees disk space before an update: deletes the local database and empties
// the image folder. Every step is announced by a signal and followed by one
// turn of the event loop, so a window showing the steps stays responsive.
class DiskCleaner : public QObject
{
    Q_OBJECT
public:
    explicit DiskCleaner(QObject *parent = nullptr);

    // Deletes "JVData.db" of `dir` together with its "-wal" and "-shm" files.
    void deleteDatabase(const QString &dir);

    // Empties the folder tree `path` without recursion; `path` itself stays.
    // Entries that are not both readable and writable are left alone. An
    // entry that cannot be deleted is reported once and never taken up again;
    // symbolic links are deleted as links, never followed. False when `path`
    // is no folder or something could not be deleted.
    bool deleteTree(const QString &path);

signals:
    // The tree holds entries: the deletion is about to start.
    void started();
    // A file is being deleted.
    void deleting();
    void folderChanged(const QString &folder);
    void nameChanged(const QString &name);
    // Sent only after started().
    void finished();

private:
    void step();
};
