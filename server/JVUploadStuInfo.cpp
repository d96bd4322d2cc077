/*
 * Runs the student-info uploader thread. While an upload run is active (g_iUploadFlag set), each
 * pass asks ServerData for the students ready to send and merges a multi-sheet student's records
 * into one entry. It then builds one JSON batch and hands it to the posting side through
 * g_stuInfoBatchList and the SendStuInfo signal. A run ends when its counted total has completed,
 * or when two passes in a row of the same run find nothing while the whole pipeline is idle;
 * ending appends the "single" and "cpmpulate" tags and clears the flag. Every hand-over first
 * checks, under m_hUploadstuInfoMutex, that the run id is still the one the pass began with.
 */
#include "JVUploadStuInfo.h"

#include "KillPoint.h"
#include "Loggers.h"
#include "RWStudentInfo.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "ServerData.h"
#include "ServerGlobalData.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The two tag batches that end a run, sent in this order; they carry no admission numbers.
const QString kSingle = QStringLiteral("single");
const QString kComplete = QStringLiteral("cpmpulate");
// Pause after a pass that returned Sleep, spent by run in 10 ms slices.
constexpr int kIdleSleepMs = 1500;

QJsonArray uploadUrls(const QString &uploadImagePath, bool log)
{
    QJsonArray urls;
    // Empty parts, such as the one after the trailing comma of stored URL lists, are skipped.
    for (const QString &part : uploadImagePath.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (log)
            g_zarorLogger(1) << "[JVUploadStuInfo::run]:uploadurl :" << part;
        urls.append(part);
    }
    return urls;
}

QJsonObject entry(const StuScanInfo &student, const QString &errorType, bool log)
{
    // The keys, spelling included, are the field names of the posted batch.
    return {{QStringLiteral("ErrotType"), errorType},
            {QStringLiteral("QuestionInfo"), student.m_answerInfo},
            {QStringLiteral("StudyID"), student.m_stuId},
            {QStringLiteral("schoolId"), student.m_stuSchoolId},
            {QStringLiteral("AnswerSheetURL"), uploadUrls(student.m_uploadImagePath, log)}};
}

// Empties `student` and fills it with the current card's objective items and
// optional-question groups, as the recognition thread does with the template
// student, which stays untouched here.
void resetToCard(RWStudentInfo &student)
{
    RWSubjectInfo &subject = subjectInfo();
    auto_lock lock(subject.cardLock());
    // Cleared and filled under the card lock, so the copy matches a single card even if the card
    // is reloaded meanwhile.
    student.clearTopics();
    student.objects = subject.objectEntity.items;
    student.chooseTopicRets = subject.choiceResults;
}

// Whether no sheet is waiting for or in recognition, no record waiting for
// or in the image upload and no batch pending or being posted, so no more
// student can become ready by itself.
bool pipelineAtRest()
{
    {
        // The recognition thread holds the card lock from taking a sheet off
        // the queue until it has stored it.
        auto_lock card(subjectInfo().cardLock());
        // Taken while the card lock is held, so a sheet already off the queue but not yet stored
        // is not missed between the two.
        auto_lock queue(GlobalData::g_recognitionQueueLock);
        if (!GlobalData::g_recognitionQueue.isEmpty())
            return false;
    }
    {
        auto_lock queue(GlobalData::g_uploadImageQueueLock);
        // The busy flag covers a record the upload thread has taken but not yet written.
        if (!GlobalData::g_uploadImageQueue.isEmpty() || GlobalData::g_bUploadImageBusy)
            return false;
    }
    auto_lock list(GlobalData::m_hUploadstuInfoMutex);
    // The three checks hold their locks one after another, not together, so a sheet can move
    // between them; RunPass asks for a second idle pass for that reason.
    return GlobalData::g_stuInfoBatchList.isEmpty() && !GlobalData::g_bPostingStuInfo;
}

} // namespace

JVUploadStuInfo *JVUploadStuInfo::Instance()
{
    static JVUploadStuInfo *instance = new JVUploadStuInfo;
    return instance;
}

JVUploadStuInfo::JVUploadStuInfo()
    : QThread(nullptr)
{
}

int JVUploadStuInfo::batchLimit(const QString &text)
{
    // Example: "abc", "" and "0" give kDefaultBatch; a number above kMaxBatch gives kMaxBatch; any
    // other positive number is kept.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        return kDefaultBatch;
    return std::min(value, kMaxBatch);
}

