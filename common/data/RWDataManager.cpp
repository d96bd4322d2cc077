/*
 * Implements RWDataManager's reads and writes of the ScanInfo page rows and the ScanInfoError
 * exception rows. Each statement goes through the local execute helper, is bound positionally and
 * is scoped by GlobalData::examContext() to the current exam, subject and school. dealException
 * reads a student's normal pages and merges their AnswerInfo JSON into the template student in
 * page order. It then builds optional-question and subjective exception records, which
 * insertException files under a DbTransaction. The save methods write corrected answers back,
 * either as single statements through update or, in saveAnswerInfo and saveExceptionAnswer, inside
 * one transaction that reads the rows' State before rewriting them.
 */
#include "RWDataManager.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "NoOtherPageScanned.h"
#include "RWSubjectInfo.h"
#include "SheetUtils.h"
#include "SubjectExceptItem.h"
#include "auto_lock.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <algorithm>
#include <optional>

namespace {

// Hand mode: scores are entered by hand and checked against full scores.
constexpr int kHandAnswerSheetType = 4;
// Pages assigned to the detection's rows: the student's first sheet in sheet
// mode, the only page otherwise.
constexpr int kSheetModePage = 1;

// Timestamp text for both time columns of a new exception row. It is formatted on the client,
// unlike the update statements, which use SQLite's datetime('now','localtime').
const char kTimeFormat[] = "yyyy-MM-dd:hh:mm:ss";

// Texts bound to the database are never NULL: a missing text is stored as ''.
QVariant text(const QString &value)
{
    // Only isNull is tested, not isEmpty: an empty but non-null QString passes through unchanged,
    // and both cases end up as ''.
    return value.isNull() ? QVariant(QLatin1String("")) : QVariant(value);
}

// Byte counterpart of text(): a null QByteArray, such as an unset AnswerInfo or ErrorData, is
// bound as an empty blob instead of NULL.
QVariant bytes(const QByteArray &value)
{
    return value.isNull() ? QVariant(QByteArray("")) : QVariant(value);
}

// More than one sheet per student means the student's answers are spread over several page rows
// that dealException must merge.
bool sheetMode()
{
    return GlobalData::g_iSheetCount > 1;
}

// Such students get no subjective exception row in dealException, and saveAnswerInfo writes
// nothing for them.
bool unreadableNumber(const QString &stusysid)
{
    return stusysid.contains(QLatin1Char('X'));
}

// Prepares `statement` on the calling thread's connection, binds `values` in
// order and runs it.
bool execute(QSqlQuery &query, const char *statement, const QVariantList &values)
{
    // clear() drops the earlier statement and its bound values, so one QSqlQuery can be reused for
    // several statements, as saveAnswerInfo and saveExceptionAnswer do.
    query.clear();
    query.prepare(QString::fromUtf8(statement));
    for (const QVariant &value : values)
        query.addBindValue(value);
    // On false the caller reads query.lastError() before the query is reused.
    return query.exec();
}

// Logs at level 3 with the method name in brackets. Passing false for debugOutput keeps the error
// out of qDebug, which the transactional savers do.
void logFailure(const char *method, const char *message, const QSqlError &error, bool debugOutput = true)
{
    g_dovavodarLogger(3) << "[RWDataManager::" << method << "]:" << message << error.text();
    if (debugOutput)
        qDebug() << error;
}

// Runs one writing statement; a failure is logged as `method` with `message`.
bool update(const char *method, const char *message, const char *statement, const QVariantList &values)
{
    // A fresh query on the calling thread's connection, so the statement joins whatever
    // transaction that thread has open.
    QSqlQuery query(GlobalData::g_db());
    if (execute(query, statement, values))
        return true;
    logFailure(method, message, query.lastError());
    return false;
}

// With no transaction open this does nothing, which avoids rollback()'s no-transaction error.
void rollbackOpenTransaction()
{
    if (DbConnection::transactionDepth() > 0)
        DbConnection::rollback();
}

// Key of one question the student marked as answered in an optional group.
QString chosenKey(int ix, int num)
{
    // The trailing "0" matches the third field of the SubjectExceptItem stored under the key; for
    // example, ix 12 and num 3 give "12-3-0".
    return QStringLiteral("%1-%2-%3").arg(ix).arg(num).arg(QLatin1String("0"));
}

// One normal page row of a student as read by dealException. The rows are kept so they can be
// sorted by page before merging.
struct PageEntry
{
    QString ocrImagepath;
    QString imagepath;
    int page = 0;
    QByteArray answerInfo;
};

// Matches an exception row of any State; only whether a row comes back is used.
const char kSelectExceptionRow[] =
    "select * from ScanInfoError         where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? "
    "and errorCode = ? limit 1";
const char kSelectScanState[] =
    "select State from ScanInfo where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? limit 1";
// Page is bound, so only that page's row counts, and handledState reads only the first returned
// row.
const char kSelectUploadPaths[] = "select UploadImagepath from ScanInfo where Stusysid = ? and Examid = ? and "
                                  "SubJectid = ? and Schoolid = ? and Page = ?";
// errorCode = 0 and isAbsent = 0 keep only normal, present pages. limit 1 makes loadStudentAnswer
// merge a single page.
const char kSelectNormalAnswer[] =
    "select AnswerInfo from ScanInfo         where  Examid = ? and SubJectid = ? and Schoolid = ? and         "
    "Stusysid = ? and errorCode = 0 and isAbsent = 0 limit 1";
// Same filter as kSelectNormalAnswer but without a limit, so it returns every normal page together
// with the paths dealException joins.
const char kSelectNormalPages[] =
    "select OcrImagepath, AnswerInfo, Page, Imagepath from ScanInfo         where  Examid = ? and SubJectid = ? "
    "and Schoolid = ? and         Stusysid = ? and errorCode = 0 and isAbsent = 0";
// Without a column list the values go in the table's column order, so insertException's list must
// follow that order exactly. "or ignore" skips a conflicting row without an error.
const char kInsertException[] =
    "insert or ignore into ScanInfoError values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Removes every exception row of the student, whatever its code or State.
const char kDeleteExceptions[] =
    "delete from ScanInfoError where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ?";
// Changes the State of every student's row with this code in one statement.
const char kUpdateStateByErrorCode[] =
    "update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime')         where errorCode = ? "
    "and Examid = ? and SubJectid = ? and Schoolid = ?";
const char kUpdateExceptionState[] =
    "update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime')         where Stusysid = ? "
    "and Examid = ? and SubJectid = ? and Schoolid = ? and errorCode = ? ";
// Not limited by errorCode: the answers are written into all of the student's exception rows.
const char kUpdateExceptionAnswer[] =
    "update ScanInfoError set AnswerInfo = ?,UpdataTime = datetime('now','localtime')         where Stusysid = ? "
    "and Examid = ? and SubJectid = ? and Schoolid = ?";
const char kUpdateChooseTopicExcept[] =
    "update ScanInfoError set State = ?, ChooseTopicExcept = ?,UpdataTime = datetime('now','localtime')         "
    "where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ?  and errorCode = ?";
const char kUpdateTipsState[] =
    "update ScanInfoError set  State = ?, UpdataTime = datetime('now','localtime')         where Stusysid = ? "
    "and Examid = ? and SubJectid = ? and Schoolid = ?  and errorCode = ?";
// page is bound twice so that -1 selects every page row. With page 2 only Page 2 matches; with -1
// all rows match. order by Page puts the lowest page first.
const char kSelectAnswerRows[] =
    "select rowid, State from ScanInfo where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? "
    "and (? = -1 or Page = ?) order by Page";
// Keyed by rowid, so each row read inside the transaction is written back individually with its
// own State.
const char kUpdateAnswerRow[] =
    "update ScanInfo set AnswerInfo = ?, State = ?,UpdataTime = datetime('now','localtime')         where rowid = ?";
const char kUpdateExceptionRowsAnswer[] =
    "update ScanInfoError set AnswerInfo = ?, UpdataTime = datetime('now','localtime')        where Stusysid = ? "
    "and Examid = ? and SubJectid = ? and Schoolid = ?";
// Writes one page's answers and sets its State to the value handledState computed.
const char kUpdateHandledPage[] =
    "update ScanInfo set AnswerInfo = ?, State = ?, UpdataTime = datetime('now','localtime')         "
    "where Stusysid = ? and Examid = ? and SubJectid = ? and Schoolid = ? and Page = ?";

const char kChooseTopicUpdateFailed[] = "更新选做题异常信息至异常表失败 -- >";
const char kStateUpdateFailed[] = "更新状态至异常表失败 -- >";
const char kExceptionAnswerFailed[] = "更新选做答案至异常表失败 -- >";
const char kHandledPageFailed[] = "更新异常信息至正常表失败 -- >";

} // namespace

