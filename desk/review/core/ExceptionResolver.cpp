/*
 * Writes the outcome of settling scan exceptions to the ScanInfo page rows and ScanInfoError
 * exception rows of the current exam, subject and school. resolve picks a path by mode and
 * category: deleteItem or markItem in normal and hand mode, resolveSheet in sheet mode. Each path
 * runs inside one DbTransaction and ends in commit, so any failed step returns its logged text
 * before the commit. The page helpers readPage, resetPage, settleStudent and postAgain are shared
 * by those paths and by updateScanInfoPage, which callers run inside their own transaction. The
 * other public methods each run a fixed sequence of statements.
 */
#include "ExceptionResolver.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "RWDataManager.h"
#include "ReviewStatements.h"
#include "SheetUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace {

using namespace ReviewStatements;

// Log prefixes: resolve and its helpers log under the first, ignoreObjectivesBeforeUpload under
// the second.
constexpr char kDealTag[] = "[JVMainWindows::DealErrorData]:";
constexpr char kIgnoreTag[] = "[JVMainWindows::OnIgnoreAll]:";

// Success texts that logOk writes after a step; each step always uses the same one of the two.
constexpr char kOk[] = "DataBase OK";
constexpr char kOkDot[] = "DataBase OK.";

// Deletes every exception row of a guid in the current context, whatever its error code.
constexpr char kDeleteByGuid[] =
    "delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ? and guid = ?";
