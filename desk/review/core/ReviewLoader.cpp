/*
 * Reads the current exam, subject and school from ScanInfo and ScanInfoError into a ReviewData. It
 * fills one list of items per category of the mode, with handled rows in the last list, plus a
 * students map for hand and sheet mode, the counters and the number of open items. loadScope does
 * this for the whole context or, through ReviewScope, for one student and one exception row.
 * Everything is built in a fresh value that replaces the caller's only at the end, and canLoad
 * keeps a second load from starting while one runs. Query failures leave lists empty and counts at
 * 0 rather than failing the load.
 */
#include "ReviewLoader.h"

#include "DbConnection.h"
#include "GlobalData.h"
#include "RWSubjectInfo.h"
#include "TopicKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVariantList>

#include <functional>

// Which rows a load reads: all of the context's, or one student's and one
// exception row's.
struct ReviewScope
{
    QString sysid;
    QString guid;
    // When whole is true, every row of the context is read and sysid and guid are ignored.
    bool whole = true;

    // The condition on a ScanInfo row (alias `a` when given) and its values.
    QString pageCondition(const char *alias = "") const
    {
        // For example, alias "a." gives " and a.Stusysid = ?"; a whole scope adds nothing.
        return whole ? QString() : QStringLiteral(" and %1Stusysid = ?").arg(QLatin1String(alias));
    }
    QString errorCondition() const
    {
        if (whole)
            return QString();
        // With a guid, the guid's row is read even when it belongs to another student.
        return guid.isEmpty() ? QStringLiteral(" and Stusysid = ?") : QStringLiteral(" and (Stusysid = ? or guid = ?)");
    }
    // These values match the conditions' placeholders one for one, in the same order.
    QVariantList pageValues() const { return whole ? QVariantList() : QVariantList{sysid}; }
    QVariantList errorValues() const
    {
        if (whole)
            return QVariantList();
        return guid.isEmpty() ? QVariantList{sysid} : QVariantList{sysid, guid};
    }
};

