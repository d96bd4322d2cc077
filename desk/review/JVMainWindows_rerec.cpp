#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "CustomItem.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "ReRecBlock.h"
#include "TNToolBox.h"
#include "WindowProtocol.h"

#include <QImageReader>

// Re-recognition requests with the anchor frames.

namespace {

const QString kSelectFirst = QStringLiteral("请选择学生，并将四角的定位点框移动到正确位置!");

AnchorRect anchorOf(const QPointF &pos, const QRectF &rect)
{
    return AnchorRect(int32_t(pos.x()), int32_t(pos.y()), int32_t(rect.width()), int32_t(rect.height()));
}

// The category to show after a reload: `preferred` while it has items,
// else the first with items, else `last`.
template <std::size_t N>
int categoryToShow(const std::array<QList<StuScanInfo>, N> &lists, int preferred, int last)
{
    if (!lists[std::size_t(preferred)].isEmpty())
        return preferred;
    for (std::size_t i = 0; i < N; ++i) {
        if (!lists[i].isEmpty())
            return int(i);
    }
    return last;
}

} // namespace

void JVMainWindows::onReRec()
{
    if (framesNeverPlaced(1)) {
        for (int corner = 0; corner < 4; ++corner)
            m_RectItems[std::size_t(2 * corner + 1)]->setPos(m_RectItems[std::size_t(2 * corner)]->pos());
    }
    const auto enableButtons = [this] {
        ui->btn_ReRec->setEnabled(true);
        ui->btn_ReRec_2->setEnabled(true);
    };
    ui->btn_ReRec->setEnabled(false);
    ui->btn_ReRec_2->setEnabled(false);

    ReRecBlock &block = *GlobalData::g_pReRecBlock;
    if (block.guid.isEmpty()) {
        emit sing_ShowPopWindows(5, kSelectFirst);
        enableButtons();
        return;
    }
    emit sing_ShowWaitForm(x(), y(), QStringLiteral("正在处理..."), false);
    block.copyGuidToText();
    for (int page = 0; page < ReRecBlock::kPages; ++page) {
        for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
            const CustomItem *frame = m_RectItems[std::size_t(2 * corner + page)];
            block.anchor(corner, page) = anchorOf(frame->pos(), frame->rect());
        }
    }
    if (!sendReRecBlock())
        enableButtons();
}

void JVMainWindows::onHandReRec()
{
    if (!m_HandPageRectItems.isEmpty())
        ui->btnHandReRec->setEnabled(false);
    ReRecBlock &block = *GlobalData::g_pReRecBlock;
    if (block.guid.isEmpty() || m_HandPageRectItems.size() < 2) {
        emit sing_ShowPopWindows(5, kSelectFirst);
        ui->btnHandReRec->setEnabled(true);
        return;
    }
    emit sing_ShowWaitForm(x(), y(), QStringLiteral("正在处理..."), false);
    block.copyGuidToText();
    for (int page = 0; page < ReRecBlock::kPages; ++page) {
        const RWPageRectItem *frame = m_HandPageRectItems.at(page);
        for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
            const RWRectItem *anchor = frame->anchors.at(corner);
            block.anchor(corner, page) = anchorOf(anchor->pos(), anchor->itemRect());
        }
    }
    if (!sendReRecBlock())
        ui->btnHandReRec->setEnabled(true);
}

bool JVMainWindows::sendReRecBlock()
{
    const int message =
        DeskGlobalData::sheetMode() ? WindowProtocol::ToServer::ReRecSheets : WindowProtocol::ToServer::ReRec;
    return sendBytesToZarorOrTell(message, GlobalData::g_pReRecBlock->toBytes());
}

void JVMainWindows::resetState(bool success)
{
    ui->btnHandReRec->setEnabled(true);
    ui->btn_ReRec->setEnabled(true);
    ui->btn_ReRec_2->setEnabled(true);
    if (!success)
        return;

    switch (DeskGlobalData::reviewMode()) {
    case DeskGlobalData::ReviewMode::Sheet:
        GetSheetErrorInfo();
        ShowErrorList();
        m_iCurToolIndex = categoryToShow(m_SheetErrorInfoList, 0, 9);
        if (m_iCurItemIndex == -1)
            m_iCurItemIndex = 0;
        m_pSheetToolBox->SetCurrentIndex(m_iCurToolIndex);
        OnSheetToolIndex(m_iCurToolIndex);
        ShowSheetErrorItem(m_iCurToolIndex, m_iCurItemIndex);
        break;
    case DeskGlobalData::ReviewMode::Hand:
        GetHandErrorInfo();
        ShowErrorList();
        updateExceptionView();
        UpdateDiskSpace();
        break;
    case DeskGlobalData::ReviewMode::Normal:
        GetErrorInfo();
        ShowErrorList();
        m_iCurToolIndex = categoryToShow(m_ErrorInfoList, 3, 6);
        if (m_iCurItemIndex == -1)
            m_iCurItemIndex = 0;
        m_pToolBox->SetCurrentIndex(m_iCurToolIndex);
        OnToolIndex(m_iCurToolIndex);
        ShowErrorItem(m_iCurToolIndex, m_iCurItemIndex);
        UpdateDiskSpace();
        break;
    }
}

void JVMainWindows::resetRectsPos(const QString &imagePath, bool page)
{
    const QSize size = QImageReader(imagePath).size();
    const double w = size.isValid() ? size.width() : 0;
    const double h = size.isValid() ? size.height() : 0;
    const int p = page ? 1 : 0;
    const auto place = [this, p](int corner, auto position) {
        if (CustomItem *frame = m_RectItems[std::size_t(2 * corner + p)])
            frame->setPos(position(frame->rect().width(), frame->rect().height()));
    };
    place(0, [](double, double) { return QPointF(50, 50); });
    place(1, [w](double fw, double) { return QPointF(w - 50 - fw, 50); });
    place(2, [w, h](double fw, double fh) { return QPointF(w - 50 - fw, h - fh - 50); });
    place(3, [h](double, double fh) { return QPointF(50, h - fh - 50); });
}
