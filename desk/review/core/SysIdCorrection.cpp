/*
 * Moves an exception item from the student number it was recorded under to the number the operator
 * chose, rewriting ScanInfoError and ScanInfo rows of the current exam, subject and school.
 * correct serves the normal and hand modes and correctSheet the sheet mode. Both run every step
 * inside one DbTransaction. Each step returns an empty string or a logged failure text, and the
 * first failure skips the commit. Depending on whether the chosen number already has scanned
 * pages, the item's rows are either marked handled and moved, or filed with the chosen student's
 * page as duplicates. The old number's page falls back to the unscanned placeholder once no
 * exception row of it is left. deleteBeforeSend removes a guid's rows and hands them back so
 * restoreRows can insert them again.
 */
#include "SysIdCorrection.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "ExceptionResolver.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "NoOtherPageScanned.h"
#include "RWDataManager.h"
#include "ReviewStatements.h"
#include "SheetUtils.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace {

using Mode = SysIdCorrection::Mode;
using namespace ReviewStatements;

// Prefix of every failure line; the same text is both logged and returned.
constexpr char kTag[] = "[JVMainWindows::OnChageSysId]:";

// Pages with State -1 are left out of the count.
constexpr char kCountScanned[] = "select count(1) from ScanInfo where Examid = ? and SubJectid = ? and Schoolid = ? "
                                 "and Stusysid = ? and State <> -1";
constexpr char kCountScannedPage[] = "select count(1) from ScanInfo where Examid = ? and SubJectid = ? and "
                                     "Schoolid = ? and Stusysid = ? and Page = ? and State <> -1";
// Ordered by rowid so that errorGuid, which keeps the last row read, returns the guid of the most
// recently inserted row for that student and page.
constexpr char kLastGuid[] = "select guid from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ? "
                             "and Stusysid = ? and Page = ? order by rowid";
