/*
 * Reads the scan records of the current exam, subject and school and turns them into table and
 * spreadsheet texts. query joins ScanInfo with its exception rows, ExamInfo and StuInfo into
 * ScanRecordInfo values. filtered and passes narrow these by a caption from filterItems, and
 * tableTexts and exportRow derive the error type, card state and sheet from them. Sheet mode reads
 * pages other than 0, student mode page 0. objectiveAnomalyCount counts on its own query.
 */
#include "ScanRecordQuery.h"

#include "DbConnection.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "SheetUtils.h"

#include <QPair>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Positions in query's select list; moving a column in the select means moving it here.
enum Column {
    ColStusysid,
    ColSchoolName,
    ColStuName,
    ColClassName,
    ColState,
    ColErrorCode,
    ColErrorImagepath,
    ColErrorOcrImagepath,
    ColErrorUploadImagepath,
    ColErrorState,
    ColErrorErrorCode,
    ColImagepath,
    ColOcrImagepath,
    ColUploadImagepath,
    ColPage,
    ColIsAbsent,
};

// Paths are stored comma-joined; empty pieces and a NULL value give no entries.
QStringList paths(const QVariant &value)
{
    return value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

int codeOrNone(const QVariant &value)
{
    // NULL comes from the LEFT JOIN when a page has no exception row and reads as -1. Other values
    // go through text, so non-numeric text gives 0.
    return value.isNull() ? -1 : value.toString().toInt();
}

// Exception rows of these kinds stand for the whole student, not one sheet.
bool wholeStudentKind(int code)
{
    return code == JV_ERR_ABSENT || code == JV_ERR_OBJECTIVE || code == JV_ERR_CHOOSE_TOPIC
        || code == JV_ERR_SUBJECTIVE;
}

// Counts the student's exception rows of the four whole-student kinds on any page and in any
// state. A failed query reads as none.
bool hasWholeStudentException(const QString &stusysid)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("SELECT count(*) FROM ScanInfoError WHERE Examid = ? and SubJectid = ? and "
                                 "Schoolid = ? and errorCode in (?,?,?,?) and Stusysid = ?"));
    for (const QVariant &value : QVariantList{context.examId, context.subjectId, context.schoolId, JV_ERR_ABSENT,
                                              JV_ERR_OBJECTIVE, JV_ERR_CHOOSE_TOPIC, JV_ERR_SUBJECTIVE, stusysid})
        query.addBindValue(value);
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

// The kind the records table names an exception code by.
QString tableKind(int code, bool sheetMode)
{
    // Three codes share the admission-number caption. An unknown code gives empty text, which
    // typeAndState turns into an empty pair.
    switch (code) {
    case JV_ERR_IMAGE:
    case JV_ERR_ID_UNRECOGNIZED:
    case JV_ERR_ID_REPEAT:
        return QStringLiteral("准考证异常");
    case JV_ERR_ABSENT:
        return QStringLiteral("缺考");
    case JV_ERR_OBJECTIVE:
        return QStringLiteral("客观题填涂异常");
    case JV_ERR_PAGE_UNRECOGNIZED:
        return QStringLiteral("页码无法识别");
    case JV_ERR_PAGE_MISSING:
        // A sheet's missing partner has no exception row of its own.
        return sheetMode ? QString() : QStringLiteral("缺页");
    case JV_ERR_CHOOSE_TOPIC:
        return QStringLiteral("选做题异常");
    case JV_ERR_SUBJECTIVE:
        return QStringLiteral("主观题异常");
    default:
        return QString();
    }
}

// The kind the spreadsheet names an exception code by: the table's, except
// that it names optional questions its own way and page codes not at all.
QString exportKind(int code)
{
    if (code == JV_ERR_CHOOSE_TOPIC)
        return QStringLiteral("选做题填涂异常");
    if (code == JV_ERR_PAGE_UNRECOGNIZED || code == JV_ERR_PAGE_MISSING)
        return QString();
    return tableKind(code, false);
}

QString handledText(const ScanRecordInfo &record)
{
    // Any state other than open, -1 for no exception row included, reads as handled.
    return record.errorRowState == JV_ERRSTATE_OPEN ? QStringLiteral("未处理") : QStringLiteral("已处理");
}