int JVUploadStuInfo::uploadLimit()
{
    const QString text = RWZadeVudiConf::instance()->getUploadDataCount();
    const int limit = batchLimit(text);
    bool ok = false;
    const int given = text.toInt(&ok);
    // A configured text that is not taken as given is warned about once per distinct value. A
    // valid value clears the memory, so the same bad text is warned about again if it returns.
    if (ok && given == limit) {
        m_warnedLimitText.clear();
    } else if (text != m_warnedLimitText) {
        m_warnedLimitText = text;
        g_zarorLogger(2) << "[JVUploadStuInfo::run]:UploadDataCount " << text << " taken as " << limit;
    }
    return limit;
}

void JVUploadStuInfo::run()
{
    while (!isInterruptionRequested()) {
        // An Event pass waits on the batching event, which the image uploader sets after recording
        // a page; a Sleep pass idles for kIdleSleepMs.
        if (RunPass() == Pause::Event) {
            SyncEvent::Wait(&GlobalData::g_hBatchingEvent, 10);
            continue;
        }
        const QDeadlineTimer sleep(kIdleSleepMs);
        // The sleep is cut into 10 ms slices, so an interruption request ends the thread without
        // waiting out the whole pause.
        while (!sleep.hasExpired() && !isInterruptionRequested())
            msleep(10);
    }
}

JVUploadStuInfo::Pause JVUploadStuInfo::RunPass()
{
    if (GlobalData::g_iUploadFlag == 0) {
        // Outside a run, the idle mark is cleared, so a later run needs two idle passes of its
        // own.
        m_idleRunId = -1;
        return Pause::Event;
    }
    const int runId = GlobalData::g_iUploadRunId;
    // A counted run whose completed count has reached its total ends here, before any selection.
    if (endCountedRun(runId))
        return Pause::Event;

    const GlobalData::ExamContext context = GlobalData::examContext();
    if (context.examId.isEmpty())
        return Pause::Event;

    const int sheets = GlobalData::g_iSheetCount;
    const bool severalSheets = sheets > 1;
    const int limit = uploadLimit();
    // With several sheets per student, the sheet-aware selection is used; both selections take at
    // most `limit` students.
    const std::optional<QList<StuScanInfo>> rows = severalSheets
        ? ServerData::takeUploadSheetsStudents(context, sheets, limit)
        : ServerData::takeUploadStudents(context, limit);
    if (!rows) {
        // Nothing was marked; the next pass tries again.
        m_idleRunId = -1;
        return Pause::Sleep;
    }
    if (rows->isEmpty()) {
        if (!pipelineAtRest()) {
            m_idleRunId = -1;
            return Pause::Sleep;
        }
        // A sheet may have moved between the selection and the checks: the
        // next pass looks again before the run is given up.
        if (m_idleRunId != runId) {
            // The first idle pass of a run only records its id; the run ends on the next pass only
            // if that pass is idle too and the id is unchanged.
            m_idleRunId = runId;
            return Pause::Sleep;
        }
        m_idleRunId = -1;
        return endIdleRun(runId, context, severalSheets) ? Pause::Event : Pause::Sleep;
    }
    m_idleRunId = -1;
    KillPoint::reach("batch-taken");

    QStringList sysIds;
    // sysIds is filled in batch order and travels with the batch, so the posting side can update
    // exactly these students' rows.
    const QString body = batchText(context, severalSheets ? MergeSheets(*rows) : *rows, severalSheets, sysIds);
    if (!handOver(runId, body, sysIds)) {
        // Taken for a run that is over: the students are ready again.
        QList<QPair<QString, int>> ready;
        for (const QString &sysId : qAsConst(sysIds))
            ready.append({sysId, 3});
        ServerData::updateBatchRows(context, ready);
    }
    return Pause::Event;
}

QString JVUploadStuInfo::batchText(const GlobalData::ExamContext &context, const QList<StuScanInfo> &students,
                                   bool severalSheets, QStringList &sysIds)
{
    QJsonArray answers;
    for (const StuScanInfo &student : students) {
        if (severalSheets) {
            // In multi-sheet mode, the error type is "4" for m_isAbsent 2 and "0" otherwise, and
            // URLs are not logged; single-sheet entries carry the error code and log each URL.
            answers.append(entry(student, student.m_isAbsent == 2 ? QStringLiteral("4") : QStringLiteral("0"), false));
        } else {
            answers.append(entry(student, QString::number(student.m_errorCode), true));
            g_zarorLogger(1) << "[JVUploadStuInfo::run]:uploadStuInfo zsStuId:" << student.m_stuId;
        }
        sysIds.append(student.m_sysid);
    }
    const QJsonObject batch{{QStringLiteral("ExamId"), context.examId},
                            {QStringLiteral("SchoolId"), context.schoolId},
                            {QStringLiteral("SheetId"), context.sheetId},
                            {QStringLiteral("SubjectId"), context.subjectId},
                            {QStringLiteral("AnswerList"), answers}};
    return QString::fromUtf8(QJsonDocument(batch).toJson());
}