constexpr char kCountOpenByGuid[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                    "Schoolid = ?  and State = ? and guid = ?";
constexpr char kCountGuidCode[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                  "Schoolid = ?  and guid = ? and errorCode = ?";
// State <> ? is bound with JV_ERRSTATE_OPEN, so this finds a non-open row of the student with the
// given errorCode; only rows with a non-empty guid match.
constexpr char kHandledDuplicate[] = "select guid from ScanInfoError where Examid = ? and SubJectid = ? and "
                                     "Schoolid = ? and State <> ? and Stusysid = ? and errorCode = ? and guid <> ''";
constexpr char kHandledDuplicateOnPage[] = "select guid from ScanInfoError where Examid = ? and SubJectid = ? and "
                                           "Schoolid = ? and State <> ? and Stusysid = ? and Page = ? and "
                                           "errorCode = ? and guid <> ''";
// The set binds JV_ERRSTATE_OPEN and the where clause binds JV_ERRSTATE_HANDLED, so only a handled
// row of that guid and code flips back to open.
constexpr char kReopenHandled[] = "update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime') WHERE "
                                  "errorCode = ? and Examid = ? and SubJectid = ? and Schoolid = ? and State = ? "
                                  "and guid = ?";
constexpr char kSetState[] = "update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime') where "
                             "guid = ? and errorCode = ? and Examid = ? and SubJectid = ? and Schoolid = ?";
// Rewrites Stusysid on every row of the guid, whatever its errorCode, so the whole exception group
// follows the item to the chosen number.
constexpr char kMove[] = "update ScanInfoError set Stusysid = ?,UpdataTime = datetime('now','localtime') where "
                         "guid = ? and Examid = ? and SubJectid = ? and Schoolid = ?";
constexpr char kStudentPagesToException[] = "UPDATE ScanInfo SET State = 2,UpdataTime = datetime('now','localtime') "
                                            "where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ?";
constexpr char kStudentDuplicate[] = "update ScanInfo set errorCode = ?,State = 2,UpdataTime = "
                                     "datetime('now','localtime') WHERE  Examid = ? and SubJectid = ? and "
                                     "Schoolid = ? and Stusysid = ?";
constexpr char kPageDuplicate[] = "update ScanInfo set errorCode = ?,State = 2,UpdataTime = "
                                  "datetime('now','localtime') WHERE  Examid = ? and SubJectid = ? and Schoolid = ? "
                                  "and Stusysid = ? and Page = ?";
constexpr char kReadPage[] = "select * from ScanInfo where Stusysid = ? and Examid = ? and SubJectid = ?  and "
                             "Schoolid = ? and Page = ?";
// Only open rows of the three bound codes are removed; correctRows chooses the codes per mode.
constexpr char kDeleteOpenAnomalies[] = "delete from ScanInfoError where Examid = ? and SubJectid = ? and "
                                        "Schoolid = ? and Stusysid = ? and State = 1 and errorCode in (?,?,?)";
constexpr char kDeleteStudentCodes[] = "delete from ScanInfoError where Examid = ? and SubJectid = ? and "
                                       "Schoolid = ? and Stusysid = ? and errorCode in (?,?,?,?)";
constexpr char kCountStudentRows[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                     "Schoolid = ? and Stusysid = ?";
constexpr char kCountPageDuplicates[] = "select count(1) from ScanInfoError where  Examid = ? and SubJectid = ? and "
                                        "Schoolid = ? and Stusysid = ? and Page = ? and errorCode = 5";
// Values bind in the order placeholder() gives them, then Stusysid, the three ids and the Page.
constexpr char kResetPage[] =
    "update ScanInfo SET State = ?, Imagepath = ?, OcrImagepath = ?, UploadImagepath = ?, AnswerInfo = ?, "
    "errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,UpdataTime = datetime('now','localtime') where Stusysid "
    "= ? and Examid = ? and SubJectid = ? and Schoolid = ? and Page = ?";
// An empty upload path keeps the row's; the State follows the path kept.
constexpr char kWriteSheetPage[] =
    "update ScanInfo SET State = case when ifnull(case when ? = '' then UploadImagepath else ? end, '') = '' then 1 "
    "else 3 end, Imagepath = ?, OcrImagepath = ?, UploadImagepath = case when ? = '' then UploadImagepath else ? "
    "end, AnswerInfo = ?, errorCode = ?, tips = ?, FirstCheck = ?,isAbsent = ?,UpdataTime = "
    "datetime('now','localtime') where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and Page = ?";
constexpr char kPageErrorCode[] = "select errorCode from ScanInfo where Stusysid = ? and Page = ? and Examid = ? "
                                  "and SubJectid = ? and Schoolid = ?";
// The chosen page itself and pages with State -1 keep their errorCode.
constexpr char kOtherPagesMissing[] = "update ScanInfo set errorCode = 8,UpdataTime = datetime('now','localtime') "
                                      "where Stusysid = ? and  Page <> ? and Examid = ? and SubJectid = ? and "
                                      "Schoolid = ? and State <> -1";
constexpr char kPageMissing[] = "UPDATE ScanInfo set errorCode = 8 WHERE Stusysid = ? and Page = ? and Examid = ? "
                                "and SubJectid = ? and Schoolid = ?";
constexpr char kClearOtherPages[] = "UPDATE ScanInfo set errorCode = 0,UpdataTime = datetime('now','localtime') "
                                    "WHERE Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ?  and Page "
                                    "<> ? and State <> -1";
constexpr char kStudentCodes[] = "select errorCode from ScanInfo where Stusysid = ? and Examid = ? and SubJectid = "
                                 "? and Schoolid = ?";
constexpr char kRowsByGuid[] = "select * from ScanInfoError where guid = ? and Examid = ? and SubJectid = ? and "
                               "Schoolid = ?";
constexpr char kDeleteByGuid[] = "delete from ScanInfoError where guid = ? and Examid = ? and SubJectid = ? and "
                                 "Schoolid = ?";

// Column 0 of the first row; empty without rows, nothing on failure.
std::optional<QString> firstGuid(const char *statement, const QVariantList &values)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, QString::fromUtf8(statement), values))
        return std::nullopt;
    // Unlike errorGuid, this keeps the first row read.
    return query.next() ? query.value(0).toString() : QString();
}

// The values of an unscanned page row, in the order of kResetPage.
QVariantList placeholder()
{
    // QLatin1String("") yields an empty, non-null QString, so the columns receive empty text; a
    // default QString would bind as SQL NULL.
    const QString empty = QLatin1String("");
    return {JV_STATE_UNSCANNED, empty, empty, empty, empty, JV_ERR_UNSCANNED, empty, -1, JV_ABSENT_NO};
}

