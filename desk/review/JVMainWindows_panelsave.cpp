/*
 * Saves the operator's corrections from the exception panel back into the student's answer record.
 * Each handler picks the panel for the current mode (sheet, hand-marking or normal) and reads its
 * corrections. Where scores are edited, it checks them with ScoreRangeCheck before anything
 * changes. The corrections are then written into the shared record from currentStudentInfo, the
 * record is serialised to JSON, and all database statements go through writeAll as one
 * transaction. On success the view is refreshed through refreshAfterSave or OnMainTabChange; on
 * failure a prompt asks the operator to retry, and the in-memory record still holds the edits.
 */
#include "JVMainWindows.h"

#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "RWExceptionPanel.h"
#include "RWSubjectInfo.h"
#include "ScoreRangeCheck.h"
#include "TopicKey.h"
#include "ui_MainWindows.h"

#include <functional>

// Saving the exception panel's corrections and scores.

namespace {

// kRetryLater is used by the subjective save and the normal choose save; kRetry is used by the
// hand choose save and the objective save.
constexpr char kRetryLater[] = "处理时遇到异常，请稍后重试！";
constexpr char kRetry[] = "处理时遇到异常，请重试！";
const QString kAnswerQuestion = QStringLiteral("AnswerQuestion");

// The statements of one save: all of them or none.
bool writeAll(const std::function<bool()> &statements)
{
    // If the transaction did not start, the statements are never run. If the statements return
    // false, commit is skipped.
    DbTransaction transaction;
    return transaction.isActive() && statements() && transaction.commit();
}

RWStudentInfo *recordFrom(const QString &answerInfo)
{
    // Returns the shared current record, not a copy. The reset-and-reload discards any earlier
    // in-memory edits to it.
    RWStudentInfo *record = currentStudentInfo();
    record->reset();
    record->fromJson(answerInfo.toUtf8());
    return record;
}

} // namespace

bool JVMainWindows::saveSheetPages(const QByteArray &json)
{
    // In sheet mode the JSON is written with kind 1 and an empty array with kind 2. The second
    // write runs only when the first returns nonzero.
    return m_dataManager.saveAnswerInfo(m_StuScanInfo.m_sysid, json, 1) != 0
        && m_dataManager.saveAnswerInfo(m_StuScanInfo.m_sysid, QByteArray(""), 2) != 0;
}

void JVMainWindows::refreshAfterSave()
{
    // Only hand-marking outside sheet mode reloads the hand error list; every other mode
    // combination reopens the main tab.
    if (!DeskGlobalData::sheetMode() && DeskGlobalData::handMarking()) {
        GetHandErrorInfo();
        ShowErrorList();
    } else {
        OnMainTabChange();
    }
}

void JVMainWindows::tellSaveFailed(const char *text)
{
    showPopMessage(QStringLiteral("提示"), QString::fromUtf8(text), false, QStringLiteral("确定"));
}

void JVMainWindows::onUpdateSubjectException()
{
    RWStudentInfo *record = recordFrom(m_StuScanInfo.m_answerInfo);
    RWExceptionPanel *panel = DeskGlobalData::sheetMode() ? ui->exceptionPanelMulti : ui->exceptionHandPanel;
    const QVector<AnswerQuestionInfo> entries = panel->getSubjectExceptions();
    // Every entry is checked before any is applied. A refused score on the second entry therefore
    // also leaves the first one out of the record, and nothing is saved.
    for (const AnswerQuestionInfo &entry : entries) {
        const QString refusal = ScoreRangeCheck::refusal(getTopicKey(entry.num, entry.blockIndex),
                                             subjectInfo().scoreUtil.getScore(entry.ix, entry.blockIndex),
                                             entry.score);
        if (!refusal.isEmpty()) {
            showPopMessage(QStringLiteral("提示"), refusal, false, QStringLiteral("确定"));
            return;
        }
    }
    for (const AnswerQuestionInfo &entry : entries) {
        RightAnswerInfo info;
        info.ix = entry.ix;
        info.blockIndex = entry.blockIndex;
        info.score = entry.score;
        info.type = kAnswerQuestion;
        // Each entry overwrites its topic, found by ix and blockIndex, with the score and the
        // AnswerQuestion type.
        record->updateTopicInfo(info);
    }
    const QByteArray json = record->toJson();
    const bool saved = writeAll([&] {
        // Sheet mode writes both page kinds and then marks the exception handled. Otherwise a
        // single saveExceptionAnswer call does both with flag 0.
        if (DeskGlobalData::sheetMode())
            return saveSheetPages(json)
                && m_dataManager.updateExceptionAnswerState(m_StuScanInfo.m_sysid, json, m_StuScanInfo.m_errorData,
                                                            JV_ERR_SUBJECTIVE, JV_ERRSTATE_HANDLED);
        return m_dataManager.saveExceptionAnswer(record->stuSysId, JV_ERR_SUBJECTIVE, JV_ERRSTATE_HANDLED, json, 0);
    });
    if (!saved) {
        tellSaveFailed(kRetryLater);
        return;
    }
    refreshAfterSave();
    // Sheet mode skips updateExceptionView; only the other modes call it after the refresh.
    if (!DeskGlobalData::sheetMode())
        updateExceptionView();
}

