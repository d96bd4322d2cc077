/*
 * Builds the exception side panel. The constructor gives each page a grid layout and wires the
 * submit and ignore buttons. Each set function deletes its page's previous child widgets and
 * creates one per record, and each get function reads the records back in the same order. The
 * optional page's grid is shared by RWOptionalBoxs and RWHandChooseGroup widgets, and both setters
 * clear both kinds. Submitting the optional page first checks each hand-choose group's count
 * through message boxes.
 */
#include "RWExceptionPanel.h"
#include "ui_RWExceptionPanel.h"

#include "DeskModal.h"
#include "RWHandChooseGroup.h"
#include "RWHandChooseTopic.h"
#include "RWObjectsBoxs.h"
#include "RWOptionalBoxs.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

const char kRiskGrade[] = "Ⅱ级（影响考生成绩，\n可稍后处理）";
const char kRiskLow[] = "Ⅲ级（风险低,可忽略)";
// Each pattern takes the group, the required count and the checked count, in that order.
const char kTooMany[] = "选做题第%1组应选%2题，当前已选%3题，请修改后再提交";
const char kTooFew[] = "选做题第%1组应选%2题，当前已选%3题，确定提交吗？";

// True when the operator answered the box with Yes.
bool askAboutCount(const RWHandChooseGroup *group, QMessageBox::Icon icon, const char *pattern,
                   QMessageBox::StandardButtons buttons, QWidget *parent)
{
    // fromUtf8 keeps the patterns' non-ASCII text intact.
    const QString text = QString::fromUtf8(pattern)
                             .arg(group->chooseTopicGroup())
                             .arg(group->requiredCount())
                             .arg(group->checkedCount());
    QMessageBox box(icon, QStringLiteral("提示"), text, buttons, parent);
    DeskModal::exec(&box);
    // A null clickedButton, when the box closes without a button press, counts as No.
    return box.clickedButton() && box.clickedButton() == box.button(QMessageBox::Yes);
}

} // namespace

RWExceptionPanel::RWExceptionPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RWExceptionPanel)
{
    ui->setupUi(this);
    // Lets a style sheet paint this plain QWidget's background.
    setAttribute(Qt::WA_StyledBackground, true);

    // Creating each grid with a widget installs it as that widget's layout.
    m_optionalGrid = new QGridLayout(ui->widget);
    m_objectGrid = new QGridLayout(ui->widget_2);
    m_objectGrid->setContentsMargins(0, 0, 0, 2);
    m_subjectGrid = new QGridLayout(ui->subjectWidget);
    m_subjectGrid->setContentsMargins(0, 0, 0, 2);
    ui->optionalScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->objectsScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->subjectScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(ui->btnSubmitChooseExcept, &QPushButton::clicked, this, &RWExceptionPanel::submitOptional);
    connect(ui->btnSubmitObjectExcept, &QPushButton::clicked, this, &RWExceptionPanel::submitObjectExceptions);
    // The ignore button passes straight through to its signal, with no check.
    connect(ui->btnIgnoreChooseExcept, &QPushButton::clicked, this, &RWExceptionPanel::ignoreObjectsExceptions);
    connect(ui->btnSubmitSubjectException, &QPushButton::clicked, this,
            &RWExceptionPanel::submitSubjectException);
}

RWExceptionPanel::~RWExceptionPanel()
{
    delete ui;
}

void RWExceptionPanel::setPage(int page)
{
    if (page < 0 || page > 2)
        return;
    ui->pageWidget->setCurrentIndex(page);
    // Page 1 gets the low-risk text, and pages 0 and 2 get the grade text.
    ui->riskTitleLabel->setText(QString::fromUtf8(page == 1 ? kRiskLow : kRiskGrade));
}

void RWExceptionPanel::setExamNumber(const QString &number)
{
    const QString text = QStringLiteral("考号： ") + number;
    ui->stuNoLabel->setText(text);
    ui->labelStuNoObject->setText(text);
    ui->labelStuNoSubject->setText(text);
}

void RWExceptionPanel::clearOptionalPage()
{
    for (RWOptionalBoxs *box : qAsConst(m_optionalBoxs)) {
        // release runs on each box before it leaves the grid and is deleted.
        box->release();
        m_optionalGrid->removeWidget(box);
        delete box;
    }
    for (RWHandChooseGroup *group : qAsConst(m_handChooseGroups)) {
        m_optionalGrid->removeWidget(group);
        group->setParent(nullptr);
        delete group;
    }
    // Emptied afterwards, so the get functions never see a deleted pointer.
    m_optionalBoxs.clear();
    m_handChooseGroups.clear();
}

void RWExceptionPanel::setOptionalExceptions(const QVector<RWChooseTopicRet> &exceptions)
{
    // Clearing both kinds lets the page switch between boxes and groups without leftovers.
    clearOptionalPage();
    // The style's margins around the boxes.
    m_optionalGrid->setContentsMargins(-1, -1, -1, -1);
    for (const RWChooseTopicRet &ret : exceptions) {
        // Records whose numList and ixList differ in size get no box, so getOptionalExceptions can
        // return fewer records than were set.
        if (ret.numList.size() != ret.ixList.size())
            continue;
        auto *box = new RWOptionalBoxs(ret, nullptr);
        m_optionalGrid->addWidget(box);
        m_optionalBoxs.append(box);
    }
    m_optionalGrid->setAlignment(Qt::AlignTop);
}