QStringList splitPaths(const QString &text)
{
    // SkipEmptyParts drops the empty piece after the trailing comma that pathListText writes, so
    // "a,b," splits into two paths.
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString failed(const QString &step)
{
    const QString line = QLatin1String(kTag) + step;
    // One text serves both the log and the caller's message.
    g_dovavodarLogger(2) << line;
    return line;
}

// The failure of a step whose statements ran, or of the commit.
QString finish(DbTransaction &transaction, const QString &failure)
{
    // An earlier failure is passed through without committing. Only a run of steps with no failure
    // reaches commit.
    if (!failure.isEmpty())
        return failure;
    return transaction.commit() ? QString() : failed(QStringLiteral("DataBase commit Fail"));
}

// The upload path the server may have written to the item's rows since the
// list was loaded, else the item's own.
QString uploadPathOf(const StuScanInfo &item)
{
    // A path found in the database wins over the item's, so the write that follows keeps it
    // instead of the value the item was loaded with.
    const QString fresh = freshUploadPath(item.m_guid);
    return fresh.isEmpty() ? item.m_uploadImagePath : fresh;
}

bool setState(const QString &guid, int errorCode, int state)
{
    // The bound order follows kSetState: the new State, then guid and errorCode of the where
    // clause, then the three ids.
    return exec(kSetState, QVariantList{state, guid, errorCode} + examIds());
}

bool moveRows(const QString &guid, const QString &chosen)
{
    return exec(kMove, QVariantList{chosen, guid} + examIds());
}

// Files each row of the student's page as an open duplicate under `guid`.
bool fileDuplicateOfPage(const QString &stusysid, int page, const QString &guid, bool keepAbsence)
{
    QSqlQuery query(GlobalData::g_db());
    // Values follow kReadPage's order: Stusysid, the three ids, then Page.
    if (!exec(query, kReadPage, QVariantList{stusysid} + examIds() + QVariantList{page}))
        return false;
    QList<StuScanInfo> duplicates;
    while (query.next()) {
        StuScanInfo duplicate;
        duplicate.m_guid = guid;
        duplicate.m_sysid = query.value(QStringLiteral("Stusysid")).toString();
        duplicate.m_imagePaths = splitPaths(query.value(QStringLiteral("Imagepath")).toString());
        duplicate.m_ocrImagePaths = splitPaths(query.value(QStringLiteral("OcrImagepath")).toString());
        duplicate.m_uploadImagePath = query.value(QStringLiteral("UploadImagepath")).toString();
        duplicate.m_answerInfo = query.value(QStringLiteral("AnswerInfo")).toString();
        duplicate.m_objectExcept = query.value(QStringLiteral("tips")).toString();
        duplicate.m_sheet = query.value(QStringLiteral("Page")).toInt();
        // Only sheet mode copies isAbsent; otherwise the duplicate keeps the value StuScanInfo
        // starts with.
        if (keepAbsence)
            duplicate.m_isAbsent = query.value(QStringLiteral("isAbsent")).toInt();
        duplicate.m_errorCode = JV_ERR_ID_REPEAT;
        duplicates.append(duplicate);
    }
    // The read finishes before any row is inserted. The first failed insert returns false, and the
    // rows inserted before it are not undone here.
    for (const StuScanInfo &duplicate : qAsConst(duplicates)) {
        if (!ExceptionResolver::errorDataToDataBase(duplicate))
            return false;
    }
    return true;
}

// Both sheets become duplicates of `chosen`: the sheet it has, under the
// guid of its last row on the page (or a new one), and the item.
QString fileBothAsDuplicates(const StuScanInfo &item, const QString &chosen, int page, bool keepAbsence)
{
    // nullopt means the select failed. An empty result means the chosen student has no exception
    // row on that page yet, so createGuid starts a new group.
    const std::optional<QString> lastGuid = SysIdCorrection::errorGuid(chosen, item.m_sheet);
    if (!lastGuid)
        return failed(QStringLiteral("DataBase Fail guid"));
    const QString guid = lastGuid->isEmpty() ? createGuid() : *lastGuid;
    // If duplicate rows already exist under that guid they are reopened instead of inserted, so
    // the chosen student's page is not filed a second time under it.
    const std::optional<int> duplicates = countOf(kCountGuidCode, examIds() + QVariantList{guid, JV_ERR_ID_REPEAT});
    if (!duplicates)
        return failed(QStringLiteral("DataBase Fail count duplicates"));
    if (*duplicates > 0) {
        if (!setState(guid, JV_ERR_ID_REPEAT, JV_ERRSTATE_OPEN))
            return failed(QStringLiteral("DataBase Fail reopen"));
    } else if (!fileDuplicateOfPage(chosen, page, guid, keepAbsence)) {
        return failed(QStringLiteral("DataBase Fail insert duplicate"));
    }
    return QString();
}

// Whether the old number keeps no exception row; then its page goes back
// to the placeholder.
QString releaseOldNumber(const StuScanInfo &item)
{
    // Counts every ScanInfoError row that still carries the item's old number, whatever its state;
    // one left row is enough to keep the old page as it is.
    const std::optional<int> left = countOf(kCountStudentRows, examIds() + QVariantList{item.m_sysid});
    if (!left)
        return failed(QStringLiteral("DataBase Fail count old"));
    // The reset runs only when nothing is left. For example, left = 2 skips it and the step
    // reports success.
    if (*left == 0 && !exec(kResetPage, placeholder() + QVariantList{item.m_sysid} + examIds()
                                            + QVariantList{item.m_sheet}))
        return failed(QStringLiteral("DataBase Fail reset old"));
    return QString();
}

// Copies the item, under the chosen number, into the record dealException takes. The path lists
// become their comma-terminated column text.
ScanErrorInfo recordOf(const StuScanInfo &item, const QString &chosen)
{
    ScanErrorInfo record;
    record.guid = item.m_guid;
    record.Stusysid = chosen;
    record.AnswerInfo = item.m_answerInfo.toUtf8();
    record.OcrImagepath = pathListText(item.m_ocrImagePaths);
    record.Imagepath = pathListText(item.m_imagePaths);
    record.UploadImagepath = item.m_uploadImagePath;
    record.Page = item.m_sheet;
    record.isAbsent = item.m_isAbsent;
    return record;
}

// The exceptions the sheet's answers call for, once no open row of the
// item's guid is left.
QString dealWhenSettled(Mode mode, const StuScanInfo &item, const QString &chosen, RWDataManager &dataManager)
{
    // A guid group that still has open rows, for example 1, is not settled yet. Nothing is dealt
    // with, and the step still counts as a success.
    const std::optional<int> open = SysIdCorrection::openRows(item.m_guid);
    if (!open)
        return failed(QStringLiteral("DataBase Fail count open"));
    if (*open != 0)
        return QString();
    ScanErrorInfo record = recordOf(item, chosen);
    // Only hand mode passes the item's error data on, trimmed by updateSubjectErrorData against
    // the answers.
    if (mode == Mode::Hand) {
        record.ErrorData = item.m_errorData;
        ReviewLoader::updateSubjectErrorData(record.ErrorData, record.AnswerInfo);
    }
    dataManager.dealException(record);
    return QString();
}

// Every page of the student clean (errorCodes adding up to 0): the
// exceptions the sheet's answers call for.
QString dealWhenClean(const StuScanInfo &item, const QString &chosen, RWDataManager &dataManager)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, kStudentCodes, QVariantList{chosen} + examIds()))
        return failed(QStringLiteral("DataBase Fail sum"));
    // Sums the errorCodes of every page of the chosen student. For example, codes 0 and 0 give 0
    // and the record is dealt with; codes 0 and 8 give 8 and it is not.
    int sum = 0;
    while (query.next())
        sum += query.value(0).toInt();
    if (sum == 0)
        dataManager.dealException(recordOf(item, chosen));
    return QString();
}