bool notScanned(const ScanRecordInfo &record)
{
    return record.errorCode == JV_ERR_UNSCANNED || record.state == JV_STATE_UNSCANNED;
}

QString sheetText(const ScanRecordInfo &record)
{
    // Page 1 is the first sheet and any other page the second.
    return record.page == 1 ? QStringLiteral("第一张") : QStringLiteral("第二张");
}

// Error type and card state of a record; `kind` names a code.
template<typename Kind>
QPair<QString, QString> typeAndState(const ScanRecordInfo &record, Kind kind)
{
    // An exception row takes precedence over the page's own code. A kind without a name gives an
    // empty type and state.
    const QString unhandled = QStringLiteral("未处理");
    if (record.errorRowErrorCode != -1) {
        const QString type = kind(record.errorRowErrorCode);
        return type.isEmpty() ? QPair<QString, QString>() : qMakePair(type, handledText(record));
    }
    if (notScanned(record))
        return {QStringLiteral("未扫"), unhandled};
    if (record.errorCode == JV_ERR_NONE)
        return {QStringLiteral("正常"), QStringLiteral("不需要处理")};
    // A scanned page without exception row reads as the kind of its own code.
    const QString type = kind(record.errorCode);
    return type.isEmpty() ? QPair<QString, QString>() : qMakePair(type, unhandled);
}

} // namespace

QStringList ScanRecordQuery::filterItems(bool sheetMode, bool handMarking)
{
    QStringList items = sheetMode
                            ? QStringList{QStringLiteral("全部"),       QStringLiteral("正常"),
                                          QStringLiteral("未扫"),       QStringLiteral("缺页"),
                                          QStringLiteral("缺考"),       QStringLiteral("准考证异常"),
                                          QStringLiteral("客观题填涂异常"), QStringLiteral("选做题异常")}
                            : QStringList{QStringLiteral("全部"),       QStringLiteral("正常"),
                                          QStringLiteral("缺考"),       QStringLiteral("未扫"),
                                          QStringLiteral("准考证异常"), QStringLiteral("客观题填涂异常"),
                                          QStringLiteral("选做题异常")};
    if (handMarking)
        items << QStringLiteral("主观题异常");
    return items;
}

