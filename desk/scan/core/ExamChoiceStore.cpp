/*
 * Handles the data of a chosen exam. It builds the requests for schools, the answer card and the
 * student list, and parses counted replies into `SchoolItemInfo` and `ExamStuInfo` vectors. It
 * writes the answer card to a JSON file and stores schools, students and per-page scan
 * placeholders in the database. Bulk writes go through `writeBatch`, which binds one value list
 * per column and runs all rows in one transaction. Texts are bound through `nonNull`.
 */
#include "ExamChoiceStore.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "GlobalData.h"
#include "IdFileName.h"
#include "WebForm.h"
#include "WebRequest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

namespace {

QNetworkRequest request(const QString &method, const WebForm::Fields &fields)
{
    // The method name is appended to the base URL, and the fields go into the URL by
    // `WebForm::url`.
    return WebRequest::make(WebForm::url(GlobalData::baseUrl() + method, fields));
}

// "data" of a reply that counts: JSON, an object, "code" a number equal to 0.
bool countedData(const QByteArray &body, QJsonValue &data)
{
    const WebRequest::Reply reply = WebRequest::parse(body);
    // A reply that does not count leaves `data` unchanged. The callers check whether the data is
    // an array or an object.
    if (!reply.ok())
        return false;
    data = reply.object.value(QLatin1String("data"));
    return true;
}

void takeString(const QJsonObject &object, const char *key, QString &field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A value that is missing or not a string leaves the field unchanged, usually a null string
    // that `nonNull` later stores as ''.
    if (value.isString())
        field = value.toString();
}

QString sqlError(const QSqlQuery &query)
{
    return query.lastError().text();
}

// An absent text is stored as '', never as NULL: NULLs in ScanInfo's key
// would make every repeated placeholder a new row.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString timeStamp()
{
    // Local time to the second. The placeholders use one stamp for both of their time columns.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Prepares, binds the columns in order and runs them as one batch inside
// one transaction; rolled back on any failure.
bool writeBatch(const QString &sql, const QList<QVariantList> &columns, QString *error)
{
    // The caller must pass at least one column. An empty first column means no rows, and no
    // transaction is begun.
    if (columns.first().isEmpty())
        return true;
    DbTransaction transaction;
    if (!transaction.isActive()) {
        *error = QStringLiteral("transaction not begun");
        return false;
    }
    QSqlQuery query(DbConnection::database());
    if (!query.prepare(sql)) {
        *error = sqlError(query);
        return false;
    }
    // Each list binds one placeholder by position, and `execBatch` runs one row per list index.
    for (const QVariantList &column : columns)
        query.addBindValue(column);
    if (!query.execBatch()) {
        *error = sqlError(query);
        return false;
    }
    if (!transaction.commit()) {
        *error = QStringLiteral("commit failed");
        return false;
    }
    return true;
}

} // namespace

QNetworkRequest ExamChoiceStore::schoolsRequest(const QString &examId)
{
    return request(QStringLiteral("getSchools"), {{QStringLiteral("exam_id"), examId}});
}

QNetworkRequest ExamChoiceStore::answerCardRequest(const QString &examId, const QString &subjectId)
{
    return request(QStringLiteral("getSheetPosition"),
                   {{QStringLiteral("exam_id"), examId}, {QStringLiteral("subject_id"), subjectId}});
}

QNetworkRequest ExamChoiceStore::studentListRequest(const QString &schoolId, const QString &examId)
{
    return request(QStringLiteral("getSchoolExamStudentList"),
                   {{QStringLiteral("school_id"), schoolId}, {QStringLiteral("exam_id"), examId}});
}

bool ExamChoiceStore::readSchools(const QByteArray &body, QVector<SchoolItemInfo> &schools)
{
    schools.clear();
    QJsonValue data;
    // On failure the vector stays empty, because it was cleared first.
    if (!countedData(body, data) || !data.isArray())
        return false;
    const QJsonArray array = data.toArray();
    for (const QJsonValue &element : array) {
        SchoolItemInfo school;
        // An element that is not an object is still added as an empty school, so the result keeps
        // the array's length.
        if (element.isObject()) {
            const QJsonObject object = element.toObject();
            takeString(object, "id", school.id);
            takeString(object, "addr", school.addr);
            takeString(object, "name", school.name);
        }
        schools.append(school);
    }
    return true;
}

bool ExamChoiceStore::readStudents(const QByteArray &body, const QString &examId, const QString &subjectId,
                                   QVector<ExamStuInfo> &students)
{
    students.clear();
    QJsonValue data;
    if (!countedData(body, data) || !data.isObject())
        return false;
    const QJsonObject object = data.toObject();
    QString listSchoolId;
    const QJsonValue schoolId = object.value(QLatin1String("school_id"));
    // The list's school id arrives as a number and is stored as text: 1234 gives "1234". A missing
    // or non-numeric id leaves it empty.
    if (schoolId.isDouble())
        listSchoolId = QString::number(static_cast<qint64>(schoolId.toDouble()));
    // A missing "list" reads as an empty array, which gives success with no students.
    const QJsonArray list = object.value(QLatin1String("list")).toArray();
    for (const QJsonValue &element : list) {
        ExamStuInfo student;
        if (element.isObject()) {
            const QJsonObject item = element.toObject();
            takeString(item, "id", student.id);
            takeString(item, "system_no", student.system_no);
            takeString(item, "name", student.name);
            takeString(item, "room_id", student.room_id);
            takeString(item, "classroom_name", student.classroom_name);
            takeString(item, "school_name", student.school_name);
            const QJsonValue own = item.value(QLatin1String("school_id"));
            // A student's own school id is truncated to 32 bits. When it is absent the field keeps
            // its default.
            if (own.isDouble())
                student.stu_school_id = static_cast<qint32>(own.toDouble());
        }
        // Every student, even one built from a non-object element, gets the list's school id and
        // the caller's exam and subject.
        student.school_id = listSchoolId;
        student.exam_id = examId;
        student.subject_id = subjectId;
        students.append(student);
    }
    return true;
}

QString ExamChoiceStore::answerCardPath(const QString &folder, const QString &examId, const QString &subjectId)
{
    // Both ids are encoded before they become part of a file name:
    // `<folder>/answercards/<exam>_<subject>.json`.
    const QString name =
        IdFileName::encode(examId) + QLatin1Char('_') + IdFileName::encode(subjectId) + QStringLiteral(".json");
    return folder + QStringLiteral("/answercards/") + name;
}

bool ExamChoiceStore::writeAnswerCard(const QString &path, const QByteArray &body, QString *error)
{
    // `mkpath` creates any missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    // Decoding as UTF-8 and encoding again replaces invalid byte sequences. A newline ends the
    // file.
    const QByteArray text = QString::fromUtf8(body).toUtf8() + '\n';
    // A short write counts as a failure just like a failed flush.
    if (file.write(text) != text.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool ExamChoiceStore::saveSchool(const QString &schoolId, const QString &schoolName, QString *error)
{
    QSqlQuery query(DbConnection::database());
    // The table's key decides replacement: an existing school row is replaced, not duplicated.
    if (query.prepare(QStringLiteral("insert or replace into SchoolInfo values(?,?)"))) {
        query.addBindValue(nonNull(schoolId));
        query.addBindValue(nonNull(schoolName));
        if (query.exec())
            return true;
    }
    *error = sqlError(query);
    return false;
}

bool ExamChoiceStore::saveStudents(const QVector<ExamStuInfo> &students, QString *error)
{
    QList<QVariantList> columns;
    // Seven lists, one per `StuInfo` column, in the order of the insert's placeholders.
    for (int i = 0; i < 7; ++i)
        columns.append(QVariantList());
    for (const ExamStuInfo &student : students) {
        columns[0] << nonNull(student.id);
        columns[1] << nonNull(student.name);
        columns[2] << nonNull(student.room_id);
        columns[3] << nonNull(student.classroom_name);
        columns[4] << nonNull(student.school_id);
        // The numeric id is bound as it is, so this column gets no `nonNull` treatment.
        columns[5] << student.stu_school_id;
        columns[6] << nonNull(student.school_name);
    }
    return writeBatch(QStringLiteral("insert or replace into StuInfo values(?,?,?,?,?,?,?)"), columns, error);
}

bool ExamChoiceStore::saveScanPlaceholders(const QVector<ExamStuInfo> &students, int sheetCount, QString *error)
{
    QList<QVariantList> columns;
    for (int i = 0; i < 17; ++i)
        columns.append(QVariantList());
    const QString empty(QLatin1String(""));
    // With more than one sheet, each student gets one row for each page from 1 to `sheetCount`;
    // otherwise a single row with page 0. Two students with 3 sheets give 6 rows.
    const int firstPage = sheetCount > 1 ? 1 : 0;
    const int lastPage = sheetCount > 1 ? sheetCount : 0;
    for (const ExamStuInfo &student : students) {
        for (int page = firstPage; page <= lastPage; ++page) {
            const QString stamp = timeStamp();
            // The 17 values match the 17 placeholders of the insert in order.
            const QVariantList row{nonNull(student.id), nonNull(student.system_no), nonNull(student.exam_id),
                                   nonNull(student.subject_id), nonNull(student.school_id), -1, empty, empty, empty, empty, -1, page, empty, -1, 0,
                                   stamp, stamp};
            for (int c = 0; c < row.size(); ++c)
                columns[c] << row.at(c);
        }
    }
    // `insert or ignore` leaves existing rows with the same key untouched, so saving the
    // placeholders again keeps scan data already stored.
    return writeBatch(QStringLiteral("insert or ignore into ScanInfo values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                      columns, error);
}

bool ExamChoiceStore::updateAnswerCardPath(const QString &path, const QString &examId, const QString &subjectId,
                                           QString *error)
{
    QSqlQuery query(DbConnection::database());
    // Every row of the exam and subject is updated. A statement that matches no row still
    // succeeds.
    if (query.prepare(QStringLiteral("update ExamInfo set AnswerCardPath = ? where ExamId = ? and SubJectid = ?"))) {
        query.addBindValue(path);
        query.addBindValue(examId);
        query.addBindValue(subjectId);
        if (query.exec())
            return true;
    }
    *error = sqlError(query);
    return false;
}