QString correctRows(Mode mode, StuScanInfo &item, const QString &chosen, RWDataManager &dataManager)
{
    // The count picks the branch: the item's own number that already has pages, another number
    // that has pages, or a number with no scanned page.
    const std::optional<int> scanned = countOf(kCountScanned, examIds() + QVariantList{chosen});
    if (!scanned)
        return failed(QStringLiteral("DataBase Fail scanned"));

    // Re-choosing the item's own number. A non-open duplicate of it is reopened and all its pages
    // are updated by kStudentPagesToException; without one, the item is handled and its page is
    // rewritten.
    if (*scanned > 0 && chosen == item.m_sysid) {
        const std::optional<QString> handled =
            firstGuid(kHandledDuplicate, examIds() + QVariantList{JV_ERRSTATE_OPEN, chosen, JV_ERR_ID_REPEAT});
        if (!handled)
            return failed(QStringLiteral("DataBase Fail handled duplicate"));
        if (!handled->isEmpty()) {
            if (!exec(kReopenHandled, QVariantList{JV_ERRSTATE_OPEN, JV_ERR_ID_REPEAT} + examIds()
                                          + QVariantList{JV_ERRSTATE_HANDLED, *handled})
                || !exec(kStudentPagesToException, QVariantList{chosen} + examIds()))
                return failed(QStringLiteral("DataBase Fail reopen"));
        } else {
            if (!setState(item.m_guid, item.m_errorCode, JV_ERRSTATE_HANDLED))
                return failed(QStringLiteral("DataBase Fail handled"));
            // open is counted after the item's row is marked handled, so updateScanInfoPage
            // receives what is still open for the guid. A failed count falls to the page failure.
            const std::optional<int> open = SysIdCorrection::openRows(item.m_guid);
            // The fresh path is stored in the item itself, so later steps and the caller see it
            // too.
            item.m_uploadImagePath = uploadPathOf(item);
            if (!open || !ExceptionResolver::updateScanInfoPage(item, chosen, *open))
                return failed(QStringLiteral("DataBase Fail page"));
        }
    } else if (*scanned > 0) {
        // The chosen number already has pages. Its page is filed as a duplicate first; then the
        // item's rows move under the chosen number, and its pages are marked as duplicates.
        const QString failure = fileBothAsDuplicates(item, chosen, item.m_sheet, false);
        if (!failure.isEmpty())
            return failure;
        // An unrecognised-number item keeps its own row, marked handled, plus a copy filed as
        // JV_ERR_ID_REPEAT under the same guid. moveRows then carries both to the chosen number.
        if (item.m_errorCode == JV_ERR_ID_UNRECOGNIZED) {
            StuScanInfo copy = item;
            copy.m_errorCode = JV_ERR_ID_REPEAT;
            if (!setState(item.m_guid, JV_ERR_ID_UNRECOGNIZED, JV_ERRSTATE_HANDLED)
                || !ExceptionResolver::errorDataToDataBase(copy))
                return failed(QStringLiteral("DataBase Fail copy"));
        }
        if (!moveRows(item.m_guid, chosen))
            return failed(QStringLiteral("DataBase Fail move"));
        // Every page of the chosen student, not just one, gets errorCode JV_ERR_ID_REPEAT here.
        if (!exec(kStudentDuplicate, QVariantList{JV_ERR_ID_REPEAT} + examIds() + QVariantList{chosen}))
            return failed(QStringLiteral("DataBase Fail duplicate page"));
    } else {
        // No page under the chosen number: the item is handled and moved, and its page data is
        // written as the chosen student's page.
        if (!setState(item.m_guid, item.m_errorCode, JV_ERRSTATE_HANDLED))
            return failed(QStringLiteral("DataBase Fail handled"));
        if (!moveRows(item.m_guid, chosen)) {
            g_dovavodarLogger(1) << kTag << " updata ScanInfoError sysid:" << chosen;
            return failed(QStringLiteral("DataBase Fail move"));
        }
        const std::optional<int> open = SysIdCorrection::openRows(item.m_guid);
        item.m_uploadImagePath = uploadPathOf(item);
        if (!open || !ExceptionResolver::updateScanInfoPage(item, chosen, *open))
            return failed(QStringLiteral("DataBase Fail page"));
    }

    // Only when the chosen number had scanned pages are its open rows of these codes deleted.
    if (*scanned > 0) {
        // Normal mode binds JV_ERR_CHOOSE_TOPIC twice, so only two distinct codes are deleted
        // there.
        const int subjective = mode == Mode::Hand ? JV_ERR_SUBJECTIVE : JV_ERR_CHOOSE_TOPIC;
        if (!exec(kDeleteOpenAnomalies,
                  examIds() + QVariantList{chosen, JV_ERR_OBJECTIVE, JV_ERR_CHOOSE_TOPIC, subjective}))
            return failed(QStringLiteral("DataBase Fail anomalies"));
    }
    // Runs after the move in every branch, so the count no longer sees the item's rows under the
    // old number.
    const QString failure = releaseOldNumber(item);
    if (!failure.isEmpty())
        return failure;
    return dealWhenSettled(mode, item, chosen, dataManager);
}