// Only the program is stored; everything else comes from GlobalData and the database on each call.
RWDataManager::RWDataManager(Program program, QObject *parent)
    : QObject(parent)
    , m_program(program)
{
}

RWDataManager::Program RWDataManager::program() const
{
    return m_program;
}

// A failed query reads as "no row", so insertException would then go on to insert.
bool RWDataManager::isExceptionExist(const QString &stusysid, int errorCode)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    if (!execute(query, kSelectExceptionRow,
                 {text(stusysid), text(context.examId), text(context.subjectId), text(context.schoolId), errorCode})) {
        logFailure("isExceptionExist", kStateUpdateFailed, query.lastError());
        return false;
    }
    return query.next();
}

// A failed query and a student with no page row both give JV_STATE_RECOGNIZED, so callers cannot
// tell them apart.
int RWDataManager::getScanState(const QString &stusysid)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    if (!execute(query, kSelectScanState,
                 {text(stusysid), text(context.examId), text(context.subjectId), text(context.schoolId)})) {
        qDebug() << query.lastError();
        return JV_STATE_RECOGNIZED;
    }
    return query.next() ? query.value(0).toInt() : JV_STATE_RECOGNIZED;
}

// Discards the error, so a failed read gives the same result as a page without upload paths.
int RWDataManager::getHandledState(const QString &stusysid, int page)
{
    QSqlError error;
    return handledState(stusysid, page, &error);
}