namespace {

constexpr char kErrorRows[] = "select * from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ?";
// Callers append their conditions and bind the ids first.
constexpr char kCountBase[] = "select count(1) from ScanInfo where Examid = ? and SubJectid = ? and Schoolid = ?";
constexpr char kErrorCount[] =
    "select count(1) from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ? and guid = ?";
constexpr char kScanInfoBase[] = "select * from ScanInfo where  Examid = ? and SubJectid = ? and Schoolid = ?";

// Students with a page in State 1, 3, 4 or 5 and no open exception row; the subquery takes the ids
// before the outer query does, so callers bind ids(2).
constexpr char kHandStudents[] =
    "select a.Stusysid, b.StuName, a.OcrImagepath, a.AnswerInfo from ScanInfo a left join StuInfo b on "
    "(a.Stuid = b.StuId and a.Schoolid = b.SchoolId) where State in (1,3,4,5)               and a.Stusysid not in "
    "(SELECT DISTINCT(Stusysid) FROM ScanInfoError WHERE  State = 1 and Examid = ? and SubJectid = ? and Schoolid = ?) "
    "and a.Examid = ? and a.SubJectid = ? and a.Schoolid = ?";
constexpr char kStudentsOrder[] = " order by a.Stusysid, a.Page";
// The hand query without errorCode 8 pages, which loadSheetPages lists apart.
constexpr char kSheetStudents[] =
    "select a.errorCode, a.Stusysid, b.StuName, a.OcrImagepath, a.AnswerInfo from ScanInfo a left join StuInfo b on "
    "(a.Stuid = b.StuId and a.Schoolid = b.SchoolId) where State in (1,3,4,5)             and errorCode <> 8             "
    "and a.Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfoError WHERE  State = 1 and Examid = ? and SubJectid "
    "= ? and Schoolid = ?) and a.Examid = ? and a.SubJectid = ? and a.Schoolid = ?";
constexpr char kAbsentCompletion[] = "SELECT Imagepath, OcrImagepath, Page FROM ScanInfo WHERE Stusysid = ? and "
                                     "isAbsent = 0 and Examid = ? and SubJectid = ? and Schoolid = ?";
constexpr char kLastAbsentCompletion[] = "SELECT Imagepath, OcrImagepath,Page FROM ScanInfo WHERE Stusysid = ? and "
                                         "isAbsent = 0 and Examid = ? and SubJectid = ? and  Schoolid = ?";

// Page rows with errorCode 0 of students that have no exception row in any state.
constexpr char kNormalStuNum[] =
    "select count(1) from ScanInfo where Stusysid not in(select DISTINCT Stusysid from ScanInfoError where Examid = ? "
    "and SubJectid = ? and Schoolid = ?) and Examid = ? and SubJectid = ? and Schoolid = ? and State <>-1 and "
    "errorCode = 0";
// Joins pages to exception rows by student; callers add the conditions on b.
constexpr char kErrorStuBase[] =
    "select count(distinct a.Stusysid) from ScanInfo a inner join  ScanInfoError b where a.Stusysid = b.Stusysid and "
    "a.Examid = ? and a.SubJectid = ? and a.Schoolid = ? ";
// Bound with three States and two codes, then the subquery's ids.
constexpr char kUnUploadTail[] =
    " and State in(?,?,?) and errorCode in(?,?)  AND Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfoError "
    "WHERE State = 1 and errorCode <> 6 and Examid = ? and SubJectid = ? and Schoolid = ?)";

constexpr char kSheetNormalStuNum[] =
    "select count(*) from ScanInfo where State <> -1 and errorCode = 0 and  Stusysid not in (SELECT DISTINCT(Stusysid) "
    "FROM ScanInfo where isAbsent <> 0 and  Examid = ? and SubJectid = ? and Schoolid = ? UNION ALL SELECT "
    "DISTINCT(Stusysid) FROM ScanInfoError where errorCode = 9 and State = 1 and Examid = ? and SubJectid = ? and "
    "Schoolid = ?) and Examid = ? and SubJectid = ? and Schoolid = ? ";
// Bound with the ids, an isAbsent value and an errorCode, then the ids again and a State.
constexpr char kSheetUnhandled[] =
    " SELECT count(distinct Stusysid) FROM (              select distinct Stusysid from ScanInfo  WHERE Examid = ? and "
    "SubJectid = ? and Schoolid = ? and (isAbsent = ? or errorCode = ?)             UNION ALL             SELECT "
    "distinct Stusysid from ScanInfoError  WHERE Examid = ? and SubJectid = ? and Schoolid = ? and State = ?)";
// Bound with the ids three times, then the errorCode.
constexpr char kSheetHandled[] =
    "SELECT count(distinct Stusysid) from ScanInfoError          WHERE Examid = ? and SubJectid = ? and Schoolid = ? "
    "and State = 2          and Stusysid not in(         SELECT DISTINCT Stusysid from (        SELECT distinct "
    "Stusysid from ScanInfoError  WHERE Examid = ? and SubJectid = ? and Schoolid = ? and State = 1         UNION ALL  "
    "       SELECT distinct Stusysid from ScanInfo WHERE Examid = ? and SubJectid = ? and Schoolid = ? and errorCode = "
    "?)        ) ";
constexpr char kSheetUnUploadTail[] =
    " and errorCode = 0 and State <> 5 and Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfo where isAbsent = 1 "
    "and  Examid = ? and SubJectid = ? and Schoolid = ? UNION ALL SELECT DISTINCT(Stusysid) FROM ScanInfoError where "
    "errorCode = 9 and State = 1 and Examid = ? and SubJectid = ? and Schoolid = ?)";
// Placeholder rows of students that have no scanned page at all.
constexpr char kSheetUnscanned[] =
    "select count(1) from ScanInfo where State = -1 and Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfo where "
    "State <> -1 and  Examid = ? and SubJectid = ? and Schoolid = ?) and  Examid = ? and SubJectid = ? and Schoolid = ?";

// errorCode -> category of an open row, per mode; -1 joins no list.
int normalCategory(int code)
{
    // For example, code 6 goes to category 4 in normal and hand mode but to category 6 in sheet
    // mode.
    switch (code) {
    case 3: return 0;
    case 5: return 1;
    case 4: return 2;
    case 1: return 3;
    case 6: return 4;
    case 9: return 5;
    default: return -1;
    }
}

int sheetCategory(int code)
{
    // Sheet categories 4 and 5 are not mapped here; loadSheetPages fills them from ScanInfo.
    switch (code) {
    case 1: return 0;
    case 7: return 1;
    case 3: return 2;
    case 5: return 3;
    case 6: return 6;
    case 9: return 7;
    case 10: return 8;
    default: return -1;
    }
}

QStringList imageParts(const QString &text)
{
    // For example, "a.jpg,b.jpg," gives two paths: the trailing comma that joinPaths adds leaves
    // no empty part.
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The current exam, subject and school, `times` times over.
QVariantList ids(int times)
{
    // For example, ids(2) gives exam, subject, school, exam, subject, school, for statements whose
    // subquery and outer query each take the three ids.
    const GlobalData::ExamContext context = GlobalData::examContext();
    QVariantList values;
    for (int i = 0; i < times; ++i)
        values << context.examId << context.subjectId << context.schoolId;
    return values;
}

// Runs `statement` with positional values and hands each row to `row`;
// false when it does not execute.
bool eachRow(const QString &statement, const QVariantList &values, const std::function<void(const QSqlQuery &)> &row)
{
    QSqlQuery query(GlobalData::g_db());
    // Forward-only, since each row is read once, in order.
    query.setForwardOnly(true);
    // A failed prepare or exec reads no rows, so callers that ignore the result just see an empty
    // result.
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return false;
    while (query.next())
        row(query);
    return true;
}

int countOf(const QString &statement, const QVariantList &values)
{
    // Only the first row's first column counts; no row and a failed statement both give 0.
    int value = 0;
    bool first = true;
    eachRow(statement, values, [&](const QSqlQuery &query) {
        if (first)
            value = query.value(0).toInt();
        first = false;
    });
    return value;
}

QString text(const QSqlQuery &query, const char *column)
{
    // A column the row lacks gives an invalid value, read as empty text here and as 0 by number().
    return query.value(QLatin1String(column)).toString();
}

int number(const QSqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toInt();
}

// The fields every item of a row carries.
StuScanInfo baseItem(const QSqlQuery &query)
{
    StuScanInfo item;
    item.m_errorCode = number(query, "errorCode");
    item.m_sysid = text(query, "Stusysid");
    item.m_ocrImagePaths = imageParts(text(query, "OcrImagepath"));
    item.m_imagePaths = imageParts(text(query, "Imagepath"));
    return item;
}

StuScanInfo openItem(const QSqlQuery &query, ReviewLoader::Mode mode)
{
    StuScanInfo item = baseItem(query);
    item.m_guid = text(query, "guid");
    item.m_sheet = number(query, "Page");
    item.m_objectExcept = text(query, "ObjectExcept");
    item.m_answerInfo = text(query, "AnswerInfo");
    item.m_uploadImagePath = text(query, "UploadImagepath");
    item.m_chooseTopicExcept = text(query, "ChooseTopicExcept").toUtf8();
    // ErrorData is read in hand and sheet mode, isAbsent in sheet mode only.
    if (mode != ReviewLoader::Mode::Normal)
        item.m_errorData = text(query, "ErrorData").toUtf8();
    if (mode == ReviewLoader::Mode::Sheet)
        item.m_isAbsent = number(query, "isAbsent");
    return item;
}

StuScanInfo handledItem(const QSqlQuery &query, ReviewLoader::Mode mode)
{
    // Handled rows get no guid or upload path; sheet mode adds the page and isAbsent, the other
    // modes the choose-topic data.
    StuScanInfo item = baseItem(query);
    item.m_objectExcept = text(query, "ObjectExcept");
    item.m_answerInfo = text(query, "AnswerInfo");
    if (mode == ReviewLoader::Mode::Sheet) {
        item.m_sheet = number(query, "Page");
        item.m_isAbsent = number(query, "isAbsent");
    } else {
        item.m_chooseTopicExcept = text(query, "ChooseTopicExcept").toUtf8();
    }
    return item;
}

// A missing page or an absent page, read from ScanInfo.
StuScanInfo pageItem(const QSqlQuery &query)
{
    StuScanInfo item = baseItem(query);
    item.m_sheet = number(query, "Page");
    item.m_uploadImagePath = text(query, "UploadImagepath");
    item.m_isAbsent = number(query, "isAbsent");
    return item;
}

// A students-map entry holding a copy of the template student, which the
// caller resets once per load.
StudentItemInfo studentEntry(const QString &stuSysId, const QString &stuName, const QString &ocrImagePath,
                             const RWStudentInfo &templateStudent)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    StudentItemInfo entry;
    entry.stuName = stuName;
    entry.stuSysId = stuSysId;
    entry.examId = context.examId;
    entry.subjectId = context.subjectId;
    entry.schoolId = context.schoolId;
    entry.ocrImagePath = ocrImagePath;
    entry.stuInfo = templateStudent;
    return entry;
}

const RWStudentInfo &resetTemplateStudent()
{
    // Resets the record from currentStudentInfo() and returns it, so all of one load's entries
    // start from the same reset state.
    RWStudentInfo *templateStudent = currentStudentInfo();
    templateStudent->reset();
    return *templateStudent;
}

void loadHandStudents(const ReviewScope &scope, QMap<QString, StudentItemInfo> &students)
{
    const RWStudentInfo &templateStudent = resetTemplateStudent();
    eachRow(QLatin1String(kHandStudents) + scope.pageCondition("a.") + QLatin1String(kStudentsOrder),
            ids(2) << scope.pageValues(), [&](const QSqlQuery &query) {
                StudentItemInfo entry = studentEntry(text(query, "Stusysid"), text(query, "StuName"),
                                                     text(query, "OcrImagepath"), templateStudent);
                entry.stuInfo.fromJson(query.value(QLatin1String("AnswerInfo")).toByteArray());
                entry.score = subjectInfo().scoreUtil.getTotalScore(entry.stuInfo);
                // A student with several qualifying pages keeps the entry of the last row read,
                // the highest page, because insert replaces the earlier entry.
                students.insert(entry.stuSysId, entry);
            });
}

// A student's pages merge into one entry: their images, and their answers
// into the record the earlier pages filled.
void loadSheetStudents(const ReviewScope &scope, QMap<QString, StudentItemInfo> &students)
{
    const RWStudentInfo &templateStudent = resetTemplateStudent();
    eachRow(QLatin1String(kSheetStudents) + scope.pageCondition("a.") + QLatin1String(kStudentsOrder),
            ids(2) << scope.pageValues(), [&](const QSqlQuery &query) {
                const QString stuSysId = text(query, "Stusysid");
                const QString rowImages = text(query, "OcrImagepath");
                StudentItemInfo entry = studentEntry(stuSysId, text(query, "StuName"), rowImages, templateStudent);
                // For example, earlier images "p1,p2," and row images "p2,p3," leave "p1,p2,p3,"
                // on the earlier entry, which the new entry then takes along with its answers.
                const auto earlier = students.find(stuSysId);
                if (earlier != students.end()) {
                    QStringList held = imageParts(earlier->ocrImagePath);
                    for (const QString &part : imageParts(rowImages)) {
                        if (held.contains(part))
                            continue;
                        held << part;
                        earlier->ocrImagePath += part + QLatin1Char(',');
                    }
                    entry.stuInfo = earlier->stuInfo;
                    entry.ocrImagePath = earlier->ocrImagePath;
                }
                // For a row whose answers do not parse, nothing is inserted, but the images merged
                // above stay on the earlier entry.
                if (!entry.stuInfo.fromJson(query.value(QLatin1String("AnswerInfo")).toByteArray()))
                    return;
                entry.score = subjectInfo().scoreUtil.getTotalScore(entry.stuInfo);
                students.insert(stuSysId, entry);
            });
}

// Appends the images of the student's first non-absent page to an absent
// item that holds at most two OCR images.
void completeAbsent(StuScanInfo &item, const char *statement)
{
    if (item.m_ocrImagePaths.size() > 2)
        return;
    QVariantList values{item.m_sysid};
    values << ids(1);
    bool first = true;
    // Only the first row read is used, in whatever order the statement returns the pages.
    eachRow(QLatin1String(statement), values, [&](const QSqlQuery &query) {
        if (!first)
            return;
        first = false;
        item.m_ocrImagePaths << imageParts(text(query, "OcrImagepath"));
        item.m_imagePaths << imageParts(text(query, "Imagepath"));
    });
}

void loadSheetPages(const ReviewScope &scope, QVector<QList<StuScanInfo>> &lists)
{
    // Category 4 holds one item for each errorCode 8 page in the scope.
    eachRow(QLatin1String(kScanInfoBase) + QLatin1String(" and errorCode = 8") + scope.pageCondition()
                + QLatin1String(" order by Stusysid, Page"),
            ids(1) << scope.pageValues(), [&](const QSqlQuery &query) { lists[4].append(pageItem(query)); });

    QList<StuScanInfo> &absent = lists[5];
    QString previous;
    // Absent pages come ordered by student, so consecutive rows of one student merge into one
    // category 5 item.
    eachRow(QLatin1String(kScanInfoBase) + QLatin1String(" and errorCode = 0 and isAbsent = 1") + scope.pageCondition()
                + QLatin1String(" order by Stusysid, rowid"),
            ids(1) << scope.pageValues(), [&](const QSqlQuery &query) {
                const StuScanInfo item = pageItem(query);
                // For example, rows A1, A2 and B1 give item A with both pages' images, completed
                // when B1 arrives, then item B, completed after the loop.
                if (!absent.isEmpty() && item.m_sysid == previous) {
                    absent.last().m_ocrImagePaths << item.m_ocrImagePaths;
                    absent.last().m_imagePaths << item.m_imagePaths;
                    return;
                }
                if (!absent.isEmpty())
                    completeAbsent(absent.last(), kAbsentCompletion);
                previous = item.m_sysid;
                absent.append(item);
            });
    if (!absent.isEmpty())
        completeAbsent(absent.last(), kLastAbsentCompletion);
}

void loadErrorRows(ReviewLoader::Mode mode, const ReviewScope &scope, QVector<QList<StuScanInfo>> &lists)
{
    // Sheet mode also orders by page, so a student's pages are listed in order.
    const QString order = mode == ReviewLoader::Mode::Sheet ? QStringLiteral(" order by Stusysid, Page, rowid")
                                                            : QStringLiteral(" order by Stusysid, rowid");
    QVariantList values = ids(1);
    // State 1 is the open state; the same values, that State included, also serve the handled
    // query's State <> ?.
    values << 1 << scope.errorValues();
    eachRow(QLatin1String(kErrorRows) + QLatin1String(" and State = ?") + scope.errorCondition() + order, values,
            [&](const QSqlQuery &query) {
                const int category = ReviewLoader::openCategory(mode, number(query, "errorCode"));
                // A code the mode does not map is left out of every list.
                if (category >= 0)
                    lists[category].append(openItem(query, mode));
            });
    if (mode == ReviewLoader::Mode::Sheet)
        loadSheetPages(scope, lists);
    // Every row that is not open goes to the last list, the handled one.
    eachRow(QLatin1String(kErrorRows) + QLatin1String(" and State <> ?") + scope.errorCondition()
                + QLatin1String(" order by Stusysid, rowid"),
            values, [&](const QSqlQuery &query) { lists.last().append(handledItem(query, mode)); });
}

ReviewCounters normalCounters()
{
    ReviewCounters c;
    c.planStuNum = countOf(QLatin1String(kCountBase), ids(1));
    // The trailing order by does not change the count.
    c.unscannedStuNum = countOf(QLatin1String(kCountBase) + QLatin1String(" and State = ? order by Stusysid"),
                                ids(1) << -1);
    c.normalStuNum = countOf(QLatin1String(kNormalStuNum), ids(2));
    const int withErrors = countOf(
        QLatin1String(kErrorStuBase) + QLatin1String(" and b.Examid = ? and b.SubJectid = ? and b.Schoolid = ?"),
        ids(2));
    c.unhandledErrorStuNum = countOf(
        QLatin1String(kErrorStuBase)
            + QLatin1String(" and b.State = ? and b.Examid = ? and b.SubJectid = ? and b.Schoolid = ?"),
        ids(1) << 1 << ids(1));
    // Handled is the number of students with any exception row minus those with an open one, so a
    // student with both counts as unhandled.
    c.handledErrorStuNum = withErrors - c.unhandledErrorStuNum;
    c.uploadedStuNum = countOf(QLatin1String(kCountBase) + QLatin1String(" and State = ?"), ids(1) << 5);
    c.unUploadStuNum =
        countOf(QLatin1String(kCountBase) + QLatin1String(kUnUploadTail), ids(1) << 1 << 3 << 4 << 0 << 4 << ids(1));
    // Both terms count ScanInfo rows that match their conditions.
    c.successStuNum = c.unUploadStuNum + c.uploadedStuNum;
    return c;
}

ReviewCounters sheetCounters()
{
    ReviewCounters c;
    c.planStuNum = countOf(QLatin1String(kCountBase), ids(1));
    c.normalStuNum = countOf(QLatin1String(kSheetNormalStuNum), ids(3));
    // Bound with the ids, isAbsent 1 and errorCode 8, then the ids and the open State 1.
    c.unhandledErrorStuNum = countOf(QLatin1String(kSheetUnhandled), ids(1) << 1 << 8 << ids(1) << 1);
    // Three id triples, then errorCode 8.
    c.handledErrorStuNum = countOf(QLatin1String(kSheetHandled), ids(3) << 8);
    c.unUploadStuNum = countOf(QLatin1String(kCountBase) + QLatin1String(kSheetUnUploadTail), ids(3));
    c.uploadedStuNum = countOf(QLatin1String(kCountBase) + QLatin1String(" and State = 5"), ids(1));
    c.unscannedStuNum = countOf(QLatin1String(kSheetUnscanned), ids(2));
    c.successStuNum = c.unUploadStuNum + c.uploadedStuNum;
    return c;
}

} // namespace

