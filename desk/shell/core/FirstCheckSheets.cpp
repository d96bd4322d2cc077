/*
 * Reads the database rows of sheets the server reports as stored during a first check, gathers
 * them per student and judges whether the check can open. It can also reset those rows when
 * needed. A caller parses the server's text with StoredSheet::fromJson, turns it into a
 * ScanItemInfo with readRecord and then passes it to add, which keeps records in m_sheets until
 * sheetCount of them have arrived. sheets(), isPartial and discardRows all read that collected
 * list, and only clear empties it.
 */
#include "FirstCheckSheets.h"

#include "DbConnection.h"
#include "DbTransaction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// This is the shared prefix of the exception-row deletes, and callers append further conditions.
// Its bind order is exam, subject, school, which matches ids().
constexpr char kDeleteErrorRows[] = "delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ?";

// Leaves value untouched unless the key holds a JSON string, so StoredSheet's defaults survive
// missing or mistyped keys.
void readText(const QJsonObject &object, const char *key, QString &value)
{
    const QJsonValue found = object.value(QLatin1String(key));
    if (found.isString())
        value = found.toString();
}

// Only a JSON number replaces value; any other type keeps the default.
void readInt(const QJsonObject &object, const char *key, int &value)
{
    const QJsonValue found = object.value(QLatin1String(key));
    if (found.isDouble())
        value = found.toInt();
}

// Binds values positionally in list order, so each list must follow its statement's placeholders.
// On failure, error takes the driver's message.
bool run(QSqlQuery &query, const QVariantList &values, QString &error)
{
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    error = query.lastError().text();
    return false;
}

QVariantList ids(const GlobalData::ExamContext &context)
{
    return {context.examId, context.subjectId, context.schoolId};
}

} // namespace

bool FirstCheckSheets::StoredSheet::fromJson(const QByteArray &json, StoredSheet &sheet)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    readText(object, "ExamId", sheet.examId);
    readText(object, "SchoolId", sheet.schoolId);
    readText(object, "SubjectId", sheet.subjectId);
    readText(object, "Sysid", sheet.sysid);
    readText(object, "zsguid", sheet.guid);
    readInt(object, "ScanType", sheet.scanType);
    readInt(object, "ErrorType", sheet.errorType);
    readInt(object, "PageSheet", sheet.pageSheet);
    return true;
}

FirstCheckSheets::Read FirstCheckSheets::readRecord(const StoredSheet &sheet, int sheetCount, ScanItemInfo &record,
                                                    QString &error)
{
    QSqlQuery query(DbConnection::database());
    QVariantList values;
    // A row of type 0 is found by student, exam, subject, school and page; a row of type 1 is
    // found by the exception row's guid alone.
    if (sheet.errorType == 0) {
        query.prepare(QStringLiteral("select * from ScanInfo where Stusysid = ? and Examid = ? and SubJectid = ?  and "
                                     "Schoolid = ? and Page = ?"));
        values = {sheet.sysid, sheet.examId, sheet.subjectId, sheet.schoolId, sheet.pageSheet};
    } else if (sheet.errorType == 1) {
        query.prepare(QStringLiteral("select * from ScanInfoError where guid = ?"));
        values = {sheet.guid};
    } else {
        error = QStringLiteral("no row of type %1").arg(sheet.errorType);
        return Read::Failed;
    }
    if (!run(query, values, error))
        return Read::Failed;

    bool found = false;
    // Each matched row overwrites record, so with several matches the last row's values are kept.
    // imagePaths is cleared first, so an Unacceptable return carries no images from an earlier
    // row.
    while (query.next()) {
        found = true;
        record.imagePaths.clear();
        const QString ocrImages = query.value(QStringLiteral("OcrImagepath")).toString();
        const int errorCode = query.value(QStringLiteral("errorCode")).toInt();
        // With one sheet per student the row is refused outright. With several it is kept but its
        // images are dropped below, so add then refuses the whole student.
        if (sheetCount <= 1 && (errorCode == 1 || ocrImages.isEmpty()))
            return Read::Unacceptable;
        // SkipEmptyParts drops the empty piece after a trailing comma, so "a.png,b.png," gives two
        // paths.
        record.imagePaths = ocrImages.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (sheetCount > 1 && (errorCode == 1 || errorCode == 7))
            record.imagePaths.clear();
        record.answerInfo = query.value(QStringLiteral("AnswerInfo")).toString();
        record.stusysid = query.value(QStringLiteral("Stusysid")).toString();
        record.filled = 1;
        record.pageSheet = sheet.pageSheet;
        // The guid is set only for exception rows, and discardRows uses it to choose between a
        // delete and a reset.
        record.guid = sheet.errorType == 1 ? query.value(QStringLiteral("guid")).toString() : QString();
    }
    // The server reports a sheet after a rolled-back store too.
    if (!found) {
        error = QStringLiteral("the stored sheet has no row");
        return Read::Failed;
    }
    return Read::Ok;
}

