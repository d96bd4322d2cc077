/*
 * Lets the operator edit the scores of students recognised without exceptions.
 * onCorrectionTabChanged switches between the exception tab (index 0) and the normal-students tab
 * (index 1); on the latter, the first student is selected and their pages shown. Score changes
 * from the page items arrive in onPageItemScoreChanged, which records old and new values in
 * m_UnsavedScoreInfo and moves the shown totals by the difference. onSaveScore applies the pending
 * changes to the student's record and writes them through saveEditedAnswers in one transaction.
 * onDealUnsavedScore is called before switching student or tab, so pending edits are offered for
 * saving first.
 */
#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "DbTransaction.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "JVWait.h"
#include "RWGraphicsView.h"
#include "RWPageItem.h"
#include "RWSpinBoxItem.h"
#include "RWStudentList.h"
#include "RWSubjectInfo.h"

// Score editing of correctly recognised students.

namespace {

const QString kObject = QStringLiteral("Object");

} // namespace

void JVMainWindows::onCorrectionTabChanged(int index)
{
    ui->imageWidget->show();
    // Outside hand-marking, showing the image widget is the only effect.
    if (!DeskGlobalData::handMarking())
        return;
    const bool sheet = DeskGlobalData::sheetMode();
    if (sheet) {
        // In sheet mode, selecting the index that is already current does nothing.
        if (ui->stackedWidgetMulti->currentIndex() == index)
            return;
        ui->stackedWidgetMulti->setCurrentIndex(index);
        updateTabCounts();
    }

    if (index == 0) {
        ui->btnSaveScore->hide();
        ui->imageWidget->setFixedWidth(sheet ? 580 : 650);
        (sheet ? ui->widget_DetailInfo_2 : ui->widget_DetailInfo_3)->show();
        m_bShowNormalStu = false;
        if (sheet)
            ShowSheetErrorItem(m_iCurToolIndex, m_iCurItemIndex);
        hidePageItems();
        updateExceptionView();
        return;
    }
    if (index != 1)
        return;

    // The wait form is shown only above 1000 students, but it is hidden in every case.
    if (m_NormalStuMap.size() > 1000)
        ShowWaitForm(QStringLiteral("正在加载，请稍后..."), false, 0);
    if (sheet) {
        GetSheetErrorInfo();
    } else {
        GetHandErrorInfo();
        updateTabCounts();
    }
    m_pWaitForm->hide();

    (sheet ? ui->exceptionPanelMulti : ui->exceptionHandPanel)->hide();
    (sheet ? ui->widget_DetailInfo_2 : ui->widget_DetailInfo_3)->hide();
    ui->imageWidget->setFixedWidth(width());
    for (QWidget *widget : std::initializer_list<QWidget *>{m_labelPageScore, ui->btnReHandle, ui->lableNoException,
                                                            ui->labelReRecTip, ui->btnHandReRec})
        widget->hide();
    if (sheet) {
        for (QWidget *widget : std::initializer_list<QWidget *>{ui->label_ReRec_2, ui->btn_ReRec_2,
                                                                ui->btn_ChageSysid_4})
            widget->hide();
    }

    // With no normal students, the labels and page images are cleared and the method returns
    // before selecting anyone.
    if (m_NormalStuMap.isEmpty()) {
        m_labelTotalScore->clear();
        m_labelScoreTips->clear();
        m_labelScoreLine->hide();
        m_HandPageImages.clear();
        if (sheet) {
            ui->imageWidget->hide();
        } else {
            updatePageLabel();
            ui->imageView->setPixmap(QPixmap(), false);
        }
        return;
    }

    ui->btnSaveScore->setVisible(m_UnsavedScoreInfo.modifiedCount() > 0 && ui->tabCorrection->currentIndex() == 1);
    m_bShowNormalStu = true;
    for (RWPageItem *item : qAsConst(m_HandPageItems))
        item->resetScores();
    RWStudentList *list = sheet ? ui->listStuNormalMulti : ui->listStuNormal;
    list->clearSearch();
    m_CurNormalStu = list->selectFirstStudent();
    setHandStudentScore(m_CurNormalStu);
    setPageImages(m_CurNormalStu.ocrImagePath);
    setPageItemsVisible(false);
}

