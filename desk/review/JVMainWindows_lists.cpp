#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "Loggers.h"
#include "ReviewLoader.h"
#include "ui_MainWindows.h"

#include <algorithm>

// The exception lists of the three review modes and the student counters.

namespace {

template <std::size_t N>
void takeLists(std::array<QList<StuScanInfo>, N> &target, const QVector<QList<StuScanInfo>> &lists)
{
    for (std::size_t i = 0; i < N; ++i)
        target[i] = lists.value(int(i));
}

// Replaces the student's items (and the exception row's) in one list by
// `fresh`, each where the list's admission-number order puts it.
void mergeItems(QList<StuScanInfo> &list, const QList<StuScanInfo> &fresh, const QString &sysid, const QString &guid)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const StuScanInfo &item) {
                                  return item.m_sysid == sysid || (!guid.isEmpty() && item.m_guid == guid);
                              }),
               list.end());
    for (const StuScanInfo &item : fresh) {
        const auto at = std::upper_bound(list.begin(), list.end(), item.m_sysid,
                                         [](const QString &key, const StuScanInfo &other) { return key < other.m_sysid; });
        list.insert(at, item);
    }
}

template <std::size_t N>
void mergeLists(std::array<QList<StuScanInfo>, N> &target, const QVector<QList<StuScanInfo>> &lists,
                const QString &sysid, const QString &guid)
{
    for (std::size_t i = 0; i < N; ++i)
        mergeItems(target[i], lists.value(int(i)), sysid, guid);
}

template <std::size_t N>
int openItems(const std::array<QList<StuScanInfo>, N> &lists)
{
    int sum = 0;
    for (std::size_t i = 0; i + 1 < N; ++i)
        sum += lists[i].size();
    return sum;
}

} // namespace

bool JVMainWindows::GetErrorInfo()
{
    loadReviewLists(ReviewLoader::Mode::Normal);
    return false;
}

bool JVMainWindows::GetHandErrorInfo()
{
    loadReviewLists(ReviewLoader::Mode::Hand);
    return false;
}

bool JVMainWindows::GetSheetErrorInfo()
{
    loadReviewLists(ReviewLoader::Mode::Sheet);
    return false;
}

void JVMainWindows::loadReviewLists(ReviewLoader::Mode mode)
{
    if (!m_bCanGetErrorInfo)
        return;
    m_iExceptionImageIndex = 0;
    g_dovavodarLogger(1) << "[JVMainWindows::GetErrorInfo]:GetErrorInfo begin.";

    // The loader reads everything before any of it is shown: no event runs
    // while the lists are half filled.
    ReviewData data;
    if (!ReviewLoader::load(mode, m_bCanGetErrorInfo, data))
        return;

    if (mode != ReviewLoader::Mode::Normal) {
        m_NormalStuMap = data.students;
        if (!m_NormalStuMap.isEmpty())
            ui->lableNoException->hide();
    }

    switch (mode) {
    case ReviewLoader::Mode::Normal: takeLists(m_ErrorInfoList, data.lists); break;
    case ReviewLoader::Mode::Hand: takeLists(m_HandErrorInfoList, data.lists); break;
    case ReviewLoader::Mode::Sheet: takeLists(m_SheetErrorInfoList, data.lists); break;
    }
    m_iLoadedReviewMode = int(mode);
    applyCounters(data.counters);

    g_dovavodarLogger(1) << "[JVMainWindows::GetErrorInfo]:GetErrorInfo end.";
    showErrorBadge(data.openItems);
    if (mode != ReviewLoader::Mode::Normal)
        updateTabCounts();
    // The scan tab's category counts are the lists' sizes.
    showScanFigures();
}

void JVMainWindows::applyCounters(const ReviewCounters &c)
{
    m_iSuccessStuNum = c.successStuNum;
    m_iUploadedStuNum = c.uploadedStuNum;
    m_iUnUploadStuNum = c.unUploadStuNum;
    m_iNormalStuNum = c.normalStuNum;
    m_iPlanStuNum = c.planStuNum;
    m_iHandledErrorStuNum = c.handledErrorStuNum;
    m_iUnhandledErrorStuNum = c.unhandledErrorStuNum;
    m_iUnscannedStuNum = c.unscannedStuNum;
}

// A stored sheet changes the rows of one student: that student's items, map
// entry and list row follow, and the counters. A mode other than the lists',
// lists emptied by a reset, or a row the database does not hold take the
// full load.
void JVMainWindows::onSheetStored(const QString &sysid, const QString &guid, int rowType)
{
    const ReviewLoader::Mode mode = DeskGlobalData::reviewMode();
    const QString rowGuid = rowType == 1 ? guid : QString();
    if (m_iLoadedReviewMode != int(mode) || sysid.isEmpty() || !mergeStudent(mode, sysid, rowGuid))
        loadReviewLists(mode);
    ShowSCanInfo();
}

bool JVMainWindows::mergeStudent(ReviewLoader::Mode mode, const QString &sysid, const QString &guid)
{
    if (!m_bCanGetErrorInfo)
        return true;
    ReviewData data;
    if (!ReviewLoader::loadStudent(mode, sysid, guid, m_bCanGetErrorInfo, data) || !data.rowKnown)
        return false;
    // An exception row filed under another number changes another student too.
    for (const QList<StuScanInfo> &list : qAsConst(data.lists)) {
        for (const StuScanInfo &item : list) {
            if (item.m_sysid != sysid)
                return false;
        }
    }
    m_iExceptionImageIndex = 0;
    int open = 0;
    switch (mode) {
    case ReviewLoader::Mode::Normal:
        mergeLists(m_ErrorInfoList, data.lists, sysid, guid);
        open = openItems(m_ErrorInfoList);
        break;
    case ReviewLoader::Mode::Hand:
        mergeLists(m_HandErrorInfoList, data.lists, sysid, guid);
        open = openItems(m_HandErrorInfoList);
        break;
    case ReviewLoader::Mode::Sheet:
        mergeLists(m_SheetErrorInfoList, data.lists, sysid, guid);
        open = openItems(m_SheetErrorInfoList);
        break;
    }
    if (mode != ReviewLoader::Mode::Normal) {
        const auto entry = data.students.constFind(sysid);
        if (entry != data.students.constEnd())
            m_NormalStuMap.insert(sysid, entry.value());
        else
            m_NormalStuMap.remove(sysid);
        if (!m_NormalStuMap.isEmpty())
            ui->lableNoException->hide();
    }
    applyCounters(data.counters);
    showErrorBadge(open);
    if (mode != ReviewLoader::Mode::Normal)
        updateStudentTab(sysid);
    return true;
}

void JVMainWindows::showErrorBadge(int openItems)
{
    ui->label_erroeNum->setText(ReviewLoader::badgeText(openItems));
    ui->label_erroeNum->setVisible(openItems > 0);
}

void JVMainWindows::updateSubjectErrorData(QByteArray &errorData, const QByteArray &answerInfo)
{
    ReviewLoader::updateSubjectErrorData(errorData, answerInfo);
}