// Sets *error to an empty QSqlError on success, so the caller can test error->isValid()
// afterwards, as saveExceptionAnswer does. error is dereferenced without a check.
int RWDataManager::handledState(const QString &stusysid, int page, QSqlError *error)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    if (!execute(query, kSelectUploadPaths,
                 {text(stusysid), text(context.examId), text(context.subjectId), text(context.schoolId), page})) {
        *error = query.lastError();
        qDebug() << *error;
        return JV_STATE_RECOGNIZED;
    }
    *error = QSqlError();
    // A page is ready for the upload only with its images in the store.
    const bool uploaded = query.next() && !query.value(0).toString().isEmpty();
    return uploaded ? JV_STATE_IMAGE_UPLOADED : JV_STATE_RECOGNIZED;
}

// The template student is cleared of topics and reset before the query runs, so a failed query
// leaves the template empty instead of holding the previous student.
void RWDataManager::loadStudentAnswer(const QString &stusysid)
{
    RWSubjectInfo &subject = subjectInfo();
    auto_lock lock(subject.cardLock());
    RWStudentInfo *student = subject.currentStudentInfo();

    const GlobalData::ExamContext context = GlobalData::examContext();
    student->clearTopics();
    student->reset();
    QSqlQuery query(GlobalData::g_db());
    if (!execute(query, kSelectNormalAnswer,
                 {text(context.examId), text(context.subjectId), text(context.schoolId), text(stusysid)}))
        return;
    // Because of limit 1, this loop runs at most once.
    while (query.next())
        student->fromJson(query.value(0).toByteArray());
}