// Counts the student's exception rows left under other guids, in any state; deleteItem resets the
// page only when this is 0.
constexpr char kCountOtherRows[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                   "Schoolid = ? and Stusysid = ? and guid <> ? ";
// The same count narrowed to one page, for sheet mode, where each page is settled on its own.
constexpr char kCountOtherPageRows[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                       "Schoolid = ? and Stusysid = ? and Page = ? and guid <> ?";
// Rewrites one page row. The first nine values are a full page in the layout unscannedPage()
// returns; then come the student, the three ids and the page.
constexpr char kWritePage[] =
    "update ScanInfo SET State = ?, Imagepath = ?, OcrImagepath = ?, UploadImagepath = ?, AnswerInfo = ?, "
    "errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,UpdataTime = datetime('now','localtime') where Stusysid "
    "= ? and Examid = ? and SubJectid = ? and Schoolid = ? and Page = ?";
// kWritePage without the page condition, so it rewrites all of a student's page rows at once.
constexpr char kResetStudentPages[] =
    "update ScanInfo SET State = ?, Imagepath = ?, OcrImagepath = ?, UploadImagepath = ?, AnswerInfo = ?, "
    "errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,UpdataTime = datetime('now','localtime') where Stusysid "
    "= ? and Examid = ? and SubJectid = ? and Schoolid = ?";
// Marks the row of one guid and code; other rows under the same guid keep their state.
constexpr char kMarkByGuid[] = "update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime') where "
                               "guid = ? and errorCode = ? and Examid = ? and SubJectid = ? and Schoolid = ?";
// Bound with JV_ERRSTATE_OPEN after the mark above, so it counts what is still open under the
// guid.
constexpr char kCountOpenByGuid[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                    "Schoolid = ?  and State = ? and guid = ?";
constexpr char kReadPage[] = "select * from ScanInfo where Stusysid = ? and Examid = ? and SubJectid = ?  and "
                             "Schoolid = ? and Page = ?";
// Placeholders stay; an empty upload path keeps the row's own.
constexpr char kSettleStudent[] =
    "update ScanInfo set State = ?,errorCode = ?,UploadImagepath = case when ? = '' then UploadImagepath else ? "
    "end,UpdataTime = datetime('now','localtime') WHERE  Examid = ? and SubJectid = ? and Schoolid = ?  and "
    "Stusysid = ? and State <> -1";
// Deletes only the rows of one code under a guid; a confirmed absence uses it to drop the guid's
// objective row.
constexpr char kDeleteGuidCode[] = "delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ? "
                                   "and guid = ? and errorCode = ?";
// The images are bound in the form pathListText joins them, so a row matches only when its stored
// text is identical.
constexpr char kDeleteHandledSameImages[] = "DELETE FROM ScanInfoError WHERE Imagepath = ? and State = 2 and Examid "
                                            "= ? and SubJectid = ? and Schoolid = ?;";
// Sets isAbsent on every page row of the student, placeholders included.
constexpr char kSetAbsent[] = "UPDATE ScanInfo set isAbsent = ?,UpdataTime = datetime('now','localtime') WHERE "
                              "Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ?";
// A posted (or batched) student whose presence the operator settled again
// goes back to the answers-ready state, so the next upload posts the change.
constexpr char kPostAgain[] = "UPDATE ScanInfo set State = 3,UpdataTime = datetime('now','localtime') WHERE "
                              "Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and State in (4,5) "
                              "and ifnull(UploadImagepath,'') <> ''";
// Positional insert of a full exception row; SQLite skips a row that conflicts with an existing
// unique key instead of failing.
constexpr char kInsertError[] = "insert or ignore into ScanInfoError values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Its ids are bound subject, exam, school, in the order the statement names them.
constexpr char kCountConfirmedAbsence[] = "select count(1) from ScanInfoError where SubJectid = ? and Examid = ? "
                                          "and Schoolid = ? and Stusysid = ? and Page = ? and State = ? and "
                                          "errorCode = ?";

// The open objective rows that are the only open row of their guid.
constexpr char kLoneObjectives[] =
    "SELECT guid, Stusysid, Page FROM ScanInfoError WHERE guid in (SELECT guid FROM(SELECT  guid, COUNT(1) as num "
    "FROM ScanInfoError WHERE State = 1 and Examid = ? and SubJectid = ? and Schoolid = ? GROUP BY  guid) a WHERE "
    "a.num = 1) and errorCode = 6 and State = 1 and Examid = ? and SubJectid = ? and Schoolid = ? and guid <> ''";
// The State = 1 condition leaves rows that are already settled untouched.
constexpr char kMarkObjective[] =
    "update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime') where guid = ? and errorCode = ? "
    "and State = 1 and Examid = ? and SubJectid = ? and Schoolid = ?";
// The page of a row, bound with its student, page and ids, then the same
// again for the open rows that keep it unsettled.
constexpr char kNoOpenRowOnPage[] =
    " and Stusysid = ? and Page = ? and Examid = ? and SubJectid = ? and Schoolid = ? and not exists (select 1 from "
    "ScanInfoError where State = 1 and Stusysid = ? and Page = ? and Examid = ? and SubJectid = ? and Schoolid = ?)";
// kNoOpenRowOnPage is appended to this and the next two statements. This one clears errorCode on
// pages outside State -1 and 2 and leaves State 2 pages to the next two.
constexpr char kClearPageCode[] = "UPDATE ScanInfo set errorCode = 0,UpdataTime = datetime('now','localtime') WHERE "
                                  "State <> -1 and State <> 2";
// State 2 pages with an empty upload path become State 1, and the next statement moves those with
// a path to State 3, as settledState would.
constexpr char kSettlePageNoUpload[] = "UPDATE ScanInfo set State = 1,errorCode =0,UpdataTime = "
                                       "datetime('now','localtime') WHERE State = 2 and UploadImagepath = ''";
constexpr char kSettlePageUploaded[] = "UPDATE ScanInfo set State = 3,errorCode =0,UpdataTime = "
                                       "datetime('now','localtime') WHERE State = 2 and UploadImagepath <> ''";

// Puts the student's scanned pages back to absence pending; placeholder rows keep their isAbsent.
constexpr char kPendingAbsence[] =
    "UPDATE  ScanInfo set isAbsent = 1,UpdataTime = datetime('now','localtime') WHERE Stusysid = ? and Examid = ? "
    "and SubJectid = ? and Schoolid = ? and State <> -1;";
// Reopens the student's rows of one code, whatever their current state.
constexpr char kReopenAbsence[] = "UPDATE  ScanInfoError set State = 1,UpdataTime = datetime('now','localtime') "
                                  "WHERE Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and "
                                  "errorCode = ?;";
// Deletes the student's rows of the three bound codes.
constexpr char kDeleteCodes[] = "DELETE FROM ScanInfoError WHERE Examid = ? and SubJectid = ? and Schoolid = ? and "
                                "errorCode in (?,?,?) and Stusysid = ?;";

// Format of the two time values written into inserted exception rows.
constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

QString textOf(const QString &value)
{
    // A null QString becomes an empty, non-null one, so the bound value is an empty string rather
    // than a null one.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

void logOk(const char *text)
{
    // Level 0, below the level 1 progress lines and the level 2 failures of this file.
    g_dovavodarLogger(0) << kDealTag << text;
}

// Logs the failure at Warning and gives its text to the caller.
QString failed(const char *text)
{
    // The returned text is the whole logged line with its tag, for example the tag followed by
    // "DataBase Fail1".
    const QString line = QLatin1String(kDealTag) + QLatin1String(text);
    g_dovavodarLogger(2) << line;
    return line;
}

// The nine leading values of kWritePage for a page never scanned: placeholder state, empty paths
// and answers, the unscanned code, FirstCheck -1 and not absent.
QVariantList unscannedPage()
{
    const QString empty = QLatin1String("");
    return {JV_STATE_UNSCANNED, empty,          empty,         empty,        empty,
            JV_ERR_UNSCANNED,   empty,          -1,            JV_ABSENT_NO};
}

// The defaults describe a placeholder page, used when the row is missing and, in
// updateScanInfoPage, when it cannot be read.
struct PageRow
{
    int state = JV_STATE_UNSCANNED;
    int errorCode = JV_ERR_UNSCANNED;
    QString uploadPath;
};

// The item's page row; nothing when the query fails, placeholder values when
// there is no row.
std::optional<PageRow> readPage(const QString &stusysid, int page)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, kReadPage, QVariantList{stusysid} + examIds() + QVariantList{page}))
        return std::nullopt;
    PageRow row;
    // If there were several rows, the last one's values would win; with no row the defaults stay.
    while (query.next()) {
        row.state = query.value(QStringLiteral("State")).toInt();
        row.errorCode = query.value(QStringLiteral("errorCode")).toInt();
        row.uploadPath = query.value(QStringLiteral("UploadImagepath")).toString();
    }
    return row;
}

QString firstNonEmpty(const QString &a, const QString &b)
{
    // Used to prefer the item's upload path and to fall back to the page row's when the item has
    // none.
    return a.isEmpty() ? b : a;
}

bool resetPage(const QString &stusysid, int page)
{
    // Puts one page back to the placeholder values; it opens no transaction of its own.
    return exec(kWritePage, unscannedPage() + QVariantList{stusysid} + examIds() + QVariantList{page});
}

// Commits; a failed commit is a failure of the resolution.
QString commit(DbTransaction &transaction)
{
    return transaction.commit() ? QString() : failed("DataBase commit Fail");
}

// Normal and hand mode: categories 0, 1 and 3.
QString deleteItem(DbTransaction &transaction, const StuScanInfo &item, bool debugResetError)
{
    // Every row of the guid is deleted, not just the one with the item's code.
    if (!exec(kDeleteByGuid, examIds() + QVariantList{item.m_guid}))
        return failed("DataBase Fail1");
    qDebug() << "delete Success";
    logOk(kOk);

    // A failed count is logged and taken as 0, so the page reset below still runs.
    std::optional<int> others = countOf(kCountOtherRows, examIds() + QVariantList{item.m_sysid, item.m_guid});
    if (others) {
        logOk(kOk);
    } else {
        g_dovavodarLogger(2) << kDealTag << "DataBase Fail2.";
        others = 0;
    }
    // While another guid still has rows for the student, the page row stays as it is.
    if (*others > 0)
        return commit(transaction);

    QSqlQuery query(GlobalData::g_db());
    // Resets page 0 of the student whatever item.m_sheet is; debugResetError is true only in
    // normal mode, and then the query error is printed.
    if (!exec(query, kWritePage, unscannedPage() + QVariantList{item.m_sysid} + examIds() + QVariantList{0})) {
        if (debugResetError)
            qDebug() << query.lastError();
        return failed("DataBase Fail3");
    }
    logOk(kOkDot);
    return commit(transaction);
}

bool postAgain(const QString &stusysid)
{
    // Only rows in State 4 or 5 with an upload path change; when none match, the call still
    // succeeds.
    return exec(kPostAgain, QVariantList{stusysid} + examIds());
}

// Every page row of the student settled, with the absence code or none.
bool settleStudent(const StuScanInfo &item, int settled, int errorCode)
{
    // The upload path is bound twice, once for the CASE test and once as the new value; the
    // student is posted again only after the settle succeeded.
    return exec(kSettleStudent, QVariantList{settled, errorCode, item.m_uploadImagePath, item.m_uploadImagePath}
                                    + examIds() + QVariantList{item.m_sysid})
        && postAgain(item.m_sysid);
}

// Normal and hand mode: every category but 0, 1 and 3.
QString markItem(DbTransaction &transaction, int category, StuScanInfo &item, bool absent)
{
    // Only category 2 with absent set confirms an absence; every other mark, a refused absence
    // included, records the row as handled.
    const bool confirmedAbsence = category == 2 && absent;
    if (!exec(kMarkByGuid, QVariantList{confirmedAbsence ? JV_ERRSTATE_ABSENT_CONFIRMED : JV_ERRSTATE_HANDLED,
                                        item.m_guid, item.m_errorCode}
                               + examIds()))
        return failed("DataBase Fail4");
    logOk(kOk);

    // Counted after the mark, so 0 means the guid has nothing open left.
    const std::optional<int> open = countOf(kCountOpenByGuid, examIds() + QVariantList{JV_ERRSTATE_OPEN, item.m_guid});
    if (!open)
        return failed("DataBase Fail5");
    logOk(kOk);

    const std::optional<PageRow> page = readPage(item.m_sysid, item.m_sheet);
    if (!page)
        return failed("DataBase Fail6.");
    logOk(kOkDot);

    // A newer path from freshUploadPath replaces the item's, and the page's own path is the last
    // fallback. For example, with the item's path empty and the page's set, a page in
    // JV_STATE_EXCEPTION settles to JV_STATE_IMAGE_UPLOADED.
    item.m_uploadImagePath = firstNonEmpty(freshUploadPath(item.m_guid), item.m_uploadImagePath);
    const int settled = ExceptionResolver::settledState(page->state, firstNonEmpty(item.m_uploadImagePath,
                                                                                    page->uploadPath));
    // A confirmed absence settles the whole student with the absence code at once, even while
    // other rows of the guid stay open, and then drops the guid's objective row.
    if (confirmedAbsence) {
        if (!settleStudent(item, settled, JV_ERR_ABSENT))
            return failed("DataBase Fail7");
        logOk(kOk);
        if (!exec(kDeleteGuidCode, examIds() + QVariantList{item.m_guid, JV_ERR_OBJECTIVE}))
            return failed("DataBase Fail8.");
        logOk(kOkDot);
    } else if (category == 2 && *open == 0) {
        if (!settleStudent(item, settled, JV_ERR_NONE))
            return failed("DataBase Fail9");
        logOk(kOkDot);
    } else if (category == 4 && *open == 0) {
        // Rewrites only the item's page, with openCount 0 so the page takes the settled State.
        ExceptionResolver::updateScanInfoPage(item, item.m_sysid, 0);
    }
    return commit(transaction);
}

QString resolveOneSheet(DbTransaction &transaction, int category, StuScanInfo &item)
{
    if (!exec(kDeleteByGuid, examIds() + QVariantList{item.m_guid}))
        return failed("DataBase Fail1");
    qDebug() << "delete Success";
    logOk(kOk);

    std::optional<int> others =
        countOf(kCountOtherPageRows, examIds() + QVariantList{item.m_sysid, item.m_sheet, item.m_guid});
    if (others) {
        logOk(kOk);
    } else {
        g_dovavodarLogger(2) << kDealTag << "DataBase Fail2.";
        others = 0;
    }
    // Category 4 resets the page even when other rows remain on it; other categories reset it only
    // once the page has no other row.
    if (*others == 0 || category == 4) {
        if (!resetPage(item.m_sysid, item.m_sheet))
            return failed("DataBase Fail3");
        logOk(kOkDot);
    }
    return commit(transaction);
}

// Sheet mode, absence confirmed or refused: every page's isAbsent and a
// handled absence row.
QString resolveSheetAbsence(DbTransaction &transaction, const StuScanInfo &item, bool absent)
{
    // Confirmed or refused, the value goes to every page row and the student is posted again;
    // either failure gives the same Fail10 line.
    const int isAbsent = absent ? JV_ABSENT_CONFIRMED : JV_ABSENT_NO;
    if (!exec(kSetAbsent, QVariantList{isAbsent, item.m_sysid} + examIds()) || !postAgain(item.m_sysid))
        return failed("DataBase Fail10");
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat));
    const QString empty = QLatin1String("");
    const GlobalData::ExamContext context = GlobalData::examContext();
    // The new row takes a fresh guid and is filed already handled, with the absence code, page 1,
    // first check 1 and the chosen isAbsent.
    if (!exec(kInsertError, {createGuid(), item.m_sysid, context.examId, context.subjectId, context.schoolId,
                             JV_ERRSTATE_HANDLED, pathListText(item.m_imagePaths), pathListText(item.m_ocrImagePaths),
                             empty, textOf(item.m_answerInfo), JV_ERR_ABSENT, 1, empty, 1, isAbsent, empty, empty,
                             now, now}))
        return failed("DataBase Fail11");
    return commit(transaction);
}

