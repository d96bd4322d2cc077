#pragma once

#include "CustomItem.h"
#include "JVMainWindows.h"

// Reads and sets the main window's inner state for the console tests.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(JVMainWindows &window)
        : w(window)
    {
    }

    bool answerCardRead() const { return w.m_bAnswerCardRead; }
    void setAnswerCardRead(bool read) { w.m_bAnswerCardRead = read; }
    // The scanned and processed sheets of the current batch.
    QList<int> batch() const { return {w.m_iThisBatchScanNum, w.m_iThisBatchDealNum}; }
    void setBatch(int scanned, int dealt)
    {
        w.m_iThisBatchScanNum = scanned;
        w.m_iThisBatchDealNum = dealt;
    }
    bool serverFound() const { return w.m_hZarorWnd; }
    int toolIndex() const { return w.m_iCurToolIndex; }
    int itemIndex() const { return w.m_iCurItemIndex; }
    void setSelection(int toolIndex, int itemIndex)
    {
        w.m_iCurToolIndex = toolIndex;
        w.m_iCurItemIndex = itemIndex;
    }
    // The exception item on display.
    void setCurrentItem(const StuScanInfo &item) { w.m_StuScanInfo = item; }
    // The page a sheet-mode correction hands to the server.
    PageHandOver &pageHandOver() { return w.m_pageHandOver; }
    int titleAreaCount() const { return w.m_sheetTitleInfo.list.size(); }
    void addTitleArea() { w.m_sheetTitleInfo.list.append(SheetTitleArea()); }
    bool subItemSelect() const { return w.m_bToolBoxSubItemSelect; }
    void setSubItemSelect(bool select) { w.m_bToolBoxSubItemSelect = select; }
    void setRecordPageRows(int rows) { w.m_nRecordPageRows = rows; }
    int recordPage() const { return w.m_nCurRecordPage; }
    void setRecordPage(int page) { w.m_nCurRecordPage = page; }

    // The eight student counters in their order.
    QList<int> counters() const
    {
        return {w.m_iSuccessStuNum,    w.m_iUploadedStuNum,     w.m_iUnUploadStuNum,       w.m_iNormalStuNum,
                w.m_iPlanStuNum,       w.m_iHandledErrorStuNum, w.m_iUnhandledErrorStuNum, w.m_iUnscannedStuNum};
    }
    void setCounters(int value)
    {
        for (int *counter : {&w.m_iSuccessStuNum, &w.m_iUploadedStuNum, &w.m_iUnUploadStuNum, &w.m_iNormalStuNum,
                             &w.m_iPlanStuNum, &w.m_iHandledErrorStuNum, &w.m_iUnhandledErrorStuNum,
                             &w.m_iUnscannedStuNum})
            *counter = value;
    }

    // An unacceptable item's pages on display, their frames where the
    // console puts them.
    void showReRecPages(const QStringList &pages)
    {
        w.m_CurImageList = pages;
        for (int p = 0; p < pages.size(); ++p)
            w.resetRectsPos(pages.at(p), p == 1);
    }
    // The operator moves the four frames of page p.
    void moveFrames(int page, const QPointF &by)
    {
        for (int corner = 0; corner < 4; ++corner) {
            CustomItem *frame = w.m_RectItems[std::size_t(2 * corner + page)];
            frame->setPos(frame->pos() + by);
        }
    }

    // Every exception list of the three modes gets one entry.
    void fillExceptionLists()
    {
        for (QList<StuScanInfo> &list : w.m_ErrorInfoList)
            list.append(StuScanInfo());
        for (QList<StuScanInfo> &list : w.m_HandErrorInfoList)
            list.append(StuScanInfo());
        for (QList<StuScanInfo> &list : w.m_SheetErrorInfoList)
            list.append(StuScanInfo());
    }
    // The entries of each mode's lists: normal, hand, sheet.
    QList<int> entriesPerMode() const
    {
        QList<int> entries = {0, 0, 0};
        for (const QList<StuScanInfo> &list : w.m_ErrorInfoList)
            entries[0] += list.size();
        for (const QList<StuScanInfo> &list : w.m_HandErrorInfoList)
            entries[1] += list.size();
        for (const QList<StuScanInfo> &list : w.m_SheetErrorInfoList)
            entries[2] += list.size();
        return entries;
    }
    int exceptionEntries() const
    {
        const QList<int> entries = entriesPerMode();
        return entries[0] + entries[1] + entries[2];
    }

private:
    JVMainWindows &w;
};
