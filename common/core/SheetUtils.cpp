/*
 * Small helpers for ids and folders: new GUID text, recursive folder creation, and character
 * checks on ids. An id must pass isSafePathPart before it can become part of a path.
 */
#include "SheetUtils.h"

#include <QDir>
#include <QUuid>

// A null UUID, which the generator can report on failure, gives empty text.
QString createGuid()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    return id.toString(QUuid::WithoutBraces).toLower();
}

// Recurses on the parent before making the last part. For example, "a/b/c" creates "a", then
// "a/b", then "a/b/c". A path starting with "/" makes its first part under the root.
QString createDirPath(const QString &path)
{
    if (QDir(path).exists())
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        // Nothing to split: create the folder in the working folder.
        QDir().mkpath(path);
        return path;
    }
    const QString parent = path.left(slash);
    const QString last = path.mid(slash + 1);
    if (!parent.isEmpty())
        createDirPath(parent);
    if (!last.isEmpty())
        QDir(parent.isEmpty() ? QStringLiteral("/") : parent).mkpath(last);
    return parent + QLatin1Char('/') + last;
}

// Characters outside Latin-1 turn into '?' on conversion and so give false.
bool isDigitString(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    for (const char c : latin) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isSafePathPart(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}
