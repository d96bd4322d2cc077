/*
 * Prepared SQL helpers over ScanInfo and ScanInfoError, scoped to the exam, subject and school
 * that GlobalData::examContext() gives at each call. Callers pass a condition suffix starting with
 * " and " plus its values. The helpers put the three scoping values first so that the positional
 * binds line up with the placeholders in text order. A failed statement comes back as nullopt or
 * false, not as the query's error.
 */
#include "StoreStatements.h"

#include "DbConnection.h"
#include "DbVocabulary.h"
#include "GlobalData.h"

#include <QVariant>

namespace StoreStatements {

QSqlQuery prepared(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(statement);
    // Values are bound by position, so their order must follow the "?" placeholders of the whole
    // statement text.
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query;
}

std::optional<int> countStudentRows(const QString &condition, const QVariantList &values, bool *rowCame)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query = prepared(
        QStringLiteral("select count(1) from ScanInfo where Examid = ? and SubJectid = ? and Schoolid = ?") + condition,
        QVariantList{context.examId, context.subjectId, context.schoolId} + values);
    if (!query.exec())
        return std::nullopt;
    const bool came = query.next();
    if (rowCame)
        *rowCame = came;
    // When no row comes back, the count is reported as 0, and only rowCame tells the caller that
    // this case occurred.
    return came ? query.value(0).toInt() : 0;
}

std::optional<int> countErrorRows(const QString &condition, const QVariantList &values)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query = prepared(
        QStringLiteral("select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and Schoolid = ?")
            + condition,
        QVariantList{context.examId, context.subjectId, context.schoolId} + values);
    if (!query.exec())
        return std::nullopt;
    return query.next() ? query.value(0).toInt() : 0;
}

QSqlQuery pageRowUpdate(const QVariantList &fields, const QString &stusysid, int page, const QString &condition)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    // Here the order differs: the fields come first, then the row key in the order of the where
    // clause. `condition` cannot carry values, because none would be bound after `page`.
    return prepared(
        QStringLiteral("update ScanInfo SET State = ?, Imagepath = ?, OcrImagepath = ?, UploadImagepath = ?, "
                       "AnswerInfo = ?, errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,UpdataTime = "
                       "datetime('now','localtime') where Stusysid = ? and Examid = ? and SubJectid = ? and "
                       "Schoolid = ? and Page = ?")
            + condition,
        fields + QVariantList{stusysid, context.examId, context.subjectId, context.schoolId, page});
}

std::optional<QString> firstErrorRowGuid(const QString &condition, const QVariantList &values)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query =
        prepared(QStringLiteral("select * from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ?")
                     + condition,
                 QVariantList{context.examId, context.subjectId, context.schoolId} + values);
    if (!query.exec())
        return std::nullopt;
    // The first column of the row is returned; an empty QString stands for "no row", so callers
    // test isEmpty.
    return query.next() ? query.value(0).toString() : QString();
}

bool readEarlierPage(const QString &stusysid, int page, std::optional<ScanErrorInfo> &earlier, int &firstCheck)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query = prepared(QStringLiteral("select * from ScanInfo where Stusysid = ? and Examid = ? and "
                                              "SubJectid = ?  and Schoolid = ? and Page = ?"),
                               {stusysid, context.examId, context.subjectId, context.schoolId, page});
    if (!query.exec())
        return false;
    // `earlier` is cleared before the row is read. A query that finds no row therefore leaves it
    // empty and still returns true, which sets "no earlier page" apart from a failed statement.
    earlier.reset();
    if (!query.next())
        return true;
    ScanErrorInfo row;
    // Columns are read by name. The guid is left for the caller to set, and the tips column fills
    // ObjectExcept.
    row.errorCode = JV_ERR_ID_REPEAT;
    row.Stusysid = query.value(QStringLiteral("Stusysid")).toString();
    row.Page = query.value(QStringLiteral("Page")).toInt();
    row.isAbsent = query.value(QStringLiteral("isAbsent")).toInt();
    row.Imagepath = query.value(QStringLiteral("Imagepath")).toString();
    row.OcrImagepath = query.value(QStringLiteral("OcrImagepath")).toString();
    row.UploadImagepath = query.value(QStringLiteral("UploadImagepath")).toString();
    row.AnswerInfo = query.value(QStringLiteral("AnswerInfo")).toByteArray();
    row.ObjectExcept = query.value(QStringLiteral("tips")).toString();
    firstCheck = query.value(QStringLiteral("FirstCheck")).toInt();
    earlier = row;
    return true;
}

} // namespace StoreStatements