QString resolveSheet(DbTransaction &transaction, int category, StuScanInfo &item, bool absent)
{
    // Category 5 is the absence list. Categories above it write nothing here and only commit the
    // empty transaction.
    if (category == 5)
        return resolveSheetAbsence(transaction, item, absent);
    if (category > 4)
        return commit(transaction);

    QString failure;
    // Only categories 4 and up can reach here without a guid, since resolve lets those sheet
    // categories through.
    if (item.m_guid.isEmpty()) {
        // A missing page comes from its page row: there is no exception row
        // to delete, only the page to reset.
        if (!resetPage(item.m_sysid, item.m_sheet))
            return failed("DataBase Fail3");
        logOk(kOkDot);
        failure = commit(transaction);
    } else {
        failure = resolveOneSheet(transaction, category, item);
    }
    // This cleanup runs after the commit, outside the transaction, and its outcome does not enter
    // the result.
    const QString images = pathListText(item.m_imagePaths);
    // An empty path text would match every handled row without images.
    if (failure.isEmpty() && !images.isEmpty())
        exec(kDeleteHandledSameImages, QVariantList{images} + examIds());
    return failure;
}

} // namespace

QString ExceptionResolver::resolve(Mode mode, int category, StuScanInfo &item, bool absent)
{
    g_dovavodarLogger(1) << kDealTag << "Type " << QString::number(category) << "guid" << item.m_guid;

    // Sheet categories from 4 up come from page rows and may have no guid; every other item needs
    // one, because the guid picks the rows to change.
    const bool needsGuid = mode != Mode::Sheet || category < 4;
    if (needsGuid && item.m_guid.isEmpty())
        return failed("DataBase Fail: no guid");

    // All writes of one resolution share this transaction; each helper either commits it or
    // returns before the commit.
    DbTransaction transaction;
    if (!transaction.isActive())
        return failed("DataBase begin Fail");
    if (mode == Mode::Sheet)
        return resolveSheet(transaction, category, item, absent);
    // Categories 0, 1 and 3 delete the item's rows; every other category marks them.
    if (category == 0 || category == 1 || category == 3)
        return deleteItem(transaction, item, mode == Mode::Normal);
    return markItem(transaction, category, item, absent);
}

