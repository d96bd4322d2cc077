/*
 * Resets the rows of first-checked sheets in the local database inside one DbTransaction. reset
 * refuses when the transaction did not begin, reads the exam context once, and runs resetSheet for
 * each sheet, issuing up to three statements through run. The first failure returns at once with
 * that statement's error text, before any commit.
 */
#include "FirstCheckRows.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "GlobalData.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

namespace {

// Values bind to the ? placeholders in list order. A failed prepare or exec writes the query's
// last error through error, so error must not be null.
bool run(const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery query(DbConnection::database());
    if (query.prepare(sql)) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (query.exec())
            return true;
    }
    *error = query.lastError().text();
    return false;
}

// Only rows the first-check scan wrote (FirstCheck 0) are touched: an
// unreadable number is stored as "XXXXXXXX" for every such sheet, and a
// checked sheet may repeat a student scanned before, so the same number and
// page can hold other scans' rows that still wait for the operator.
bool resetSheet(const FirstCheckRows::Sheet &sheet, const GlobalData::ExamContext &context, QString *error)
{
    // The update writes the placeholder values: State, errorCode and FirstCheck -1, the paths,
    // AnswerInfo and tips empty, isAbsent 0, and the current local time.
    const QString empty = QStringLiteral("");
    if (!run(QStringLiteral("update ScanInfo SET State = ?, Imagepath = ?, OcrImagepath = ?, UploadImagepath = ?, "
                            "AnswerInfo = ?, errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,"
                            "UpdataTime = datetime('now','localtime') where Stusysid = ? and Examid = ? and "
                            "SubJectid = ? and Schoolid = ? and Page = ? and FirstCheck = 0"),
             {-1, empty, empty, empty, empty, -1, empty, -1, 0, sheet.stusysid, context.examId, context.subjectId,
              context.schoolId, sheet.page},
             error))
        return false;
    // Only open exception rows (State 1) of this student and page go here. The guid statement then
    // removes the sheet's own exception row, whatever its student or page.
    if (!run(QStringLiteral("delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ? "
                            "and Stusysid = ? and Page = ? and State = 1 and FirstCheck = 0"),
             {context.examId, context.subjectId, context.schoolId, sheet.stusysid, sheet.page}, error))
        return false;
    // A sheet not opened from an exception row has no guid to delete by.
    if (sheet.guid.isEmpty())
        return true;
    return run(QStringLiteral("delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ? "
                              "and guid = ? and FirstCheck = 0"),
               {context.examId, context.subjectId, context.schoolId, sheet.guid}, error);
}

} // namespace

bool FirstCheckRows::reset(const QList<Sheet> &sheets, QString *error)
{
    // The transaction covers every sheet, so a failure in a later sheet also leaves earlier sheets
    // uncommitted. An empty list commits nothing and returns true.
    DbTransaction transaction;
    if (!transaction.isActive()) {
        *error = QStringLiteral("transaction not begun");
        return false;
    }
    const GlobalData::ExamContext context = GlobalData::examContext();
    for (const Sheet &sheet : sheets) {
        if (!resetSheet(sheet, context, error))
            return false;
    }
    if (!transaction.commit()) {
        *error = QStringLiteral("commit failed");
        return false;
    }
    return true;
}
