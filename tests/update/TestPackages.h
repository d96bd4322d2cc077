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
};

// Writes the archive; false when it could not be written.
bool writeZip(const QString &path, const QList<Entry> &entries);

// The archive's bytes (written through a temporary file).
QByteArray zipBytes(const QList<Entry> &entries);

QString md5Hex(const QByteArray &data);

// Every file, link and folder below `root`, relative to it, sorted.
QStringList listTree(const QString &root);

}