// Sheet mode, steps on the chosen student's sheet.
QString correctSheetRows(int category, int sheet, StuScanInfo &item, const QString &chosen)
{
    // Category 2: if the chosen student already has this page scanned, both sheets become
    // duplicates and the function ends; otherwise it falls through to the common move below.
    if (category == 2) {
        const std::optional<int> taken = countOf(kCountScannedPage, examIds() + QVariantList{chosen, item.m_sheet});
        if (!taken)
            return failed(QStringLiteral("DataBase Fail taken"));
        if (*taken > 0) {
            const QString failure = fileBothAsDuplicates(item, chosen, item.m_sheet, true);
            if (!failure.isEmpty())
                return failure;
            // As in correctRows' unrecognised case, the item gets a handled row plus a duplicate
            // copy. moveRows takes both to the chosen number, and kPageDuplicate marks only this
            // one page of the chosen student.
            StuScanInfo copy = item;
            copy.m_errorCode = JV_ERR_ID_REPEAT;
            if (!setState(item.m_guid, item.m_errorCode, JV_ERRSTATE_HANDLED)
                || !ExceptionResolver::errorDataToDataBase(copy) || !moveRows(item.m_guid, chosen)
                || !exec(kPageDuplicate, QVariantList{JV_ERR_ID_REPEAT} + examIds() + QVariantList{chosen, item.m_sheet}))
                return failed(QStringLiteral("DataBase Fail duplicate"));
            return QString();
        }
    } else if (category == 3) {
        const std::optional<QString> handled = firstGuid(
            kHandledDuplicateOnPage, examIds() + QVariantList{JV_ERRSTATE_OPEN, chosen, item.m_sheet, JV_ERR_ID_REPEAT});
        if (!handled)
            return failed(QStringLiteral("DataBase Fail handled duplicate"));
        if (!handled->isEmpty()) {
            if (!exec(kReopenHandled, QVariantList{JV_ERRSTATE_OPEN, JV_ERR_ID_REPEAT} + examIds()
                                          + QVariantList{JV_ERRSTATE_HANDLED, *handled})
                || !exec(kPageDuplicate, QVariantList{JV_ERR_ID_REPEAT} + examIds() + QVariantList{chosen, item.m_sheet}))
                return failed(QStringLiteral("DataBase Fail reopen"));
            return QString();
        }
    } else {
        // Any other category writes nothing and reports success.
        return QString();
    }
    // The common path: the item is marked handled and moved, then the chosen student's page
    // `sheet` is rewritten from the item. updateSheetScanInfoPage fails when no row matched.
    if (!setState(item.m_guid, item.m_errorCode, JV_ERRSTATE_HANDLED) || !moveRows(item.m_guid, chosen)
        || !SysIdCorrection::updateSheetScanInfoPage(item, chosen, sheet))
        return failed(QStringLiteral("DataBase Fail move"));
    return QString();
}