// record is taken by value: its Page, paths, answer fields, errorCode and guid are overwritten
// here, and the caller's copy is left untouched.
bool RWDataManager::dealException(ScanErrorInfo record)
{
    RWSubjectInfo &subject = subjectInfo();
    auto_lock lock(subject.cardLock());
    RWStudentInfo *student = subject.currentStudentInfo();

    const bool sheets = sheetMode();
    // Page is fixed whatever page triggered the call; for example, a scan of page 2 in sheet mode
    // still files against page 1.
    record.Page = sheets ? kSheetModePage : 0;

    const GlobalData::ExamContext context = GlobalData::examContext();
    // Set before the early return below, so the template names this student even when nothing is
    // merged.
    student->stuSysId = record.Stusysid;
    QVector<PageEntry> pages;
    QSqlQuery query(GlobalData::g_db());
    // A failed read leaves pages empty, which the early return treats like a student with no
    // normal pages.
    if (execute(query, kSelectNormalPages,
                {text(context.examId), text(context.subjectId), text(context.schoolId), text(record.Stusysid)})) {
        while (query.next()) {
            PageEntry entry;
            entry.ocrImagepath = query.value(QStringLiteral("OcrImagepath")).toString();
            entry.answerInfo = query.value(QStringLiteral("AnswerInfo")).toByteArray();
            entry.page = query.value(QStringLiteral("Page")).toInt();
            entry.imagepath = query.value(QStringLiteral("Imagepath")).toString();
            pages.append(entry);
        }
    }
    // The reading statement ends before the insertions take the write lock.
    query.finish();

    // A student with a sheet still missing is judged once the sheet arrives:
    // all their pages in, and at least two normal ones to merge.
    if (pages.isEmpty() || (sheets && (pages.size() < 2 || !AllPagesScanned(record.Stusysid).value_or(false))))
        return true;
    // Merging follows page order, so rows read as pages 2 and 1 are merged as 1 then 2.
    // stable_sort keeps the SQL order of rows with equal page numbers.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const PageEntry &a, const PageEntry &b) { return a.page < b.page; });

    // The paths are rebuilt as comma-terminated lists; for example, pages with paths a and b give
    // "a,b," with the trailing comma kept.
    record.OcrImagepath = QLatin1String("");
    record.Imagepath = QLatin1String("");
    // The template is reset once, and then every page's JSON is merged into it in turn.
    student->reset();
    for (const PageEntry &entry : qAsConst(pages)) {
        student->fromJson(entry.answerInfo);
        record.OcrImagepath += entry.ocrImagepath + QLatin1Char(',');
        record.Imagepath += entry.imagepath + QLatin1Char(',');
    }

    // ObjectExcept is blank for these rows. The answers and the optional-question check are taken
    // from the template only after all pages are merged.
    record.ObjectExcept = QLatin1String("");
    record.AnswerInfo = student->toJson();
    // An empty result means no optional group is abnormal, so no code-9 row is filed.
    record.ChooseTopicExcept = QString::fromUtf8(student->getChooseTopicExceptJson(true));

    if (!record.ChooseTopicExcept.isEmpty()) {
        record.errorCode = JV_ERR_CHOOSE_TOPIC;
        // A failed insertion does not stop the subjective check below, and the method still
        // returns true.
        if (!insertException(record)) {
            g_zarorLogger(3) << "[RWDataManager::dealException]:DataBaseError for object exception,line num:" << __LINE__;
            rollbackOpenTransaction();
        }
    }

    if (GlobalData::g_iAnswerSheetType == kHandAnswerSheetType) {
        // In sheet mode ErrorData is rebuilt from the merged template; otherwise the caller's
        // ErrorData is used as given.
        if (sheets)
            getSubjectException(record.ErrorData);
        // No subjective row is filed for an unreadable number, or when ErrorData is empty, for
        // example when getSubjectException flagged nothing.
        if (!record.ErrorData.isEmpty() && !unreadableNumber(record.Stusysid)) {
            // The same record serves both rows. Only errorCode changes here, and insertException
            // gives the second row a new guid.
            record.errorCode = JV_ERR_SUBJECTIVE;
            if (!insertException(record)) {
                g_zarorLogger(3) << "[RWDataManager::dealException]:DataBaseError for subject exception,line num:" << __LINE__;
                rollbackOpenTransaction();
            }
        }
    }
    return true;
}