bool ExceptionResolver::updateScanInfoPage(StuScanInfo &item, const QString &stusysid, int openCount)
{
    // An unreadable page is treated like a missing one: placeholder state and code, no upload
    // path.
    const PageRow page = readPage(stusysid, item.m_sheet).value_or(PageRow());
    const QString uploadPath = firstNonEmpty(item.m_uploadImagePath, page.uploadPath);
    int state = page.state;
    // For example, openCount 2 on a placeholder page gives JV_STATE_EXCEPTION, and openCount 0 on
    // JV_STATE_EXCEPTION with an upload path gives JV_STATE_IMAGE_UPLOADED.
    if (openCount > 0)
        state = state == JV_STATE_UNSCANNED ? JV_STATE_EXCEPTION : state;
    else
        state = settledState(state, uploadPath);

    // A failed count counts as no confirmed absence.
    const std::optional<int> absences = countOf(
        kCountConfirmedAbsence, {GlobalData::subjectId(), GlobalData::examId(), GlobalData::schoolId(), stusysid,
                                 item.m_sheet, JV_ERRSTATE_ABSENT_CONFIRMED, JV_ERR_ABSENT});
    // Once set to the absence code, item.m_errorCode keeps it for the caller; any other code is
    // written to the page as JV_ERR_NONE.
    if (absences.value_or(0) > 0 || page.errorCode == JV_ERR_ABSENT)
        item.m_errorCode = JV_ERR_ABSENT;

    // A page row of another school, or none, is a page nobody holds.
    return execChanging(kWritePage,
                        QVariantList{state, pathListText(item.m_imagePaths), pathListText(item.m_ocrImagePaths),
                                     textOf(uploadPath), textOf(item.m_answerInfo),
                                     item.m_errorCode == JV_ERR_ABSENT ? JV_ERR_ABSENT : JV_ERR_NONE,
                                     textOf(item.m_objectExcept), 1, item.m_isAbsent, stusysid}
                            + examIds() + QVariantList{item.m_sheet});
}

