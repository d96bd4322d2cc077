/*
 * Implements the shared statement helpers over the default connection GlobalData::g_db(). Each
 * helper prepares its text, binds the given values in order and runs it, so callers only supply a
 * statement and its values. Most callers add examIds() to those values, which ties every statement
 * to the exam, subject and school chosen at call time. Failures print the driver's error with
 * qDebug and come back as false or nullopt.
 */
#include "ReviewStatements.h"

#include "DbConnection.h"
#include "GlobalData.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace ReviewStatements {

namespace {

// Binds guid first, then the three ids of examIds(), the order freshUploadPath builds. limit 1
// keeps one non-empty path when several rows of the guid carry one.
constexpr char kFreshUploadPath[] = "select UploadImagepath from ScanInfoError where guid = ? and Examid = ? and "
                                    "SubJectid = ? and Schoolid = ? and UploadImagepath <> '' limit 1";

} // namespace

QVariantList examIds()
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return {context.examId, context.subjectId, context.schoolId};
}

bool exec(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // clear() drops any earlier statement and result, so one query object can be reused for
    // several statements.
    query.clear();
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qDebug() << query.lastError().text();
    return false;
}

bool exec(QSqlQuery &query, const char *statement, const QVariantList &values)
{
    return exec(query, QString::fromUtf8(statement), values);
}

bool exec(const char *statement, const QVariantList &values)
{
    QSqlQuery query(GlobalData::g_db());
    return exec(query, statement, values);
}

bool execChanging(const char *statement, const QVariantList &values)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, statement, values))
        return false;
    // An update or delete whose where clause matches nothing still succeeds in exec; counting the
    // touched rows turns that case into a failure.
    if (query.numRowsAffected() > 0)
        return true;
    qDebug() << "no row changed:" << statement;
    return false;
}

std::optional<int> countOf(const char *statement, const QVariantList &values)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, statement, values))
        return std::nullopt;
    int count = 0;
    // Keeps the last row's value. For a one-row count(1) that is the count, and with no rows the 0
    // stays.
    while (query.next())
        count = query.value(0).toInt();
    return count;
}

QString pathListText(const QStringList &paths)
{
    QString text = QLatin1String("");
    for (const QString &path : paths)
        text += path + QLatin1Char(',');
    return text;
}

QString freshUploadPath(const QString &guid)
{
    QSqlQuery query(GlobalData::g_db());
    // next() runs only after a successful exec. No row and a failed statement both give an empty
    // string.
    if (exec(query, kFreshUploadPath, QVariantList{guid} + examIds()) && query.next())
        return query.value(0).toString();
    return QString();
}

} // namespace ReviewStatements