// The chosen student's page complete or waiting for its partner; the
// completeness rule is the one the server stores by.
QString settleMissingPages(int sheet, StuScanInfo &item, const QString &chosen)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, kPageErrorCode, QVariantList{chosen, sheet} + examIds()))
        return failed(QStringLiteral("DataBase Fail page code"));
    // A missing row reads as code 0, the same as a clean page.
    const int pageCode = query.next() ? query.value(0).toInt() : 0;
    query.clear();

    // The page still carries a code. The chosen student's other scanned pages, if any, are set to
    // errorCode 8, and the item's own code is left unchanged.
    if (pageCode != 0) {
        const std::optional<int> others = ScannedPageCount(chosen, sheet);
        if (!others)
            return failed(QStringLiteral("DataBase Fail other pages"));
        if (*others > 0 && !exec(kOtherPagesMissing, QVariantList{chosen, sheet} + examIds()))
            return failed(QStringLiteral("DataBase Fail missing pages"));
        return QString();
    }
    // A clean page: if the student's other pages are all in, the item becomes JV_ERR_NONE and the
    // other pages are cleared. Otherwise the item and this page take JV_ERR_PAGE_MISSING, which
    // makes correctSheet skip dealWhenClean.
    const std::optional<bool> complete = AllPagesScanned(chosen, sheet);
    if (!complete)
        return failed(QStringLiteral("DataBase Fail other pages"));
    if (*complete) {
        item.m_errorCode = JV_ERR_NONE;
        if (!SysIdCorrection::clearOtherPagesErrorCode(chosen, sheet))
            return failed(QStringLiteral("DataBase Fail clear pages"));
    } else {
        item.m_errorCode = JV_ERR_PAGE_MISSING;
        if (!exec(kPageMissing, QVariantList{chosen, sheet} + examIds()))
            return failed(QStringLiteral("DataBase Fail page missing"));
    }
    return QString();
}

