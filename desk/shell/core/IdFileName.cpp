/*
 * Percent-encodes ids, with "_" and "." forced into the escaped set too.
 */
#include "IdFileName.h"

#include <QUrl>

QString IdFileName::encode(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), QByteArrayLiteral("_.")));
}
