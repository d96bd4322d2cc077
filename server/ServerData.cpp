#include "ServerData.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "Loggers.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

void logFailure(const char *method, const QSqlError &error)
{
    g_zarorLogger(3) << "[ServerData::" << method << "]:" << error.text();
}

void logFailure(const char *method, const QSqlQuery &query)
{
    logFailure(method, query.lastError());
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

// Binds by position, so a prepared statement can be run again with new values.
void bindAll(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
}

QVariantList contextValues(const GlobalData::ExamContext &context)
{
    return {context.examId, context.subjectId, context.schoolId};
}

// The rows an upload run counts: a condition on ScanInfo and its values.
struct RunRows
{
    QString condition;
    QVariantList values;
};

RunRows oneSheetRunRows(const GlobalData::ExamContext &context)
{
    // The blank before "and" matters: Qt rewrites "?" to a named placeholder,
    // and "?and" would become one parameter, failing every count.
    return {QStringLiteral("State in (?,?,?) and Examid = ? and SubJectid = ? and Schoolid = ? and errorCode in(?,?)"),
            QVariantList{1, 3, 4} + contextValues(context) + QVariantList{0, 4}};
}

RunRows sheetsRunRows(const GlobalData::ExamContext &context)
{
    return {QStringLiteral(
                "Examid = ? and SubJectid = ? and Schoolid = ? and errorCode = 0 "
                "and State <> 5 and Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfo where isAbsent = 1 and  "
                "Examid = ? and SubJectid = ? and Schoolid = ? UNION ALL SELECT DISTINCT(Stusysid) FROM ScanInfoError "
                "where errorCode = 9 and State = 1 and Examid = ? and SubJectid = ? and Schoolid = ?)"),
            contextValues(context) + contextValues(context) + contextValues(context)};
}

std::optional<int> countRunRows(const char *method, const QString &what, const RunRows &rows)
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select %1 from ScanInfo where ").arg(what) + rows.condition);
    bindAll(query, rows.values);
    return countOf(query, method);
}

// The columns of a taken page row, with the student list's school id.
const QString kTakenColumns = QStringLiteral(
    "select a.Stuid, a.Stusysid, a.Examid, a.errorCode, a.Imagepath, a.OcrImagepath, a.UploadImagepath, "
    "a.AnswerInfo, a.Page, a.isAbsent, b.StuSchoolId from ScanInfo a "
    "join StuInfo b on (a.Stuid = b.StuId and a.Schoolid = b.SchoolId) ");

// Image paths each followed by ",": the parts, empty ones kept, without the
// part after the last comma.
QStringList pathParts(const QString &paths)
{
    QStringList parts = paths.split(QLatin1Char(','));
    parts.removeLast();
    return parts;
}

StuScanInfo takenRow(const QSqlQuery &query)
{
    StuScanInfo row;
    row.m_stuId = query.value(0).toString();
    row.m_sysid = query.value(1).toString();
    row.m_examId = query.value(2).toString();
    row.m_errorCode = query.value(3).toInt();
    row.m_imagePaths = pathParts(query.value(4).toString());
    row.m_ocrImagePaths = pathParts(query.value(5).toString());
    row.m_uploadImagePath = query.value(6).toString();
    row.m_answerInfo = query.value(7).toString();
    row.m_sheet = query.value(8).toInt();
    row.m_isAbsent = query.value(9).toInt();
    row.m_stuSchoolId = query.value(10).toString();
    return row;
}

// Reads the ready rows and moves them from State 3 to 4 in one transaction,
// so nobody changes them between the read and the mark. A student none of
// whose rows moved is dropped.
std::optional<QList<StuScanInfo>> takeRows(const char *method, const QString &statement, const QVariantList &values,
                                           const GlobalData::ExamContext &context)
{
    DbTransaction transaction;
    if (!transaction.isActive()) {
        logFailure(method, DbConnection::lastError());
        return std::nullopt;
    }
    QSqlQuery select(GlobalData::g_db());
    select.prepare(statement);
    bindAll(select, values);
    if (!select.exec()) {
        logFailure(method, select);
        return std::nullopt;
    }
    QList<StuScanInfo> rows;
    while (select.next())
        rows.append(takenRow(select));
    select.finish();

    QSqlQuery mark(GlobalData::g_db());
    mark.prepare(QStringLiteral("update ScanInfo SET State = 4,UpdataTime = datetime('now','localtime') "
                                "where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and State = 3"));
    QSet<QString> marked;
    for (const StuScanInfo &row : qAsConst(rows)) {
        if (marked.contains(row.m_sysid))
            continue;
        bindAll(mark, QVariantList{row.m_sysid} + contextValues(context));
        if (!mark.exec()) {
            logFailure(method, mark);
            return std::nullopt;
        }
        if (mark.numRowsAffected() > 0)
            marked.insert(row.m_sysid);
    }
    if (!transaction.commit()) {
        logFailure(method, DbConnection::lastError());
        return std::nullopt;
    }
    QList<StuScanInfo> taken;
    for (const StuScanInfo &row : qAsConst(rows)) {
        if (marked.contains(row.m_sysid))
            taken.append(row);
    }
    return taken;
}

} // namespace