bool ExceptionResolver::errorDataToDataBase(const StuScanInfo &item)
{
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat));
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    // The values follow the table's column order. The row is filed open with the item's own guid,
    // page and code, the global first-check flag, and the two byte fields as UTF-8 text.
    if (exec(query, kInsertError,
             {textOf(item.m_guid), textOf(item.m_sysid), context.examId, context.subjectId, context.schoolId,
              JV_ERRSTATE_OPEN, pathListText(item.m_imagePaths), pathListText(item.m_ocrImagePaths),
              textOf(item.m_uploadImagePath), textOf(item.m_answerInfo), item.m_errorCode, item.m_sheet,
              textOf(item.m_objectExcept), GlobalData::g_iFirstCheck.load(), item.m_isAbsent,
              QString::fromUtf8(item.m_chooseTopicExcept), QString::fromUtf8(item.m_errorData), now, now}))
        return true;
    qDebug() << "ErrorDataToDataBase:" << query.lastError();
    return false;
}

int ExceptionResolver::settledState(int state, const QString &uploadPath)
{
    // For example, JV_STATE_EXCEPTION with an empty path gives JV_STATE_RECOGNIZED; any state
    // outside these three comes back unchanged.
    if (state == JV_STATE_UNSCANNED || state == JV_STATE_EXCEPTION || state == JV_STATE_IMAGE_UPLOADED)
        return uploadPath.isEmpty() ? JV_STATE_RECOGNIZED : JV_STATE_IMAGE_UPLOADED;
    return state;
}