// Flags the template's written answers whose score lies outside the allowed range. Items already
// covered by an abnormal optional group are skipped, and each reported item of an optional group
// is moved to the question the student chose. dealException calls this while it already holds the
// card lock.
void RWDataManager::getSubjectException(QByteArray &out)
{
    RWSubjectInfo &subject = subjectInfo();
    auto_lock lock(subject.cardLock());
    RWStudentInfo *student = subject.currentStudentInfo();

    // Groups already reported as optional-question exceptions; their flagged items are left out so
    // that one fault is not reported twice.
    const QVector<RWChooseTopicRet> abnormalGroups = student->getChooseTopicExcepts();
    const auto inAbnormalGroup = [&abnormalGroups](int ix) {
        return std::any_of(abnormalGroups.begin(), abnormalGroups.end(),
                           [ix](const RWChooseTopicRet &group) { return group.ixList.contains(ix); });
    };

    // Every question the student chose in any optional group, keyed by chosenKey; the QMap keeps
    // duplicate keys only once.
    QMap<QString, SubjectExceptItem> chosen;
    for (const RWChooseTopicRet &ret : qAsConst(student->chooseTopicRets)) {
        QVector<int> numbers;
        QVector<int> indexes;
        ret.getChosenTopics(numbers, indexes);
        // Lists of different lengths cannot be paired index by index, so that group contributes no
        // chosen questions.
        if (numbers.size() != indexes.size())
            continue;
        for (int i = 0; i < numbers.size(); ++i)
            chosen.insert(chosenKey(indexes.at(i), numbers.at(i)),
                          SubjectExceptItem(indexes.at(i), numbers.at(i), QStringLiteral("0")));
    }

    const QList<OptQuestionGroup> &groups = subject.layout.getChooseTopicGroups();
    QJsonArray exceptions;
    // item is a non-const reference, so an isException flag set below stays on the template
    // student.
    for (AnswerQuestionInfo &item : student->answerQuestions) {
        // Only an item that is already flagged and lies in an abnormal group is skipped; an
        // unflagged item in such a group is still range-checked.
        if (item.isException && inAbnormalGroup(item.ix))
            continue;

        const int blockIndex = item.blockIndex.toInt();
        // The full score is looked up by question index and by block index as text. For example, a
        // full score of 10 with a score of 12 flags the item.
        const float fullScore = float(subject.scoreUtil.getScore(item.ix, QString::number(blockIndex)));
        // The server also questions a score of exactly 0; the console accepts it.
        const bool belowRange = m_program == Program::Server ? item.score <= 0 : item.score < 0;
        // Trace: a score of 0 on the server makes belowRange true and flags the item; on the
        // console 0 passes and -1 is flagged.
        if (item.score > fullScore || belowRange)
            item.isException = true;
        // Items flagged earlier, by recognition or by a previous call, are reported even when
        // their score is now within range.
        if (!item.isException)
            continue;

        // An item of an optional group is reported under the first question
        // of its group that the student marked as answered.
        int ix = item.ix;
        int num = item.num;
        const OptQuestionGroup *owner = nullptr;
        // There is no break, so when ix appears in several groups the last listed group is used.
        for (const OptQuestionGroup &group : groups) {
            if (group.ixList.contains(item.ix))
                owner = &group;
        }
        if (owner) {
            // Pairs entries up to the shorter list. For example, ixList {15,16} and numList
            // {21,22} with "16-22-0" chosen report item 15 as ix 16, num 22. With nothing chosen,
            // the item keeps its own ix and num.
            const int count = std::min(owner->ixList.size(), owner->numList.size());
            for (int i = 0; i < count; ++i) {
                if (chosen.contains(chosenKey(owner->ixList.at(i), owner->numList.at(i)))) {
                    ix = owner->ixList.at(i);
                    num = owner->numList.at(i);
                    break;
                }
            }
        }

        QJsonObject entry;
        entry.insert(QStringLiteral("num"), num);
        entry.insert(QStringLiteral("ix"), ix);
        entry.insert(QStringLiteral("score"), double(item.score));
        entry.insert(QStringLiteral("blockIndex"), blockIndex);
        exceptions.append(entry);
    }

    // An empty list gives an empty text, not "[]", and dealException reads that as no subjective
    // exception.
    out = exceptions.isEmpty() ? QByteArray("") : QJsonDocument(exceptions).toJson(QJsonDocument::Compact);
}

