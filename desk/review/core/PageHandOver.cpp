/*
 * Decides whether a page handed to the scan server was stored. begin starts following a page,
 * sheetStored collects each stored sheet, and answered ends the wait. finish waits in a nested
 * event loop up to the bound, then checks the collected sheets against the database.
 */
#include "PageHandOver.h"

#include "ReviewStatements.h"

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr char kErrorRowHolds[] = "select count(1) from ScanInfoError where Examid = ? and SubJectid = ? and "
                                  "Schoolid = ? and guid = ? and Imagepath = ?";
constexpr char kPageRowHolds[] = "select count(1) from ScanInfo where Examid = ? and SubJectid = ? and "
                                 "Schoolid = ? and Stusysid = ? and Page = ? and State <> -1 and Imagepath = ?";

} // namespace

void PageHandOver::begin(const QString &images)
{
    m_following = true;
    m_answered = false;
    m_images = images;
    m_stored.clear();
}

void PageHandOver::sheetStored(const FirstCheckSheets::StoredSheet &sheet)
{
    if (m_following)
        m_stored.append(sheet);
}

void PageHandOver::answered()
{
    if (!m_following)
        return;
    m_answered = true;
    if (m_waiting)
        m_waiting->quit();
}

bool PageHandOver::finish(bool delivered)
{
    if (delivered && !m_answered) {
        QEventLoop loop;
        // The timer and answered() both quit this loop, whichever comes first; m_waiting is
        // cleared before the local loop goes away.
        QTimer::singleShot(m_boundMs, &loop, &QEventLoop::quit);
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
    }
    m_following = false;
    if (!delivered)
        return false;
    for (const FirstCheckSheets::StoredSheet &sheet : qAsConst(m_stored)) {
        if (rowHoldsPage(sheet))
            return true;
    }
    return false;
}

bool PageHandOver::rowHoldsPage(const FirstCheckSheets::StoredSheet &sheet) const
{
    using namespace ReviewStatements;
    // errorType 0 names the student's page row, skipping placeholders; any other value names the
    // exception row of its guid. Imagepath must equal the followed images text exactly.
    const std::optional<int> rows =
        sheet.errorType == 0
            ? countOf(kPageRowHolds, examIds() + QVariantList{sheet.sysid, sheet.pageSheet, m_images})
            : countOf(kErrorRowHolds, examIds() + QVariantList{sheet.guid, m_images});
    return rows.value_or(0) > 0;
}