QString ReviewLoader::joinPaths(const QStringList &paths)
{
    QString text;
    // Every path is followed by a comma, the last one too: {"a","b"} gives "a,b,", and no paths
    // give an empty string.
    for (const QString &path : paths)
        text += path + QLatin1Char(',');
    return text;
}

int ReviewLoader::categoryCount(Mode mode)
{
    // The last category of each mode is the handled list: 6 in normal, 7 in hand and 9 in sheet
    // mode.
    switch (mode) {
    case Mode::Normal: return 7;
    case Mode::Hand: return 8;
    case Mode::Sheet: return 10;
    }
    return 0;
}

int ReviewLoader::openCategory(Mode mode, int errorCode)
{
    switch (mode) {
    case Mode::Normal: return normalCategory(errorCode);
    // Hand mode maps code 10 to category 6, the one category normal mode lacks.
    case Mode::Hand: return errorCode == 10 ? 6 : normalCategory(errorCode);
    case Mode::Sheet: return sheetCategory(errorCode);
    }
    return -1;
}

bool ReviewLoader::load(Mode mode, bool &canLoad, ReviewData &data)
{
    return loadScope(mode, ReviewScope(), canLoad, data);
}

bool ReviewLoader::loadStudent(Mode mode, const QString &sysid, const QString &guid, bool &canLoad, ReviewData &data)
{
    ReviewScope scope;
    scope.sysid = sysid;
    scope.guid = guid;
    scope.whole = false;
    return loadScope(mode, scope, canLoad, data);
}