bool ServerData::resetUploadingRows(const GlobalData::ExamContext &context, const QStringList &posting)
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
    if (!transaction.isActive() || !query.exec()) {
        logFailure("resetUploadingRows", transaction.isActive() ? query.lastError() : DbConnection::lastError());
        return false;
    }
    // In the same transaction the batch on its way is marked again: nobody
    // sees its rows at 3, so they are not taken a second time.
    QSqlQuery keep(GlobalData::g_db());
    keep.prepare(QStringLiteral("update ScanInfo SET State = 4 where Stusysid = ? and Examid = ? and SubJectid = ? "
                                "and Schoolid = ? and State = 3"));
    for (const QString &sysId : posting) {
        bindAll(keep, QVariantList{sysId} + contextValues(context));
        if (!keep.exec()) {
            logFailure("resetUploadingRows", keep);
            return false;
        }
    }
    if (!transaction.commit()) {
        logFailure("resetUploadingRows", DbConnection::lastError());
        return false;
    }
    return true;
}

bool ServerData::updateBatchRows(const GlobalData::ExamContext &context, const QList<QPair<QString, int>> &states)
{
    DbTransaction transaction;
    if (!transaction.isActive()) {
        logFailure("updateBatchRows", DbConnection::lastError());
        return false;
    }
    // Only rows still in the batch: a row the console reset or reopened
    // meanwhile keeps what it was given.
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("update ScanInfo SET State = ?,UpdataTime = datetime('now','localtime') "
                                 "where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and State = 4"));
    for (const auto &student : states) {
        bindAll(query, QVariantList{student.second, student.first} + contextValues(context));
        if (!query.exec()) {
            logFailure("updateBatchRows", query);
            return false;
        }
    }
    if (!transaction.commit()) {
        logFailure("updateBatchRows", DbConnection::lastError());
        return false;
    }
    return true;
}

std::optional<int> ServerData::countUploadStudents(const GlobalData::ExamContext &context)
{
    return countRunRows("countUploadStudents", QStringLiteral("count(1)"), oneSheetRunRows(context));
}

std::optional<int> ServerData::countUploadSheetsStudents(const GlobalData::ExamContext &context)
{
    // Students, not rows: how many rows a student has depends on the card.
    return countRunRows("countUploadSheetsStudents", QStringLiteral("count(distinct Stusysid)"),
                        sheetsRunRows(context));
}

QStringList ServerData::unuploadedStudents(const GlobalData::ExamContext &context, bool severalSheets)
{
    const RunRows rows = severalSheets ? sheetsRunRows(context) : oneSheetRunRows(context);
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select distinct Stusysid from ScanInfo where ") + rows.condition
                  + QStringLiteral(" order by Stusysid"));
    bindAll(query, rows.values);
    QStringList students;
    if (!query.exec()) {
        logFailure("unuploadedStudents", query);
        return students;
    }
    while (query.next())
        students.append(query.value(0).toString());
    return students;
}

std::optional<QList<StuScanInfo>> ServerData::takeUploadStudents(const GlobalData::ExamContext &context, int limit)
{
    const QString statement = kTakenColumns + QStringLiteral(
        "where a.State = 3 and a.Examid = ? and a.SubJectid = ? and a.Schoolid = ? and a.errorCode in (0,4) "
        "and ifnull(a.Stuid,'') <> '' and ifnull(a.UploadImagepath,'') <> '' "
        "and not exists (select 1 from ScanInfoError e where e.Stusysid = a.Stusysid and e.State = 1 "
        "and e.errorCode <> 6 and e.Examid = a.Examid and e.SubJectid = a.SubJectid and e.Schoolid = a.Schoolid) "
        "order by a.Stusysid, a.Page limit ?");
    return takeRows("takeUploadStudents", statement, contextValues(context) + QVariantList{limit}, context);
}

std::optional<QList<StuScanInfo>> ServerData::takeUploadSheetsStudents(const GlobalData::ExamContext &context,
                                                                       int sheets, int limit)
{
    // Whole students: the limit counts students, and a student with a page
    // that is not ready holds up nobody else.
    const QString statement = kTakenColumns + QStringLiteral(
        "where a.Examid = ? and a.SubJectid = ? and a.Schoolid = ? and a.Stusysid in ("
        "select s.Stusysid from ScanInfo s left join StuInfo t on (s.Stuid = t.StuId and s.Schoolid = t.SchoolId) "
        "where s.Examid = ? and s.SubJectid = ? and s.Schoolid = ? and ifnull(s.Stusysid,'') <> '' "
        "and not exists (select 1 from ScanInfoError e where e.Stusysid = s.Stusysid and e.State = 1 "
        "and e.errorCode in (9,10) and e.Examid = s.Examid and e.SubJectid = s.SubJectid and e.Schoolid = s.Schoolid) "
        "group by s.Stusysid having count(*) >= ? "
        "and sum(case when s.State in (3,5) and s.errorCode = 0 and s.isAbsent <> 1 and s.UploadImagepath <> '' "
        "and s.Stuid <> '' and t.StuId is not null then 0 else 1 end) = 0 "
        "and sum(case when s.State = 3 then 1 else 0 end) > 0 "
        "order by s.Stusysid limit ?) "
        "order by a.Stusysid, a.Page");
    return takeRows("takeUploadSheetsStudents", statement,
                    contextValues(context) + contextValues(context) + QVariantList{sheets, limit}, context);
}