QList<ScanRecordInfo> ScanRecordQuery::query(bool sheetMode, const QString &keyword)
{
    enum class Search { None, Number, Name };
    // A keyword isDigitString accepts searches Stusysid, and any other non-empty one searches the
    // name. Both are LIKE matches on %keyword%, so % or _ in it act as wildcards.
    const Search search = keyword.isEmpty() ? Search::None
                          : isDigitString(keyword) ? Search::Number
                                                   : Search::Name;
    // The LEFT JOIN keeps pages without an exception row, whose b columns are NULL, and a page
    // with several exception rows gives one record each. The inner joins drop pages without an
    // exam or student row.
    QString statement = QStringLiteral(
        "select a.Stusysid,d.StuSchoolName,d.StuName,d.ClassName,a.State,a.errorCode,b.Imagepath,b.OcrImagepath,"
        "b.UploadImagepath,b.State,b.errorCode,a.Imagepath,a.OcrImagepath,a.UploadImagepath, a.Page, a.isAbsent "
        "from ScanInfo a  LEFT JOIN ScanInfoError b ON (a.Stusysid = b.Stusysid and a.Page = b.Page and a.Examid = "
        "b.ExamId AND a.SubJectid = b.SubJectid AND a.Schoolid = b.Schoolid)  JOIN ExamInfo c ON (a.Examid = "
        "c.ExamId AND a.SubJectid = c.SubJectid) JOIN StuInfo d on (a.Stuid = d.StuId and a.Schoolid = d.SchoolId)");
    statement += QStringLiteral(" where a.Examid = ? and a.SubJectid = ? and a.Schoolid = ? ");
    statement += sheetMode ? QStringLiteral(" and a.Page <> 0") : QStringLiteral(" and a.Page = 0");
    switch (search) {
    case Search::None:
        statement += QStringLiteral(" order by a.State, a.Stusysid");
        break;
    case Search::Number:
        statement += QStringLiteral(" and a.Stusysid like ? order by a.Stusysid");
        break;
    case Search::Name:
        statement += QStringLiteral(" and d.StuName like ? order by a.Stusysid");
        break;
    }

    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    query.prepare(statement);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    // The keyword binds after the three context values, matching the placeholder order.
    if (search != Search::None)
        query.addBindValue(QStringLiteral("%") + keyword + QStringLiteral("%"));
    QList<ScanRecordInfo> records;
    // A failed query gives an empty list, the same as no rows.
    if (!query.exec())
        return records;
    while (query.next()) {
        ScanRecordInfo record;
        record.stuSysId = query.value(ColStusysid).toString();
        record.stuSchoolName = query.value(ColSchoolName).toString();
        record.stuName = query.value(ColStuName).toString();
        record.className = query.value(ColClassName).toString();
        record.state = query.value(ColState).toString().toInt();
        record.page = query.value(ColPage).toString().toInt();
        record.imagePaths = paths(query.value(ColErrorImagepath));
        // A scanned second page without exception images is skipped when the student has a
        // whole-student exception, since that exception stands for both sheets.
        if (record.imagePaths.isEmpty() && record.state != JV_STATE_UNSCANNED && record.page == 2
            && hasWholeStudentException(record.stuSysId))
            continue;
        // The exception row's images win, and the page's own images fill in only when it has none.
        if (record.imagePaths.isEmpty())
            record.imagePaths = paths(query.value(ColImagepath));
        record.ocrImagePaths = paths(query.value(ColErrorOcrImagepath));
        if (record.ocrImagePaths.isEmpty())
            record.ocrImagePaths = paths(query.value(ColOcrImagepath));
        record.errorCode = query.value(ColErrorCode).toString().toInt();
        record.errorRowErrorCode = codeOrNone(query.value(ColErrorErrorCode));
        record.errorRowState = codeOrNone(query.value(ColErrorState));
        record.isAbsent = query.value(ColIsAbsent).toString().toInt();
        records.append(record);
    }
    return records;
}

bool ScanRecordQuery::passes(const ScanRecordInfo &r, const QString &filter, bool sheetMode)
{
    // Only the page's errorCode decides scanned here, while notScanned, used for the texts, also
    // looks at State.
    const bool scanned = r.errorCode != JV_ERR_UNSCANNED;
    const int code = r.errorRowErrorCode;
    if (filter == QStringLiteral("全部"))
        return true;
    // Normal needs a clean page code and no exception row at all.
    if (filter == QStringLiteral("正常"))
        return r.errorCode == JV_ERR_NONE && code == -1 && r.errorRowState == -1;
    if (filter == QStringLiteral("未扫"))
        return !scanned;
    if (filter == QStringLiteral("缺页"))
        return sheetMode && r.errorCode == JV_ERR_PAGE_MISSING;
    // In student mode, a page without an exception row also counts as absent by its own code; in
    // sheet mode only an exception row counts.
    if (filter == QStringLiteral("缺考"))
        return scanned
            && (code == JV_ERR_ABSENT || (!sheetMode && code == -1 && r.errorCode == JV_ERR_ABSENT));
    if (filter == QStringLiteral("准考证异常"))
        return scanned
            && (code == JV_ERR_ID_UNRECOGNIZED || code == JV_ERR_ID_REPEAT || (!sheetMode && code == JV_ERR_IMAGE));
    if (filter == QStringLiteral("客观题填涂异常"))
        return scanned && code == JV_ERR_OBJECTIVE;
    if (filter == QStringLiteral("选做题异常"))
        return scanned && code == JV_ERR_CHOOSE_TOPIC;
    if (filter == QStringLiteral("主观题异常"))
        return scanned && code == JV_ERR_SUBJECTIVE;
    // A caption with no branch matches no record.
    return false;
}

