#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "AnchorPlaces.h"
#include "CustomItem.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "RWSubjectInfo.h"
#include "ReRecBlock.h"
#include "TNToolBox.h"
#include "WindowProtocol.h"

#include <QImageReader>

// Re-recognition requests with the anchor frames.

namespace {

const QString kSelectFirst = QStringLiteral("请选择学生，并将四角的定位点框移动到正确位置!");

// Whether one of a page's frames (position and size, corner order) still
// stands where the console put it on the page image: on its anchor's place.
bool anyFrameUnmoved(const QVector<QRectF> &frames, const QSize &image)
{
    const QVector<QPointF> places = AnchorPlaces::centres(subjectInfo().answerCard(), image);
    if (places.size() != frames.size())
        return false;
    for (int corner = 0; corner < frames.size(); ++corner) {
        const QRectF &frame = frames.at(corner);
        if (frame.topLeft() == AnchorPlaces::frameOrigin(places, corner, frame.size(), image))
            return true;
    }
    return false;
}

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
    m_bReRecFramesUnmoved = false;
    for (int page = 0; page < ReRecBlock::kPages; ++page) {
        QVector<QRectF> frames;
        for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
            const CustomItem *frame = m_RectItems[std::size_t(2 * corner + page)];
            block.anchor(corner, page) = anchorOf(frame->pos(), frame->rect());
            frames.append(QRectF(frame->pos(), frame->rect().size()));
        }
        // A second page never placed carries the first page's frames.
        const QString image = m_CurImageList.value(page, m_CurImageList.value(0));
        m_bReRecFramesUnmoved = m_bReRecFramesUnmoved || anyFrameUnmoved(frames, QImageReader(image).size());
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
    m_bReRecFramesUnmoved = false;
    for (int page = 0; page < ReRecBlock::kPages; ++page) {
        const RWPageRectItem *frame = m_HandPageRectItems.at(page);
        QVector<QRectF> frames;
        for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
            const RWRectItem *anchor = frame->anchors.at(corner);
            block.anchor(corner, page) = anchorOf(anchor->pos(), anchor->itemRect());
            frames.append(anchor->itemRect());
        }
        const QSize image = m_HandPageImages.value(page).size();
        m_bReRecFramesUnmoved = m_bReRecFramesUnmoved || anyFrameUnmoved(frames, image);
    }
    if (!sendReRecBlock())
        ui->btnHandReRec->setEnabled(true);
}

QString JVMainWindows::reRecFailedText() const
{
    // The engine takes no guess from a frame left on its anchor's place
    // with no anchor in it: most likely why the request was refused.
    return m_bReRecFramesUnmoved
        ? QStringLiteral("重新识别失败，未移动的识别框内没有定位块，请将其移到定位块上再重试!")
        : QStringLiteral("重新识别失败，您可以尝试重试或删除该异常重新扫描!");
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
    const QSize size = QImageReader(imagePath).size().expandedTo(QSize(0, 0));
    const QVector<QPointF> places = AnchorPlaces::centres(subjectInfo().answerCard(), size);
    for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
        if (CustomItem *frame = m_RectItems[std::size_t(2 * corner + (page ? 1 : 0))])
            frame->setPos(AnchorPlaces::frameOrigin(places, corner, frame->rect().size(), size));
    }
}
