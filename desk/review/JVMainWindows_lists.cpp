#include "JVMainWindows.h"

#include "Loggers.h"
#include "ReviewLoader.h"
#include "ui_MainWindows.h"

// The exception lists of the three review modes and the student counters.

namespace {

template <std::size_t N>
void takeLists(std::array<QList<StuScanInfo>, N> &target, const QVector<QList<StuScanInfo>> &lists)
{
    for (std::size_t i = 0; i < N; ++i)
        target[i] = lists.value(int(i));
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
    if (mode == ReviewLoader::Mode::Hand)
        updateTabCounts();

    switch (mode) {
    case ReviewLoader::Mode::Normal: takeLists(m_ErrorInfoList, data.lists); break;
    case ReviewLoader::Mode::Hand: takeLists(m_HandErrorInfoList, data.lists); break;
    case ReviewLoader::Mode::Sheet: takeLists(m_SheetErrorInfoList, data.lists); break;
    }

    const ReviewCounters &c = data.counters;
    m_iSuccessStuNum = c.successStuNum;
    m_iUploadedStuNum = c.uploadedStuNum;
    m_iUnUploadStuNum = c.unUploadStuNum;
    m_iNormalStuNum = c.normalStuNum;
    m_iPlanStuNum = c.planStuNum;
    m_iHandledErrorStuNum = c.handledErrorStuNum;
    m_iUnhandledErrorStuNum = c.unhandledErrorStuNum;
    m_iUnscannedStuNum = c.unscannedStuNum;

    g_dovavodarLogger(1) << "[JVMainWindows::GetErrorInfo]:GetErrorInfo end.";
    showErrorBadge(data.openItems);
    if (mode != ReviewLoader::Mode::Normal)
        updateTabCounts();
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