// The recorded student's sheet and the chosen student's other rows once the
// page has moved within the same sheet.
QString cleanUpSameSheet(int category, int sheet, StuScanInfo &item, const QString &chosen)
{
    // The chosen number's rows of the absent, objective, choose-topic and subjective codes are
    // deleted, whatever their state.
    if (!exec(kDeleteStudentCodes, examIds() + QVariantList{chosen, JV_ERR_ABSENT, JV_ERR_OBJECTIVE,
                                                         JV_ERR_CHOOSE_TOPIC, JV_ERR_SUBJECTIVE}))
        return failed(QStringLiteral("DataBase Fail delete codes"));
    // kCountPageDuplicates counts the old page's rows with errorCode 5. With none, the page drops
    // back to the placeholder; with, for example, 1 it stays.
    const std::optional<int> duplicates = countOf(kCountPageDuplicates, examIds() + QVariantList{item.m_sysid, item.m_sheet});
    if (!duplicates)
        return failed(QStringLiteral("DataBase Fail count duplicates"));
    if (*duplicates == 0 && !exec(kResetPage, placeholder() + QVariantList{item.m_sysid}
                                                  + examIds() + QVariantList{item.m_sheet}))
        return failed(QStringLiteral("DataBase Fail reset"));
    if (category == 2 || category == 3)
        return settleMissingPages(sheet, item, chosen);
    return QString();
}

} // namespace

// The loop keeps the last row read, the highest rowid under kLastGuid's order. With no row the
// result is an empty string, which fileBothAsDuplicates takes as "no group yet".
std::optional<QString> SysIdCorrection::errorGuid(const QString &stusysid, int page)
{
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, kLastGuid, examIds() + QVariantList{stusysid, page}))
        return std::nullopt;
    QString guid = QLatin1String("");
    while (query.next())
        guid = query.value(0).toString();
    return guid;
}

std::optional<int> SysIdCorrection::openRows(const QString &guid)
{
    // The state binds before the guid, matching kCountOpenByGuid's placeholders that follow the
    // three ids.
    return countOf(kCountOpenByGuid, examIds() + QVariantList{JV_ERRSTATE_OPEN, guid});
}

QString SysIdCorrection::correct(Mode mode, StuScanInfo &item, const QString &chosen, RWDataManager &dataManager)
{
    // Every step finds the item's ScanInfoError rows by guid, so an item without one is refused
    // before anything opens.
    if (item.m_guid.isEmpty())
        return failed(QStringLiteral("DataBase Fail: no guid"));
    // Only finish commits, so a failing step returns without the commit.
    DbTransaction transaction;
    if (!transaction.isActive())
        return failed(QStringLiteral("DataBase begin Fail"));
    return finish(transaction, correctRows(mode, item, chosen, dataManager));
}

QString SysIdCorrection::correctSheet(int category, int sheet, StuScanInfo &item, const QString &chosen,
                                      RWDataManager &dataManager)
{
    // Only categories 2 and 3 reach rows by the item's guid on every path, so other categories may
    // run without one.
    if ((category == 2 || category == 3) && item.m_guid.isEmpty())
        return failed(QStringLiteral("DataBase Fail: no guid"));
    DbTransaction transaction;
    if (!transaction.isActive())
        return failed(QStringLiteral("DataBase begin Fail"));
    QString failure = correctSheetRows(category, sheet, item, chosen);
    // The clean-up runs only when the target sheet is the item's own. For example, an item on
    // sheet 1 moved to sheet 2 skips it.
    if (failure.isEmpty() && sheet == item.m_sheet)
        failure = cleanUpSameSheet(category, sheet, item, chosen);
    // settleMissingPages may have set JV_ERR_PAGE_MISSING on the item; the clean check and
    // dealException are then skipped.
    if (failure.isEmpty() && item.m_errorCode != JV_ERR_PAGE_MISSING)
        failure = dealWhenClean(item, chosen, dataManager);
    return finish(transaction, failure);
}