void JVMainWindows::onCorrectionTabClicked(int)
{
    onDealUnsavedScore();
}

void JVMainWindows::onHandNormalStuClicked(StudentItemInfo &item)
{
    // Clicking the current student again, with their pages already loaded, neither prompts nor
    // reloads.
    if (item.stuSysId == m_CurNormalStu.stuSysId && !m_HandPageImages.isEmpty())
        return;
    onDealUnsavedScore();
    for (RWPageItem *page : qAsConst(m_HandPageItems))
        page->resetScores();
    m_UnsavedScoreInfo.clear();
    // An empty image path clears the view but leaves m_CurNormalStu unchanged.
    if (item.ocrImagePath.isEmpty()) {
        setPageImages(QString());
        hidePageItems();
        ui->lableNoException->hide();
        ui->imageView->setImage(QImage(), false);
        return;
    }
    m_CurNormalStu = item;
    setHandStudentScore(m_CurNormalStu);
    m_bShowNormalStu = true;
    setPageImages(item.ocrImagePath);
}

void JVMainWindows::onPageItemScoreChanged(int ix, const QString &blockIndex, double score, const QString &type,
                                           int sectionIdx)
{
    const RWStudentInfo &record = m_CurNormalStu.stuInfo;
    RightAnswerInfo oldInfo;
    oldInfo.ix = ix;
    oldInfo.blockIndex = blockIndex;
    oldInfo.type = type;
    if (type == kObject)
        oldInfo.val = record.objects.value(ix).val;
    double oldScore = record.getItemScore(ix, blockIndex, type);
    // -1 means the record has no direct entry. The choose-topic group members are then looked up
    // under block "0", and the last member found wins. A negative result is floored to 0.
    if (oldScore == -1) {
        for (int member : groupIndexesOf(ix, blockIndex)) {
            const auto it = record.answerQuestions.constFind(getTopicKey(member, QStringLiteral("0")));
            if (it != record.answerQuestions.constEnd())
                oldScore = double(it->score);
        }
    }
    if (oldScore < 0)
        oldScore = 0;
    oldInfo.score = float(oldScore);

    RightAnswerInfo newInfo = oldInfo;
    newInfo.val = int(score);
    // For an objective row the incoming value is the chosen answer, and its score is recomputed.
    // For any other type the value is the score itself.
    newInfo.score = type == kObject ? float(subjectInfo().scoreUtil.getObjectScore(ix, QString(), newInfo.val))
                                    : float(score);

    const QMap<QString, RightAnswerInfo> &unsaved = m_UnsavedScoreInfo.modifiedScores();
    const auto stored = unsaved.constFind(getTopicKey(ix, blockIndex));
    // The difference is taken from the pending value if there is one. For example: stored 2, first
    // edit to 5 gives +3; a second edit to 4 gives -1 against 5, and the total ends at 2+3-1=4.
    const double previous = stored != unsaved.constEnd() ? double(stored->score) : oldScore;

    // addModify runs after that lookup, so the lookup still sees the earlier pending value.
    m_UnsavedScoreInfo.addModify(newInfo, oldInfo);
    ui->btnSaveScore->setVisible(m_UnsavedScoreInfo.modifiedCount() > 0 && m_bShowNormalStu);

    const double delta = double(newInfo.score) - previous;
    // A zero change is recorded but leaves the totals and boxes alone.
    if (delta == 0)
        return;
    if (type == kObject) {
        if (m_iHandPageIndex >= 0 && m_iHandPageIndex < m_HandPageItems.size()) {
            if (RWSpinBoxItem *box = m_HandPageItems.at(m_iHandPageIndex)->scoreBoxes.value(sectionIdx))
                box->addScore(delta);
        }
    } else if (type == QLatin1String("FillBlank")) {
        // Only fill-blank rows move a subject score here; other non-objective types change only
        // the total.
        setSubjectItemScore(ix, blockIndex, delta, 3);
    }

    m_CurNormalStu.score += delta;
    m_labelTotalScore->setText(totalScoreText(m_CurNormalStu.score));
    m_labelScoreTips->setText(
        QStringLiteral("tips: 如需修改分数，客观题请修改答案，填空题请修改对错，主观题请直接修改分数"));
    m_labelTotalScore->adjustSize();
    m_labelScoreTips->adjustSize();
}