void JVMainWindows::onUpdateChooseException()
{
    if (DeskGlobalData::handMarking()) {
        onUpdateHandledChooseException();
        return;
    }
    RWExceptionPanel *panel = DeskGlobalData::sheetMode() ? ui->exceptionPanelMulti : ui->exceptionPanel;
    const QVector<RWChooseTopicRet> results = panel->getOptionalExceptions();
    // Unlike the other handlers, this record is not reloaded from m_answerInfo, so it keeps
    // whatever the current record already holds.
    RWStudentInfo *record = currentStudentInfo();
    // The handled row keeps the groups that were anomalous when it opened.
    const QByteArray except = record->getChooseTopicExceptJson(true);
    for (const RWChooseTopicRet &result : results)
        record->updateChooseTopicVal(result.chooseTopicGroup, result.val);
    const QByteArray json = record->toJson();
    const QString &sysid = m_StuScanInfo.m_sysid;
    const bool saved = writeAll([&] {
        // Outside sheet mode the answer is written once with kind 0. In both modes the
        // choose-topic exception is saved only if the page write succeeded.
        const bool pages = DeskGlobalData::sheetMode() ? saveSheetPages(json) : m_dataManager.saveAnswerInfo(sysid, json, 0) != 0;
        return pages && m_dataManager.saveChooseTopicExcept(sysid, json, except, JV_ERRSTATE_HANDLED);
    });
    if (!saved) {
        tellSaveFailed(kRetryLater);
        return;
    }
    OnMainTabChange();
}

void JVMainWindows::onUpdateHandledChooseException()
{
    RWStudentInfo *record = recordFrom(m_StuScanInfo.m_answerInfo);
    RWExceptionPanel *panel = DeskGlobalData::sheetMode() ? ui->exceptionPanelMulti : ui->exceptionHandPanel;
    const QVector<RWChooseTopicRet> groups = panel->getHandChooseExceptions();
    for (const RWChooseTopicRet &group : groups) {
        // A group without indexes is skipped, because its full mark is read from its first index.
        if (group.ixList.isEmpty())
            continue;
        // The full mark of the group's first member, looked up with an empty block index, is the
        // limit for every score key in the group.
        const double full = subjectInfo().scoreUtil.getScore(group.ixList.first(), QString());
        for (auto it = group.scores.cbegin(); it != group.scores.cend(); ++it) {
            const QString refusal = ScoreRangeCheck::refusal(it.key(), full, it.value());
            if (!refusal.isEmpty()) {
                showPopMessage(QStringLiteral("提示"), refusal, false, QStringLiteral("确定"));
                return;
            }
        }
    }

    // The exception JSON is read after validation but before the record changes.
    const QByteArray except = record->getChooseTopicExceptJson(true);
    for (const RWChooseTopicRet &group : groups) {
        for (int t = 0; t < group.ixList.size(); ++t) {
            const int ix = group.ixList.at(t);
            const QString key = getTopicKey(ix, group.blockIndex);
            // For example, with ixList {12, 13} and chosenList {13}, the entry for 12 is removed.
            // The entry for 13 is created if missing and then set to scores.value(key, 0).
            if (!group.chosenList.contains(ix)) {
                record->answerQuestions.remove(key);
                continue;
            }
            auto item = record->answerQuestions.find(key);
            if (item == record->answerQuestions.end()) {
                item = record->answerQuestions.insert(key, AnswerQuestionInfo());
                // The item's own block index makes its key again on reading.
                item->blockIndex = group.blockIndex;
            }
            item->score = float(group.scores.value(key, 0));
            item->ix = ix;
            // numList.value gives 0 when the list is shorter than ixList.
            item->num = group.numList.value(t);
            item->type = kAnswerQuestion;
        }
    }
    const QByteArray json = record->toJson();
    const bool saved = writeAll([&] {
        if (DeskGlobalData::sheetMode())
            return saveSheetPages(json)
                && m_dataManager.saveChooseTopicExcept(m_StuScanInfo.m_sysid, json, except, JV_ERRSTATE_HANDLED);
        return m_dataManager.saveExceptionAnswer(record->stuSysId, JV_ERR_CHOOSE_TOPIC, JV_ERRSTATE_HANDLED, json, 0);
    });
    if (saved)
        refreshAfterSave();
    else
        tellSaveFailed(kRetry);
    // The exception view is refreshed whether the save succeeded or not.
    updateExceptionView();
}

void JVMainWindows::onUpdateObjectExceptions()
{
    // Sheet mode takes precedence over hand-marking; the normal panel is used only when neither
    // applies.
    RWExceptionPanel *panel = DeskGlobalData::sheetMode()     ? ui->exceptionPanelMulti
                              : DeskGlobalData::handMarking() ? ui->exceptionHandPanel
                                                              : ui->exceptionPanel;
    const QVector<ObjectInfo> corrected = panel->getObjectExceptions();
    RWStudentInfo *record = recordFrom(m_StuScanInfo.m_answerInfo);
    for (const ObjectInfo &object : corrected) {
        // operator[] inserts a default object when ix is missing; the fields set below complete
        // that new entry.
        ObjectInfo &item = record->objects[object.ix];
        item.ix = object.ix;
        item.val = object.val;
        // The value text is rebuilt after val is set, so the stored text matches the corrected
        // value.
        item.updateValStr();
    }
    const QByteArray json = record->toJson();
    const QString &sysid = m_StuScanInfo.m_sysid;
    const bool saved = writeAll([&] {
        const bool pages = DeskGlobalData::sheetMode() ? saveSheetPages(json) : m_dataManager.saveAnswerInfo(sysid, json, 0) != 0;
        return pages
            && m_dataManager.saveTipsAnswer(sysid, json, m_StuScanInfo.m_objectExcept.toUtf8(), JV_ERRSTATE_HANDLED);
    });
    if (!saved) {
        tellSaveFailed(kRetry);
        return;
    }
    refreshAfterSave();
    updateExceptionView();
}