std::optional<QList<QSqlRecord>> SysIdCorrection::deleteBeforeSend(const StuScanInfo &item, bool duplicateOnly)
{
    // The failure is logged, but only nullopt is returned.
    if (item.m_guid.isEmpty()) {
        failed(QStringLiteral("DataBase Fail: no guid"));
        return std::nullopt;
    }
    DbTransaction transaction;
    if (!transaction.isActive())
        return std::nullopt;
    // The select and the delete share one where clause and one value list, so the rows handed back
    // are the ones removed.
    QString select = QString::fromUtf8(kRowsByGuid);
    QString remove = QString::fromUtf8(kDeleteByGuid);
    QVariantList values = QVariantList{item.m_guid} + examIds();
    // duplicateOnly narrows both statements to JV_ERR_ID_REPEAT rows by appending one clause and
    // one value at the end.
    if (duplicateOnly) {
        select += QLatin1String(" and errorCode = ?");
        remove += QLatin1String(" and errorCode = ?");
        values << JV_ERR_ID_REPEAT;
    }
    QSqlQuery query(GlobalData::g_db());
    if (!exec(query, select, values))
        return std::nullopt;
    QList<QSqlRecord> rows;
    // Whole records are kept so restoreRows can reinsert every column by name.
    while (query.next())
        rows.append(query.record());
    query.clear();
    // The delete and the commit share one failure message; a failed select returns without a log
    // line.
    if (!exec(query, remove, values) || !transaction.commit()) {
        failed(QStringLiteral("DataBase Fail delete"));
        return std::nullopt;
    }
    return rows;
}

bool SysIdCorrection::restoreRows(const QList<QSqlRecord> &rows)
{
    DbTransaction transaction;
    if (!transaction.isActive())
        return false;
    QSqlQuery query(GlobalData::g_db());
    // Each record builds its own insert from its field names and binds its values. The first
    // failing insert returns false before the commit.
    for (const QSqlRecord &row : rows) {
        QStringList columns;
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < row.count(); ++i) {
            columns << row.fieldName(i);
            marks << QStringLiteral("?");
            values << row.value(i);
        }
        const QString insert = QStringLiteral("insert into ScanInfoError (%1) values (%2)")
                                   .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!exec(query, insert, values))
            return false;
    }
    return transaction.commit();
}

QString SysIdCorrection::settleAfterSend(const StuScanInfo &item, const QString &chosen, RWDataManager &dataManager)
{
    DbTransaction transaction;
    if (!transaction.isActive())
        return failed(QStringLiteral("DataBase begin Fail"));
    // Only the clean check and dealException run here, in a transaction of their own.
    return finish(transaction, dealWhenClean(item, chosen, dataManager));
}

bool SysIdCorrection::updateSheetScanInfoPage(const StuScanInfo &item, const QString &stusysid, int page)
{
    // One path binds four times: twice for the State case and twice for the UploadImagepath case
    // of kWriteSheetPage. A null answer or tips is bound as empty text, and FirstCheck is written
    // as 1.
    const QString uploadPath = uploadPathOf(item);
    return execChanging(kWriteSheetPage,
                QVariantList{uploadPath, uploadPath, pathListText(item.m_imagePaths),
                             pathListText(item.m_ocrImagePaths), uploadPath, uploadPath,
                             item.m_answerInfo.isNull() ? QStringLiteral("") : item.m_answerInfo, JV_ERR_NONE,
                             item.m_objectExcept.isNull() ? QStringLiteral("") : item.m_objectExcept, 1,
                             item.m_isAbsent, stusysid}
                    + examIds() + QVariantList{page});
}

bool SysIdCorrection::clearOtherPagesErrorCode(const QString &stusysid, int page)
{
    // Sets errorCode 0 on every scanned page of the student except `page`.
    return exec(kClearOtherPages, QVariantList{stusysid} + examIds() + QVariantList{page});
}
