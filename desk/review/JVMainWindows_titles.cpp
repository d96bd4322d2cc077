/*
 * Keeps the exception categories of the three review modes in step with their lists: title buttons
 * carry each category's item count, and after a reload a category with rows is reopened and an
 * item is shown. reviewToolBox, reviewGroups and reviewList pick the normal, hand or sheet members
 * for a mode, with sheet as the fallback, so one routine serves every mode. The current category
 * and item live in m_iCurToolIndex and m_iCurItemIndex, with m_iHandToolIndex for hand mode. Each
 * reload adjusts them before reopenCategory and the item display run. The student tab and its
 * counters read m_NormalStuMap and the exception lists.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "ExceptionItemName.h"
#include "GlobalData.h"
#include "RWStudentList.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QDebug>

// Category titles, list refresh and tab counters.

namespace {

using Mode = ReviewLoader::Mode;

// False for any index outside the groups, such as -1, so callers can pass an unset index.
bool hasRows(const QList<TNToolBoxItem *> &groups, int category)
{
    return category >= 0 && category < groups.size() && groups.at(category)->GetSubItemCount() > 0;
}

// -1 when every list is empty.
template <std::size_t N>
int firstWithItems(const std::array<QList<StuScanInfo>, N> &lists)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!lists[i].isEmpty())
            return int(i);
    }
    return -1;
}

// Sums the sizes of lists 0 to end - 1, capped at N; itemsBelow(lists, 9) counts categories 0 to
// 8.
template <std::size_t N>
int itemsBelow(const std::array<QList<StuScanInfo>, N> &lists, std::size_t end)
{
    int sum = 0;
    for (std::size_t i = 0; i < end && i < N; ++i)
        sum += lists[i].size();
    return sum;
}

// The normal students in key order on their list, or the empty page.
void showNormalStudents(const QMap<QString, StudentItemInfo> &students, QStackedWidget *stack, RWStudentList *list)
{
    // Page 1 of the stack is the empty page and page 0 is the list.
    if (students.isEmpty()) {
        stack->setCurrentIndex(1);
        return;
    }
    stack->setCurrentIndex(0);
    // QMap::values returns the students in ascending key order.
    QList<StudentItemInfo> entries = students.values();
    list->setStudents(entries);
}

// Only the number is set; it identifies the row that removeStudent drops.
StudentItemInfo studentKey(const QString &sysid)
{
    StudentItemInfo key;
    key.stuSysId = sysid;
    return key;
}

} // namespace

TNToolBox *JVMainWindows::reviewToolBox(Mode mode) const
{
    return mode == Mode::Normal ? m_pToolBox : mode == Mode::Hand ? m_pHandToolBox : m_pSheetToolBox;
}

const QList<TNToolBoxItem *> &JVMainWindows::reviewGroups(Mode mode) const
{
    return mode == Mode::Normal ? m_ToolBoxItemList : mode == Mode::Hand ? m_HandToolBoxItemList
                                                                          : m_SheetToolBoxItemList;
}

QList<StuScanInfo> &JVMainWindows::reviewList(Mode mode, int category)
{
    const std::size_t i = std::size_t(category);
    return mode == Mode::Normal ? m_ErrorInfoList.at(i) : mode == Mode::Hand ? m_HandErrorInfoList.at(i)
                                                                             : m_SheetErrorInfoList.at(i);
}

void JVMainWindows::reopenCategory(Mode mode, int index)
{
    reviewToolBox(mode)->SetCurrentIndex(index);
    switch (mode) {
    case Mode::Normal: OnToolIndex(index); break;
    case Mode::Hand: OnHandToolIndex(index); break;
    case Mode::Sheet: OnSheetToolIndex(index); break;
    }
}

void JVMainWindows::showReviewItem(Mode mode, int category, int index)
{
    switch (mode) {
    case Mode::Normal: ShowErrorItem(category, index); break;
    case Mode::Hand: ShowHandErrorItem(category, index); break;
    case Mode::Sheet: ShowSheetErrorItem(category, index); break;
    }
}

bool JVMainWindows::RefreshErrorTitles()
{
    const Mode mode = DeskGlobalData::reviewMode();
    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    // Taking the smaller count keeps the loop inside both the groups and the mode's lists.
    const int count = qMin(groups.size(), ReviewLoader::categoryCount(mode));
    for (int i = 0; i < count; ++i) {
        const int items = reviewList(mode, i).size();
        groups.at(i)->SetBtnText(ExceptionItemName::title(mode, i, items));
        // In hand mode, an unset m_iHandToolIndex takes the first category with items; after the
        // loop it falls back to 0 if no category had any.
        if (mode == Mode::Hand && m_iHandToolIndex == -1 && items > 0)
            m_iHandToolIndex = i;
    }
    if (mode == Mode::Hand && m_iHandToolIndex == -1)
        m_iHandToolIndex = 0;
    // Always returns false.
    return false;
}

void JVMainWindows::ShowErrorList()
{
    const Mode mode = DeskGlobalData::reviewMode();
    for (int category = 0; category < ReviewLoader::categoryCount(mode); ++category)
        buildErrorItems(mode, category);
}

void JVMainWindows::updateExceptionItems(int errorType)
{
    // Every mode but sheet mode reloads and reselects through the normal lists.
    const Mode mode = DeskGlobalData::reviewMode() == Mode::Sheet ? Mode::Sheet : Mode::Normal;
    if (mode == Mode::Sheet)
        GetSheetErrorInfo();
    else
        GetErrorInfo();
    ShowErrorList();

    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    // The updated category stays open if it still has rows; an unset item index becomes 0.
    if (hasRows(groups, errorType)) {
        m_iCurToolIndex = errorType;
        if (m_iCurItemIndex == -1)
            m_iCurItemIndex = 0;
    } else {
        // Otherwise the first category with rows is taken. When none has any, the index ends on
        // the last group, and an empty groups list leaves it unchanged; the item index is not
        // reset here.
        for (int i = 0; i < groups.size(); ++i) {
            m_iCurToolIndex = i;
            if (hasRows(groups, i))
                break;
        }
    }
    reopenCategory(mode, m_iCurToolIndex);
    showReviewItem(mode, m_iCurToolIndex, m_iCurItemIndex);
}

void JVMainWindows::updateExceptionView()
{
    const Mode mode = DeskGlobalData::reviewMode();
    if (mode == Mode::Sheet) {
        ui->label_31->hide();
        ui->widget_9->hide();
        ui->imageWidget->hide();
        GetSheetErrorInfo();
        ShowErrorList();
        ui->widget_tips_2->hide();
        ui->widget_DetailInfo_2->setEnabled(false);
        const int first = firstWithItems(m_SheetErrorInfoList);
        // Without a current item, the first non-empty sheet category opens at item 0; when all
        // categories are empty, the indices stay as they were.
        if (m_iCurItemIndex == -1) {
            if (first >= 0) {
                m_iCurToolIndex = first;
                m_iCurItemIndex = 0;
            }
        } else {
            // The current item is shown again first, then moved to the first non-empty category if
            // its own category has emptied.
            ShowSheetErrorItem(m_iCurToolIndex, m_iCurItemIndex);
            if (!hasRows(m_SheetToolBoxItemList, m_iCurToolIndex) && first >= 0) {
                m_iCurToolIndex = first;
                m_iCurItemIndex = 0;
            }
            m_bKeepItemIndex = 1;
        }
        reopenCategory(Mode::Sheet, m_iCurToolIndex);
        bool anyRows = false;
        // label_31 and widget_9, hidden at the top, are shown again only when no sheet category
        // has rows.
        for (int i = 0; i < m_SheetToolBoxItemList.size(); ++i)
            anyRows = anyRows || hasRows(m_SheetToolBoxItemList, i);
        if (!anyRows) {
            ui->label_31->show();
            ui->widget_9->show();
        }
    } else if (mode == Mode::Hand) {
        // The hand category is kept while it has rows. Otherwise the scan leaves both indices on
        // the first category with rows, or on the last category when none has any.
        if (m_iHandToolIndex >= 0 && hasRows(m_HandToolBoxItemList, m_iHandToolIndex)) {
            m_iCurToolIndex = m_iHandToolIndex;
        } else {
            for (int i = 0; i < int(m_HandErrorInfoList.size()); ++i) {
                m_iCurToolIndex = m_iHandToolIndex = i;
                if (hasRows(m_HandToolBoxItemList, i))
                    break;
            }
        }
        if (m_iCurItemIndex == -1)
            m_iCurItemIndex = 0;
        reopenCategory(Mode::Hand, m_iCurToolIndex);
        // Opening the handled category turns off m_bShowNormalStu.
        if (m_iCurToolIndex == ExceptionItemName::handledCategory(Mode::Hand))
            m_bShowNormalStu = false;
        const bool rows = hasRows(m_HandToolBoxItemList, m_iHandToolIndex);
        // The image widget and the no-exception label swap depending on whether the hand category
        // has rows.
        ui->imageWidget->setVisible(rows);
        ui->lableNoException->setVisible(!rows);
    }
}

void JVMainWindows::updateStuAnswerInfo(const QString &stusysid, const QByteArray &answerInfo)
{
    // Stores the answers on the current item and on every copy of that student in all three list
    // sets, then repaints.
    const QString answers = QString::fromUtf8(answerInfo);
    if (m_StuScanInfo.m_sysid == stusysid)
        m_StuScanInfo.m_answerInfo = answers;
    const auto rewrite = [&](auto &lists) {
        for (QList<StuScanInfo> &list : lists) {
            for (StuScanInfo &item : list) {
                if (item.m_sysid == stusysid)
                    item.m_answerInfo = answers;
            }
        }
    };
    rewrite(m_HandErrorInfoList);
    rewrite(m_ErrorInfoList);
    rewrite(m_SheetErrorInfoList);
    update();
}

void JVMainWindows::updatePageLabel()
{
    const int n = m_HandPageImages.size();
    int &p = m_iHandPageIndex;
    // An inner page enables both buttons. Otherwise, 0 or 1 pages disable both; this test comes
    // before the first-page test, so a single page never enables next. The first page (a negative
    // index is clamped to 0) enables only next, and the last page only previous.
    if (p > 0 && p < n - 1) {
        ui->btnImgNext->setEnabled(true);
        ui->btnImgPre->setEnabled(true);
    } else if (n <= 1) {
        ui->btnImgNext->setEnabled(false);
        ui->btnImgPre->setEnabled(false);
    } else if (p <= 0) {
        p = 0;
        ui->btnImgNext->setEnabled(true);
        ui->btnImgPre->setEnabled(false);
    } else if (p == n - 1) {
        ui->btnImgNext->setEnabled(false);
        ui->btnImgPre->setEnabled(true);
    }
    // Pages count from 1: index 0 of 3 reads 第1页/共3页, and no pages leaves the label empty.
    ui->labelPageNum->setText(n > 0 ? QStringLiteral("第%1页/共%2页").arg(p + 1).arg(n) : QString());
}

void JVMainWindows::onChoiceAnswerChanged(int ix, int val, int sectionIdx)
{
    qDebug() << " val " << ix << " val " << val << " sectionIdx " << sectionIdx;
    // Forwards the choice as an objective score whose value is val, with an empty second argument.
    onPageItemScoreChanged(ix, QString(), double(val), QStringLiteral("Object"), sectionIdx);
}

void JVMainWindows::updateTabCounts()
{
    updateStudentTab(QString());
}

// An empty number rebuilds the whole student list; a number moves, adds or
// drops that student's row only.
void JVMainWindows::updateStudentTab(const QString &sysid)
{
    // Without hand marking, only sheet mode's multi stack is turned to page 0; no list or counter
    // changes.
    if (!DeskGlobalData::handMarking()) {
        if (DeskGlobalData::sheetMode())
            ui->stackedWidgetMulti->setCurrentIndex(0);
        return;
    }
    const bool sheets = DeskGlobalData::sheetMode();
    // Sheet mode uses the Multi widgets and the other modes the single ones.
    QStackedWidget *stack = sheets ? ui->stackedStuNormalMulti : ui->stackedStuNormal;
    RWStudentList *list = sheets ? ui->listStuNormalMulti : ui->listStuNormal;
    // A non-empty number updates that student's row only: a student still in m_NormalStuMap is
    // put, and one no longer there is removed.
    if (!sysid.isEmpty() && !m_NormalStuMap.isEmpty()) {
        const auto entry = m_NormalStuMap.constFind(sysid);
        if (entry != m_NormalStuMap.constEnd())
            list->putStudent(entry.value());
        else
            list->removeStudent(studentKey(sysid));
    }
    // A list that no longer matches the students is built again.
    if (sysid.isEmpty() || m_NormalStuMap.isEmpty() || list->count() != m_NormalStuMap.size())
        showNormalStudents(m_NormalStuMap, stack, list);
    else
        stack->setCurrentIndex(0);

    // The exception counters sum categories 0 to 8 in sheet mode and 0 to 6 otherwise.
    const QString normal = QStringLiteral("正常数据/%1").arg(m_NormalStuMap.size());
    if (sheets) {
        ui->btnTabNormal->setText(normal);
        ui->btnTabException->setText(QStringLiteral("异常数据/%1").arg(itemsBelow(m_SheetErrorInfoList, 9)));
    } else {
        ui->tabCorrection->setTabText(ui->tabCorrection->indexOf(ui->tabNormalStus), normal);
        ui->tabCorrection->setTabText(ui->tabCorrection->indexOf(ui->tab_7),
                                      QStringLiteral("异常数据/%1").arg(itemsBelow(m_HandErrorInfoList, 7)));
    }
}