// The record is appended before any check, so a refused student's sheets stay in m_sheets for
// discardRows until clear.
FirstCheckSheets::Verdict FirstCheckSheets::add(const ScanItemInfo &record, int sheetCount)
{
    m_sheets.append(record);
    if (m_sheets.size() < sheetCount)
        return Verdict::Wait;
    // A single-sheet student opens at once, because readRecord already rejected unusable rows.
    if (sheetCount <= 1)
        return Verdict::Open;
    // For example, two sheets with pageSheet 1 and 1 are refused, as is any sheet with pageSheet 0
    // or no images. Sheets 1 and 2, both with images, open.
    QSet<int> pages;
    for (const ScanItemInfo &sheet : qAsConst(m_sheets)) {
        if (sheet.pageSheet == 0 || sheet.imagePaths.isEmpty() || pages.contains(sheet.pageSheet))
            return Verdict::Refuse;
        pages.insert(sheet.pageSheet);
    }
    return Verdict::Open;
}

bool FirstCheckSheets::isPartial(int sheetCount) const
{
    // For example, with sheetCount 2, one collected sheet is partial, while none or two are not.
    return !m_sheets.isEmpty() && m_sheets.size() < sheetCount;
}

bool FirstCheckSheets::discardRows(const GlobalData::ExamContext &context, QString &error) const
{
    // All updates and deletes run in this transaction; an early return leaves it uncommitted.
    DbTransaction transaction;
    if (!transaction.isActive()) {
        error = DbConnection::lastError().text();
        return false;
    }
    const QSqlDatabase db = DbConnection::database();
    for (const ScanItemInfo &sheet : m_sheets) {
        QSqlQuery query(db);
        // A sheet from an exception row is deleted by guid. A ScanInfo row is reset in place to
        // State -1 with its paths, answers and tips emptied and errorCode and FirstCheck set to
        // -1.
        if (!sheet.guid.isEmpty()) {
            query.prepare(QLatin1String(kDeleteErrorRows) + QLatin1String(" and guid = ?"));
            if (!run(query, ids(context) << sheet.guid, error))
                return false;
        } else {
            query.prepare(QStringLiteral(
                "update ScanInfo SET State = ?, Imagepath = ?, OcrImagepath = ?, UploadImagepath = ?, AnswerInfo = ?, "
                "errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,UpdataTime = datetime('now','localtime') where "
                "Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and Page = ?"));
            const QString empty = QStringLiteral("");
            const QVariantList values = QVariantList{-1, empty, empty, empty, empty, -1, empty, -1, 0, sheet.stusysid}
                                        + ids(context) + QVariantList{sheet.pageSheet};
            if (!run(query, values, error))
                return false;
        }
        // This runs once per collected sheet, so a student with two sheets issues this delete
        // twice, and the second finds nothing left.
        QSqlQuery open(db);
        open.prepare(QLatin1String(kDeleteErrorRows)
                     + QLatin1String(" and Stusysid = ? and errorCode in (9,6) and State = 1"));
        if (!run(open, ids(context) << sheet.stusysid, error))
            return false;
    }
    if (!transaction.commit()) {
        error = DbConnection::lastError().text();
        return false;
    }
    return true;
}