QList<ScanRecordInfo> ScanRecordQuery::filtered(const QList<ScanRecordInfo> &records, const QString &filter,
                                                bool sheetMode)
{
    QList<ScanRecordInfo> shown;
    for (const ScanRecordInfo &record : records) {
        if (passes(record, filter, sheetMode))
            shown.append(record);
    }
    return shown;
}

ScanRecordQuery::StatusTexts ScanRecordQuery::tableTexts(const ScanRecordInfo &record, bool sheetMode)
{
    StatusTexts texts;
    // In sheet mode, a scanned page without an exception row always gets its sheet text. An
    // otherwise clean page marked isAbsent, or one with the missing-page code, shows as absent or
    // missing page and unhandled, without going through typeAndState.
    if (sheetMode && record.errorRowErrorCode == -1 && !notScanned(record)) {
        texts.sheet = sheetText(record);
        if (record.errorCode == JV_ERR_NONE && record.isAbsent == 1) {
            texts.errorType = QStringLiteral("缺考");
            texts.cardState = QStringLiteral("未处理");
            return texts;
        }
        if (record.errorCode == JV_ERR_PAGE_MISSING) {
            texts.errorType = QStringLiteral("缺页");
            texts.cardState = QStringLiteral("未处理");
            return texts;
        }
    }
    const QPair<QString, QString> typeState =
        typeAndState(record, [sheetMode](int code) { return tableKind(code, sheetMode); });
    texts.errorType = typeState.first;
    texts.cardState = typeState.second;
    // Whole-student kinds show the sheet as all and other kinds the page's sheet. An empty type
    // leaves the sheet as set above.
    if (sheetMode && !texts.errorType.isEmpty())
        texts.sheet = record.errorRowErrorCode != -1 && wholeStudentKind(record.errorRowErrorCode)
                          ? QStringLiteral("全部")
                          : sheetText(record);
    return texts;
}

QString ScanRecordQuery::uploadText(const ScanRecordInfo &record)
{
    return record.state == JV_STATE_UPLOADED ? QStringLiteral("已上传") : QStringLiteral("未上传");
}

QStringList ScanRecordQuery::exportRow(const ScanRecordInfo &record, int index, bool sheetMode)
{
    // index is zero-based and is shown from 1.
    QStringList row{QString::number(index + 1), record.stuSysId, record.stuSchoolName, record.stuName,
                    record.className};
    if (sheetMode) {
        const int code = record.errorRowErrorCode;
        // Unlike tableTexts, this sheet column names all only for the absent, objective and
        // optional-question kinds, and fills a sheet even when the type is empty.
        row << (code == JV_ERR_ABSENT || code == JV_ERR_OBJECTIVE || code == JV_ERR_CHOOSE_TOPIC
                    ? QStringLiteral("全部")
                    : sheetText(record));
    }
    const QPair<QString, QString> typeState = typeAndState(record, exportKind);
    row << typeState.first << typeState.second << uploadText(record);
    return row;
}

int ScanRecordQuery::objectiveAnomalyCount()
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    // Counts open exception rows with code 6 whose student has no open row of another code. The
    // join ignores Page, so each ScanInfo page of the student pairs with each such row and adds to
    // the count.
    query.prepare(QStringLiteral(
        "SELECT count(1) FROM ScanInfo a left join ScanInfoError b on (a.Stusysid = b.Stusysid and a.Examid = "
        "b.Examid and a.SubJectid = b.SubJectid and a.Schoolid = b.Schoolid) WHERE b.State = 1  and b.errorCode = 6 "
        "and b.Examid = ? and b.SubJectid = ? and b.Schoolid = ? AND a.Stusysid not in (SELECT DISTINCT(Stusysid) "
        "FROM ScanInfoError WHERE State = 1 and errorCode <> 6 and Examid = ? and SubJectid = ? and Schoolid = ?)"));
    // The context is bound twice, once for the outer query and once for the subquery.
    for (const QString &value : {context.examId, context.subjectId, context.schoolId, context.examId,
                                 context.subjectId, context.schoolId})
        query.addBindValue(value);
    int count = 0;
    // A failed query gives 0; otherwise the aggregate's single row gives the count.
    if (!query.exec())
        return 0;
    while (query.next())
        count = query.value(0).toInt();
    return count;
}