bool JVUploadStuInfo::handOver(int runId, const QString &body, const QStringList &sysIds)
{
    auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
    // The posting slot may have stopped the run while the rows were taken.
    if (GlobalData::g_iUploadRunId != runId || GlobalData::g_iUploadFlag == 0)
        return false;
    // Appended and emitted under the mutex, so the batch is listed before SendStuInfo goes out and
    // the run cannot be ended in between.
    GlobalData::g_stuInfoBatchList.append(StuInfoBatch{body, sysIds});
    emit SendStuInfo(body, sysIds);
    return true;
}

QList<StuScanInfo> JVUploadStuInfo::MergeSheets(const QList<StuScanInfo> &records)
{
    QList<StuScanInfo> merged;
    RWStudentInfo student;
    for (const StuScanInfo &record : records) {
        // Only consecutive records with the same m_sysid merge, so the selection must return a
        // student's sheets next to each other; otherwise they stay separate entries.
        if (merged.isEmpty() || merged.last().m_sysid != record.m_sysid) {
            merged.append(record);
            continue;
        }
        StuScanInfo &last = merged.last();
        // Paths and URL lists are joined by plain concatenation, in record order.
        last.m_ocrImagePaths += record.m_ocrImagePaths;
        last.m_imagePaths += record.m_imagePaths;
        last.m_uploadImagePath += record.m_uploadImagePath;
        // The reused student is reset to the card before each merge. The new record's answers are
        // read first and the accumulated ones after, and the result replaces the accumulated text.
        resetToCard(student);
        student.fromJson(record.m_answerInfo.toUtf8());
        student.fromJson(last.m_answerInfo.toUtf8());
        last.m_answerInfo = QString::fromUtf8(student.toJson());
    }
    return merged;
}

bool JVUploadStuInfo::endCountedRun(int runId)
{
    const int total = GlobalData::g_iUploadStuInfoNum;
    // A total of 0 or less means the run is not counted, and it ends only through endIdleRun.
    if (total <= 0 || GlobalData::g_iUploadStuInfoNumComp < total)
        return false;
    return handOverEndTags(runId, nullptr);
}

bool JVUploadStuInfo::endIdleRun(int runId, const GlobalData::ExamContext &context, bool severalSheets)
{
    // The list is read before the tags are handed over, and it is only logged when the run ends
    // short of its total.
    const QStringList unuploaded = ServerData::unuploadedStudents(context, severalSheets);
    bool leftOut = false;
    if (!handOverEndTags(runId, &leftOut))
        return false;
    if (leftOut)
        g_zarorLogger(2) << "[JVUploadStuInfo::run]:upload run ended, students left out:" << unuploaded.join(QLatin1Char(','));
    return true;
}

bool JVUploadStuInfo::handOverEndTags(int runId, bool *leftOut)
{
    auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
    // A run started meanwhile is not this one to end.
    if (GlobalData::g_iUploadRunId != runId || GlobalData::g_iUploadFlag == 0)
        return false;
    if (leftOut) {
        // An idle end waits while batches are still listed or one is being posted, because these
        // may still complete students.
        if (!GlobalData::g_stuInfoBatchList.isEmpty() || GlobalData::g_bPostingStuInfo)
            return false;
        *leftOut = GlobalData::g_iUploadStuInfoNumComp < GlobalData::g_iUploadStuInfoNum;
        // g_bStuInfoLeftOut records that the run ended with fewer students completed than counted.
        if (*leftOut)
            GlobalData::g_bStuInfoLeftOut = true;
    }
    // The counters are reset before the tags go out, so endCountedRun cannot end the next run at
    // once.
    GlobalData::g_iUploadStuInfoNum = 0;
    GlobalData::g_iUploadStuInfoNumComp = 0;
    for (const QString &tag : {kSingle, kComplete}) {
        GlobalData::g_stuInfoBatchList.append(StuInfoBatch{tag, {}});
        emit SendStuInfo(tag, QStringList());
    }
    // Clearing the flag ends the run; from then on, RunPass returns Event at once until a new run
    // sets the flag.
    GlobalData::g_iUploadFlag = 0;
    return true;
}
