/*
 * Collects the bare file names of every image path in both scan tables. An empty optional means
 * the query failed, which callers can tell apart from an empty set meaning no paths.
 */
#include "NamedImages.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

std::optional<QSet<QString>> NamedImages::fileNames()
{
    QSqlQuery query;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select Imagepath, OcrImagepath from ScanInfo "
                                   "union all select Imagepath, OcrImagepath from ScanInfoError")))
        return std::nullopt;
    QSet<QString> names;
    while (query.next()) {
        for (int column = 0; column < 2; ++column) {
            // A cell may list several paths, so "a/x.png, b/y.png" gives two trimmed paths, and
            // empty pieces are skipped.
            const QStringList paths = query.value(column).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &path : paths)
                names.insert(QFileInfo(path.trimmed()).fileName());
        }
    }
    return names;
}
