#include "ServerData.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "Loggers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

void logFailure(const char *method, const QSqlQuery &query)
{
    g_zarorLogger(3) << "[ServerData::" << method << "]:" << query.lastError().text();
}

// The first column of the first row; no value when the statement fails.
std::optional<int> countOf(QSqlQuery &query, const char *method)
{
    if (!query.exec() || !query.next()) {
        logFailure(method, query);
        return std::nullopt;
    }
    return query.value(0).toInt();
}

} // namespace

bool ServerData::resetUploadingRows(const GlobalData::ExamContext &context)
{
    DbTransaction transaction;
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral(" update ScanInfo set State = ?,UpdataTime = datetime('now','localtime') WHERE  "
                                 "Examid = ? and SubJectid = ? and Schoolid = ? and State = ?"));
    query.addBindValue(3);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    query.addBindValue(4);
    // A failed update is rolled back by the guard, so no transaction stays open.
    if (!transaction.isActive() || !query.exec() || !transaction.commit()) {
        logFailure("resetUploadingRows", query);
        return false;
    }
    return true;
}

std::optional<int> ServerData::countUploadStudents(const GlobalData::ExamContext &context)
{
    QSqlQuery query(GlobalData::g_db());
    // The blank before "and" matters: Qt rewrites "?" to a named placeholder,
    // and "?and" would become one parameter, failing every count.
    query.prepare(QStringLiteral("select count(1) from ScanInfo where State in (?,?,?) and Examid = ? "
                                 "and SubJectid = ? and Schoolid = ? and errorCode in(?,?)"));
    query.addBindValue(1);
    query.addBindValue(3);
    query.addBindValue(4);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    query.addBindValue(0);
    query.addBindValue(4);
    return countOf(query, "countUploadStudents");
}

std::optional<int> ServerData::countUploadSheetsStudents(const GlobalData::ExamContext &context)
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral(
        "select count(1) from ScanInfo where Examid = ? and SubJectid = ? and Schoolid = ? and errorCode = 0 "
        "and State <> 5 and Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfo where isAbsent = 1 and  "
        "Examid = ? and SubJectid = ? and Schoolid = ? UNION ALL SELECT DISTINCT(Stusysid) FROM ScanInfoError "
        "where errorCode = 9 and State = 1 and Examid = ? and SubJectid = ? and Schoolid = ?)"));
    for (int i = 0; i < 3; ++i) {
        query.addBindValue(context.examId);
        query.addBindValue(context.subjectId);
        query.addBindValue(context.schoolId);
    }
    const std::optional<int> rows = countOf(query, "countUploadSheetsStudents");
    if (!rows)
        return std::nullopt;
    return *rows / 2;
}