bool ReviewLoader::loadScope(Mode mode, const ReviewScope &scope, bool &canLoad, ReviewData &data)
{
    // While a load runs, or when the caller has turned loading off, the call gets false and data
    // is left untouched.
    if (!canLoad)
        return false;
    canLoad = false;

    // Built apart and assigned at the end, so data never holds a half-loaded state.
    ReviewData fresh;
    fresh.lists.resize(categoryCount(mode));
    if (mode == Mode::Hand)
        loadHandStudents(scope, fresh.students);
    else if (mode == Mode::Sheet)
        loadSheetStudents(scope, fresh.students);
    loadErrorRows(mode, scope, fresh.lists);
    fresh.counters = mode == Mode::Sheet ? sheetCounters() : normalCounters();
    // For one student, rowKnown tells whether the guid's exception row still exists, or, with no
    // guid, the student's page rows.
    if (!scope.whole)
        fresh.rowKnown = scope.guid.isEmpty()
            ? countOf(QLatin1String(kCountBase) + scope.pageCondition(), ids(1) << scope.pageValues()) > 0
            : countOf(QLatin1String(kErrorCount), ids(1) << scope.guid) > 0;
    // Every list except the last, handled one counts toward the open items.
    for (int i = 0; i + 1 < fresh.lists.size(); ++i)
        fresh.openItems += fresh.lists.at(i).size();

    data = fresh;
    canLoad = true;
    return true;
}