// Returns true without inserting when a row already exists, so callers cannot tell a new row from
// an existing one.
bool RWDataManager::insertException(ScanErrorInfo &record)
{
    // The check and the insertion share the write lock, so the console and
    // the server's threads never both insert the same student and code.
    DbTransaction transaction;
    // No check or insertion is tried unless the transaction has begun.
    if (!transaction.isActive())
        return false;
    // An existing row counts as success whether it is open or handled.
    if (isExceptionExist(record.Stusysid, record.errorCode))
        return true;

    // A guid is assigned only when an insertion is attempted, and it is written back into the
    // caller's record.
    record.guid = createGuid();
    const GlobalData::ExamContext context = GlobalData::examContext();
    // The created and updated times start out equal.
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat));
    QSqlQuery query(GlobalData::g_db());
    const bool inserted = execute(query, kInsertException,
                                  {text(record.guid),
                                   text(record.Stusysid),
                                   text(context.examId),
                                   text(context.subjectId),
                                   text(context.schoolId),
                                   JV_ERRSTATE_OPEN,
                                   text(record.Imagepath),
                                   text(record.OcrImagepath),
                                   text(record.UploadImagepath),
                                   bytes(record.AnswerInfo),
                                   record.errorCode,
                                   record.Page,
                                   text(record.ObjectExcept),
                                   GlobalData::g_iFirstCheck.load(),
                                   record.isAbsent,
                                   text(record.ChooseTopicExcept),
                                   bytes(record.ErrorData),
                                   now,
                                   now});
    // A failed insert skips commit, so the row is not committed.
    return inserted && transaction.commit();
}

// Removes all of the student's exception rows in this exam context. It returns true also when
// there were none.
bool RWDataManager::deleteException(const QString &stusysid)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return update("deleteException", "删除异常信息失败 -- >", kDeleteExceptions,
                  {text(stusysid), text(context.examId), text(context.subjectId), text(context.schoolId)});
}

// Changes the state of one code's rows for every student of the current exam, subject and school.
bool RWDataManager::updateStateByErrorCode(int errorCode, int state)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return update("updateStateByErrorCode", kStateUpdateFailed, kUpdateStateByErrorCode,
                  {state, errorCode, text(context.examId), text(context.subjectId), text(context.schoolId)});
}

bool RWDataManager::updateExceptionState(const QString &stusysid, int errorCode, int state)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return update("updateExceptionState", kStateUpdateFailed, kUpdateExceptionState,
                  {state, text(stusysid), text(context.examId), text(context.subjectId),
                   text(context.schoolId), errorCode});
}

// Writes the answers into every exception row of the student, not only into one code's row.
bool RWDataManager::updateExceptionAnswer(const QString &stusysid, const QByteArray &answerInfo)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return update("updateExceptionAnswer", kChooseTopicUpdateFailed, kUpdateExceptionAnswer,
                  {bytes(answerInfo), text(stusysid), text(context.examId), text(context.subjectId),
                   text(context.schoolId)});
}

// Two separate statements with no transaction here: when the state update fails, the answers stay
// written.
bool RWDataManager::updateExceptionAnswerState(const QString &stusysid, const QByteArray &answerInfo,
                                               const QByteArray &, int errorCode, int state)
{
    if (!updateExceptionAnswer(stusysid, answerInfo))
        return false;
    return updateExceptionState(stusysid, errorCode, state);
}

// The final statement sets State and ChooseTopicExcept only on the student's JV_ERR_CHOOSE_TOPIC
// row.
bool RWDataManager::saveChooseTopicExcept(const QString &stusysid, const QByteArray &answerInfo,
                                          const QByteArray &chooseTopicExcept, int state)
{
    if (!updateExceptionAnswer(stusysid, answerInfo))
        return false;
    const GlobalData::ExamContext context = GlobalData::examContext();
    return update("saveChooseTopicExcept", kChooseTopicUpdateFailed, kUpdateChooseTopicExcept,
                  {state, bytes(chooseTopicExcept), text(stusysid), text(context.examId),
                   text(context.subjectId), text(context.schoolId), JV_ERR_CHOOSE_TOPIC});
}

// The answers go to all of the student's exception rows first; then only the JV_ERR_OBJECTIVE
// row's State changes.
bool RWDataManager::saveTipsAnswer(const QString &stusysid, const QByteArray &answerInfo, const QByteArray &,
                                   int state)
{
    if (!updateExceptionAnswer(stusysid, answerInfo))
        return false;
    const GlobalData::ExamContext context = GlobalData::examContext();
    return update("saveTipsAnswer", kChooseTopicUpdateFailed, kUpdateTipsState,
                  {state, text(stusysid), text(context.examId), text(context.subjectId),
                   text(context.schoolId), JV_ERR_OBJECTIVE});
}