void RWExceptionPanel::setHandChooseExceptions(const QVector<RWChooseTopicRet> &exceptions)
{
    clearOptionalPage();
    // A group's score rows take the whole width of the hand-mode panel: with
    // the style's side margins their last button would fall outside it.
    m_optionalGrid->setContentsMargins(0, 0, 0, 2);
    for (const RWChooseTopicRet &ret : exceptions) {
        auto *group = new RWHandChooseGroup(ret, nullptr);
        m_optionalGrid->addWidget(group);
        m_handChooseGroups.append(group);
    }
    m_optionalGrid->setAlignment(Qt::AlignTop);
}

void RWExceptionPanel::setObjectExceptions(const QVector<ObjectInfo> &exceptions)
{
    for (RWObjectsBoxs *box : qAsConst(m_objectBoxs)) {
        box->release();
        m_objectGrid->removeWidget(box);
        delete box;
    }
    m_objectBoxs.clear();
    for (const ObjectInfo &info : exceptions) {
        auto *box = new RWObjectsBoxs(info, nullptr);
        m_objectGrid->addWidget(box);
        m_objectBoxs.append(box);
    }
    m_objectGrid->setAlignment(Qt::AlignTop);
}

void RWExceptionPanel::setSubjectExceptions(const QVector<AnswerQuestionInfo> &exceptions)
{
    for (RWHandChooseTopic *topic : qAsConst(m_subjectTopics)) {
        m_subjectGrid->removeWidget(topic);
        delete topic;
    }
    m_subjectTopics.clear();
    for (const AnswerQuestionInfo &item : exceptions) {
        auto *topic = new RWHandChooseTopic(nullptr);
        // Filled from the record, with the check box hidden since this page only edits scores.
        topic->setTopicInfo(item.ix, item.num, item.blockIndex, item.type);
        topic->setFullScore(item.fullScore);
        topic->setScore(double(item.score));
        topic->setTitleVisible(true);
        topic->setCheckBoxVisible(false);
        m_subjectGrid->addWidget(topic);
        m_subjectTopics.append(topic);
    }
    m_subjectGrid->setAlignment(Qt::AlignTop);
}

QVector<RWChooseTopicRet> RWExceptionPanel::getOptionalExceptions()
{
    QVector<RWChooseTopicRet> records;
    for (RWOptionalBoxs *box : qAsConst(m_optionalBoxs))
        records.append(box->getChooseTopicRet());
    return records;
}

QVector<RWChooseTopicRet> RWExceptionPanel::getHandChooseExceptions()
{
    QVector<RWChooseTopicRet> records;
    for (RWHandChooseGroup *group : qAsConst(m_handChooseGroups))
        records.append(group->getChooseTopicRet());
    return records;
}

QVector<ObjectInfo> RWExceptionPanel::getObjectExceptions()
{
    QVector<ObjectInfo> records;
    for (RWObjectsBoxs *box : qAsConst(m_objectBoxs))
        records.append(box->getObjectInfo());
    return records;
}

QVector<AnswerQuestionInfo> RWExceptionPanel::getSubjectExceptions()
{
    QVector<AnswerQuestionInfo> records;
    for (const RWHandChooseTopic *topic : qAsConst(m_subjectTopics)) {
        // Only ix, num, blockIndex and score are copied back; fields such as fullScore and type
        // stay as a default-constructed AnswerQuestionInfo leaves them.
        AnswerQuestionInfo info;
        info.ix = topic->ix;
        info.num = topic->num;
        info.blockIndex = topic->blockIndex;
        info.score = float(topic->score());
        records.append(info);
    }
    return records;
}

void RWExceptionPanel::submitOptional()
{
    // A refused count stops the signal, so the owner is not asked to submit.
    if (!confirmHandChooseCounts())
        return;
    emit submitOptionalExceptions();
}

bool RWExceptionPanel::confirmHandChooseCounts()
{
    // Too many in any group blocks at once with only an OK button, before any group with too few
    // is asked about.
    for (RWHandChooseGroup *group : qAsConst(m_handChooseGroups)) {
        if (group->checkedCount() > group->requiredCount()) {
            askAboutCount(group, QMessageBox::Warning, kTooMany, QMessageBox::Ok, this);
            return false;
        }
    }
    // Fewer questions than asked may be what the student answered.
    for (RWHandChooseGroup *group : qAsConst(m_handChooseGroups)) {
        // Each group short of its count asks in turn; the first No stops the submit, and Yes for
        // every group lets it through.
        if (group->checkedCount() < group->requiredCount()
            && !askAboutCount(group, QMessageBox::Question, kTooFew, QMessageBox::Yes | QMessageBox::No, this))
            return false;
    }
    // With no hand-choose groups, as when the page holds boxes, both loops are empty and the
    // submit goes ahead.
    return true;
}