bool ExceptionResolver::ignoreObjectivesBeforeUpload()
{
    // Every failure logs its step and returns before the commit.
    const auto fail = [](const char *step) {
        g_dovavodarLogger(2) << kIgnoreTag << "DataBase Fail " << step;
        return false;
    };
    g_dovavodarLogger(1) << kIgnoreTag << "GetStuInfo begin.";
    DbTransaction transaction;
    if (!transaction.isActive())
        return fail("begin");

    struct Row
    {
        QString guid;
        QString stusysid;
        int page;
    };
    // The rows are collected first, and the query is destroyed at the end of its scope, so no
    // result set is still being read while the same tables are updated.
    QList<Row> rows;
    {
        QSqlQuery query(GlobalData::g_db());
        if (!exec(query, kLoneObjectives, examIds() + examIds()))
            return fail("GetStuInfo");
        while (query.next())
            rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()});
    }
    g_dovavodarLogger(1) << kIgnoreTag << "GetStuInfo end.";

    // Each listed guid has exactly one open row, so this marks just that row.
    for (const Row &row : qAsConst(rows)) {
        if (!exec(kMarkObjective, QVariantList{JV_ERRSTATE_HANDLED, row.guid, JV_ERR_OBJECTIVE} + examIds()))
            return fail("Tips");
    }
    g_dovavodarLogger(1) << kIgnoreTag << "Tips end.";

    // Each statement gets the page and no-open-row condition appended; the page's values are bound
    // twice, once for the row to change and once for the subquery.
    const auto settlePages = [&](const char *statement) {
        const QString withPage = QLatin1String(statement) + QLatin1String(kNoOpenRowOnPage);
        const QByteArray text = withPage.toUtf8();
        for (const Row &row : qAsConst(rows)) {
            const QVariantList page = QVariantList{row.stusysid, row.page} + examIds();
            if (!exec(text.constData(), page + page))
                return false;
        }
        return true;
    };
    // First the code is cleared on settled pages, then State 2 pages move to 1 or 3 by upload
    // path; each pass skips a page that another open row still holds.
    if (!settlePages(kClearPageCode))
        return fail("errorinfo1");
    g_dovavodarLogger(1) << kIgnoreTag << "errorinfo1 end";
    if (!settlePages(kSettlePageNoUpload))
        return fail("errorinfo2");
    g_dovavodarLogger(1) << kIgnoreTag << "errorinfo2 end.";
    if (!settlePages(kSettlePageUploaded))
        return fail("errorinfo3");
    g_dovavodarLogger(1) << kIgnoreTag << "errorinfo3 end.";
    return transaction.commit() || fail("commit");
}

