/*
 * Resolves an exception item through ExceptionResolver for each review mode and hides that mode's
 * image view on success. It also forwards scan-page and database writes to the same resolver. A
 * nonempty result from resolve counts as a failure and shows a database error prompt.
 */
#include "JVMainWindows.h"

#include "ExceptionResolver.h"
#include "RWGraphicsView.h"
#include "ui_MainWindows.h"

// Resolving one exception item.

bool JVMainWindows::resolveItem(ReviewLoader::Mode mode, int category, StuScanInfo &item, bool absent)
{
    if (!ExceptionResolver::resolve(mode, category, item, absent).isEmpty()) {
        emit sing_ShowPopWindows(5, QStringLiteral("数据库出错，请重试"));
        return false;
    }
    // The item is the current one: it learns a confirmed absence found on
    // its page.
    if (item.m_guid == m_StuScanInfo.m_guid)
        m_StuScanInfo.m_errorCode = item.m_errorCode;
    return true;
}

void JVMainWindows::DealErrorData(int category, StuScanInfo item, bool absent)
{
    // The item is taken by value, so copying its error code into m_StuScanInfo is the only change
    // visible outside.
    if (resolveItem(ReviewLoader::Mode::Normal, category, item, absent))
        m_pImageView->hide();
}

void JVMainWindows::DealHandErrorData(int category, StuScanInfo item, bool absent)
{
    if (resolveItem(ReviewLoader::Mode::Hand, category, item, absent))
        ui->imageWidget->hide();
}

void JVMainWindows::DealSheetErrorData(int category, StuScanInfo item, bool absent)
{
    if (resolveItem(ReviewLoader::Mode::Sheet, category, item, absent))
        ui->imageWidget->hide();
}

void JVMainWindows::UpdateScanInfoPage(const QString &stusysid, int openCount)
{
    ExceptionResolver::updateScanInfoPage(m_StuScanInfo, stusysid, openCount);
}

bool JVMainWindows::ErrorDataToDataBase(const StuScanInfo &item)
{
    return ExceptionResolver::errorDataToDataBase(item);
}
