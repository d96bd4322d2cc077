#ifndef REVIEWSTATEMENTS_H
#define REVIEWSTATEMENTS_H

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QSqlQuery;

// Statement helpers the review's row writers share: every statement binds its
// values, and the exam, subject and school come from the current choice.
namespace ReviewStatements {

// Exam, subject and school of the current choice, in that order.
QVariantList examIds();

bool exec(QSqlQuery &query, const QString &statement, const QVariantList &values);
bool exec(QSqlQuery &query, const char *statement, const QVariantList &values);
bool exec(const char *statement, const QVariantList &values);
// As exec, and false when the statement changed no row.
bool execChanging(const char *statement, const QVariantList &values);

// The first column of the last row read; 0 without rows, nothing on failure.
std::optional<int> countOf(const char *statement, const QVariantList &values);

// Paths as the tables keep them: each followed by ",".
QString pathListText(const QStringList &paths);

// The upload path the server may have written to an exception row of `guid`
// since the list was loaded; empty when there is none.
QString freshUploadPath(const QString &guid);

} // namespace ReviewStatements

#endif // REVIEWSTATEMENTS_H