bool ExceptionResolver::resetLackMiss(Mode mode, const QString &stusysid)
{
    // The student first, then the ids, the order in which kPendingAbsence and kReopenAbsence take
    // them.
    const QVariantList student = QVariantList{stusysid} + examIds();
    if (mode == Mode::Sheet) {
        // Sheet mode keeps absence on the page rows, so it resets isAbsent there and also deletes
        // the absence rows; the other modes reopen the absence row itself.
        return exec(kPendingAbsence, student)
            && exec(kDeleteCodes, examIds() + QVariantList{JV_ERR_ABSENT, JV_ERR_OBJECTIVE, JV_ERR_CHOOSE_TOPIC, stusysid});
    }
    return exec(kReopenAbsence, student + QVariantList{JV_ERR_ABSENT})
        && exec(kDeleteCodes, examIds() + QVariantList{JV_ERR_OBJECTIVE, JV_ERR_CHOOSE_TOPIC, JV_ERR_SUBJECTIVE, stusysid});
}

bool ExceptionResolver::deleteStudentScans(const QString &stusysid, RWDataManager &dataManager)
{
    DbTransaction transaction;
    // Each step runs only when the one before succeeded; a failure skips the commit, and every
    // failure logs the same Fail3 line.
    if (transaction.isActive() && exec(kResetStudentPages, unscannedPage() + QVariantList{stusysid} + examIds())
        && dataManager.deleteException(stusysid) && transaction.commit()) {
        logOk(kOkDot);
        return true;
    }
    g_dovavodarLogger(2) << kDealTag << "DataBase Fail3";
    return false;
}