QString ReviewLoader::badgeText(int openItems)
{
    // For example, 0 gives empty text, 57 gives "57", and 100 or more gives "99+".
    if (openItems <= 0)
        return QString();
    return openItems >= 100 ? QStringLiteral("99+") : QString::number(openItems);
}

void ReviewLoader::updateSubjectErrorData(QByteArray &errorData, const QByteArray &answerInfo)
{
    // Keeps the error entries whose question is missing from the answers or whose score equals the
    // answer's score, and drops the rest.
    RWStudentInfo student;
    student.reset();
    student.fromJson(answerInfo);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(errorData, &parseError);
    // Error data that does not parse is left as it was; data that parses but is not an array reads
    // as empty and gets cleared.
    if (parseError.error != QJsonParseError::NoError)
        return;

    QJsonArray kept;
    for (const QJsonValue &value : document.array()) {
        AnswerQuestionInfo entry;
        entry.fromJson(value.toObject());
        // For example, an entry with score 2 stays when the answer scores 2 and goes when it
        // scores 3.
        const auto item = student.answerQuestions.constFind(getTopicKey(entry.ix, entry.blockIndex));
        // NaN on either side compares unequal, so it counts as changed.
        if (item != student.answerQuestions.constEnd() && !(item->score == entry.score))
            continue;
        kept.append(entry.toJson());
    }
    // With no entry left, errorData becomes an empty byte array rather than "[]".
    errorData = kept.isEmpty() ? QByteArray() : QJsonDocument(kept).toJson(QJsonDocument::Compact);
}