// Trace for page -1: rows with States 3 and 5 both get the answers, the 5 becomes 3, and 5 is
// returned. Rows with States 1 and 3 keep their States, and 1 is returned.
int RWDataManager::saveAnswerInfo(const QString &stusysid, const QByteArray &answerInfo, int page)
{
    if (unreadableNumber(stusysid))
        return JV_STATE_RECOGNIZED;

    // The rows' States are read and written under one write lock, so no
    // batching or post lands between them.
    DbTransaction transaction;
    if (!transaction.isActive()) {
        logFailure("saveAnswerInfo", "保存失败 -- >", DbConnection::lastError(), false);
        // The failure happens before any read or write, so nothing has changed.
        return 0;
    }
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    if (!execute(query, kSelectAnswerRows,
                 {text(stusysid), text(context.examId), text(context.subjectId), text(context.schoolId), page, page})) {
        logFailure("saveAnswerInfo", "保存失败 -- >", query.lastError(), false);
        return 0;
    }
    // Rows are collected first because the same query object is reused for the updates.
    QVector<QPair<qlonglong, int>> rows;
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toInt()});

    std::optional<int> firstState;
    bool resent = false;
    for (const auto &row : qAsConst(rows)) {
        const int oldState = row.second;
        // A placeholder holds no sheet: its answers come with its scan.
        if (oldState == JV_STATE_UNSCANNED)
            continue;
        // Batched or uploaded answers go back to 3: the post in flight skips
        // the row and the next upload sends the edit.
        const bool sent = oldState == JV_STATE_UPLOADING || oldState == JV_STATE_UPLOADED;
        if (!execute(query, kUpdateAnswerRow,
                     {bytes(answerInfo), sent ? JV_STATE_IMAGE_UPLOADED : oldState, row.first})) {
            logFailure("saveAnswerInfo", "保存失败 -- >", query.lastError(), false);
            return 0;
        }
        // Rows come in Page order, so firstState is the old State of the lowest written page.
        if (!firstState)
            firstState = oldState;
        resent = resent || sent;
    }
    // No row holds a sheet (it was reset or never scanned): nothing is saved,
    // and the caller tells the operator so.
    if (!firstState) {
        g_dovavodarLogger(2) << "[RWDataManager::saveAnswerInfo]:保存失败 -- >no scanned page of " << stusysid
                             << " page " << page;
        return 0;
    }
    if (!transaction.commit()) {
        logFailure("saveAnswerInfo", "保存失败 -- >", DbConnection::lastError(), false);
        return 0;
    }
    // A resent row takes precedence over the first row's State, so the operator is told to upload
    // again.
    return resent ? JV_STATE_UPLOADED : *firstState;
}

// Steps run in order: answers into the exception rows, the State of errorCode's rows, a read of
// the page State, the page row write, then commit. Any failure returns false before the commit.
bool RWDataManager::saveExceptionAnswer(const QString &stusysid, int errorCode, int state,
                                        const QByteArray &answerInfo, int page)
{
    // All steps or none: a savepoint when the caller has a transaction open.
    DbTransaction transaction;
    if (!transaction.isActive()) {
        logFailure("saveExceptionAnswer", kExceptionAnswerFailed, DbConnection::lastError());
        return false;
    }

    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    if (!execute(query, kUpdateExceptionRowsAnswer,
                 {bytes(answerInfo), text(stusysid), text(context.examId), text(context.subjectId),
                  text(context.schoolId)})) {
        logFailure("saveExceptionAnswer", kExceptionAnswerFailed, query.lastError());
        return false;
    }

    // updateExceptionState opens its own query on the same thread connection, so it runs inside
    // this transaction.
    if (!updateExceptionState(stusysid, errorCode, state))
        return false;

    QSqlError readError;
    // The page State is read inside the transaction, so the value written matches the row's upload
    // paths at that moment.
    const int pageState = handledState(stusysid, page, &readError);
    // handledState clears readError on success, so isValid() is true only for a failed read.
    if (readError.isValid()) {
        logFailure("saveExceptionAnswer", kHandledPageFailed, readError, false);
        return false;
    }
    if (!execute(query, kUpdateHandledPage,
                 {bytes(answerInfo), pageState, text(stusysid), text(context.examId), text(context.subjectId),
                  text(context.schoolId), page})) {
        logFailure("saveExceptionAnswer", kHandledPageFailed, query.lastError(), false);
        return false;
    }

    if (!transaction.commit()) {
        logFailure("saveExceptionAnswer", kHandledPageFailed, DbConnection::lastError(), false);
        return false;
    }
    return true;
}
