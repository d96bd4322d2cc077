#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Zip archives for the update tests, built entry by entry.
namespace TestPackages {

struct Entry
{
    QString name;
    QByteArray data;     // a link's target when `link` is set
    bool link = false;
    quint32 mode = 0;    // the entry's Unix mode bits; 0: 0644, folders 0755
};

// Writes the archive; false when it could not be written.
bool writeZip(const QString &path, const QList<Entry> &entries);

// The archive's bytes (written through a temporary file).
QByteArray zipBytes(const QList<Entry> &entries);

QString md5Hex(const QByteArray &data);

// The archive with the declared unpacked size of the entry `name` changed in
// its local and central headers, so that it no longer matches its data.
QByteArray withDeclaredSize(const QByteArray &zip, const QString &name, quint32 size);

// A piece of a large body of `size` bytes whose every 64 KiB block differs,
// starting at `offset` (at most 64 KiB, empty at the end).
QByteArray largeBody(qint64 offset, qint64 size);
constexpr int kLargeBodyBlock = 64 * 1024;

// Every file, link and folder below `root`, relative to it, sorted.
QStringList listTree(const QString &root);

}