void JVMainWindows::onDealUnsavedScore()
{
    hideAllScoreBoxEdit();
    // With nothing pending, the only effect is hiding the score editors.
    if (m_UnsavedScoreInfo.modifiedCount() <= 0)
        return;
    // A declined prompt drops the unsaved scores itself.
    if (showPopMessage(QStringLiteral("提示"), QStringLiteral("是否保存修改的%1的分数?").arg(m_CurNormalStu.stuName),
                       true, QStringLiteral("保存")))
        onSaveScore();
}

void JVMainWindows::onSaveScore()
{
    if (m_UnsavedScoreInfo.modifiedCount() <= 0)
        return;
    // This copy restores the student if the write fails.
    const StudentItemInfo before = m_CurNormalStu;
    bool lastApplied = true;
    for (const RightAnswerInfo &info : qAsConst(m_UnsavedScoreInfo.modifiedScores())) {
        // A refused entry is retried under each member of its choose-topic group until one accepts
        // it. lastApplied ends with the result for the final entry.
        lastApplied = m_CurNormalStu.stuInfo.updateTopicInfo(info);
        if (lastApplied)
            continue;
        for (int member : groupIndexesOf(info.ix, info.blockIndex)) {
            RightAnswerInfo moved = info;
            moved.ix = member;
            if (m_CurNormalStu.stuInfo.updateTopicInfo(moved)) {
                lastApplied = true;
                break;
            }
        }
    }

    const QString &sysId = m_CurNormalStu.stuSysId;
    const QByteArray json = m_CurNormalStu.stuInfo.toJson();
    const int state = saveEditedAnswers(sysId, json);
    if (state == 0) {
        // On failure, the in-memory student returns to its state before the save, and the pending
        // edits stay.
        m_CurNormalStu = before;
        runPopUp(QStringLiteral("提示"), QStringLiteral("保存失败，请稍后重试!"), false, QStringLiteral("确定"));
        return;
    }
    // Only answers that are stored enter the review lists.
    updateStuAnswerInfo(sysId, json);

    m_UnsavedScoreInfo.clear();
    (DeskGlobalData::sheetMode() ? ui->listStuNormalMulti : ui->listStuNormal)->updateStudent(m_CurNormalStu);
    const auto entry = m_NormalStuMap.find(sysId);
    if (entry != m_NormalStuMap.end())
        entry->score = m_CurNormalStu.score;
    QString message = QStringLiteral("保存成功!");
    if (!lastApplied)
        message = QStringLiteral("保存完成，存在选做题异常的题目将不会保存修改的分数!");
    else if (state == 5)
        message = QStringLiteral("保存成功, 请重新上传该学生的信息!");
    runPopUp(QStringLiteral("提示"), message, false, QStringLiteral("确定"));
    ui->btnSaveScore->hide();
}

int JVMainWindows::saveEditedAnswers(const QString &sysId, const QByteArray &json)
{
    // The page rows' States are read and written with the exception rows in
    // one transaction: a post or a batching waits for all of it.
    DbTransaction transaction;
    if (!transaction.isActive())
        return 0;
    // Sheet mode passes -1 and the other modes pass 0. The nonzero state is returned only if both
    // writes and the commit succeed.
    const int state = m_dataManager.saveAnswerInfo(sysId, json, DeskGlobalData::sheetMode() ? -1 : 0);
    if (state == 0 || !m_dataManager.updateExceptionAnswer(sysId, json) || !transaction.commit())
        return 0;
    return state;
}

QVector<int> JVMainWindows::groupIndexesOf(int ix, const QString &)
{
    // The block index is ignored. The first group containing ix gives its whole index list; an ix
    // in no group gives an empty list.
    for (const OptQuestionGroup &group : subjectInfo().layout.getChooseTopicGroups()) {
        if (group.ixList.contains(ix))
            return group.ixList;
    }
    return {};
}

double JVMainWindows::studentTotalScore(RWStudentInfo &info)
{
    return subjectInfo().scoreUtil.getTotalScore(info);
}
