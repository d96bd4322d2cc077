/*
 * Builds and sends re-recognition requests from the four anchor frames of each page. onReRec reads
 * the frames from m_RectItems, where pages are interleaved at index 2*corner+page. onHandReRec
 * reads them from the hand view's page frame items. Both fill the shared ReRecBlock with each
 * frame's position and size, record per page in m_ReRecUnmovedPages whether any frame still sits
 * on its computed anchor place, and send the block. reRecFailedText turns that record into the
 * failure message, resetState re-enables the buttons and reloads the exception lists after a
 * reply, and resetRectsPos puts one page's frames back on their anchor places.
 */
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
    // When the number of computed places differs from the number of frames, the page counts as
    // having no unmoved frame.
    const QVector<QPointF> places = AnchorPlaces::centres(subjectInfo().answerCard(), image);
    if (places.size() != frames.size())
        return false;
    for (int corner = 0; corner < frames.size(); ++corner) {
        const QRectF &frame = frames.at(corner);
        // The test is exact equality, so a frame moved by even one unit counts as moved.
        if (frame.topLeft() == AnchorPlaces::frameOrigin(places, corner, frame.size(), image))
            return true;
    }
    return false;
}

AnchorRect anchorOf(const QPointF &pos, const QRectF &rect)
{
    // Coordinates and sizes are truncated to whole numbers; for example, 10.9 becomes 10.
    return AnchorRect(int32_t(pos.x()), int32_t(pos.y()), int32_t(rect.width()), int32_t(rect.height()));
}

// The category to show after a reload: `preferred` while it has items,
// else the first with items, else `last`.
template <std::size_t N>
int categoryToShow(const std::array<QList<StuScanInfo>, N> &lists, int preferred, int last)
{
    // With preferred 3: if list 3 is empty and list 1 is not, the result is 1. If every list is
    // empty, the result is last.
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
    // Page 0's frames sit at even slots and page 1's at odd slots; corner 3, for example, uses
    // slots 6 and 7.
    if (framesNeverPlaced(1)) {
        for (int corner = 0; corner < 4; ++corner)
            m_RectItems[std::size_t(2 * corner + 1)]->setPos(m_RectItems[std::size_t(2 * corner)]->pos());
    }
    const auto enableButtons = [this] {
        ui->btn_ReRec->setEnabled(true);
        ui->btn_ReRec_2->setEnabled(true);
    };
    // The buttons stay disabled until a reply reaches resetState. Early returns and failed sends
    // re-enable them here.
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
    // A second page never placed carries the first page's frames; the
    // engine reads only the pages the item has.
    m_ReRecUnmovedPages.clear();
    for (int page = 0; page < ReRecBlock::kPages; ++page) {
        QVector<QRectF> frames;
        for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
            const CustomItem *frame = m_RectItems[std::size_t(2 * corner + page)];
            block.anchor(corner, page) = anchorOf(frame->pos(), frame->rect());
            frames.append(QRectF(frame->pos(), frame->rect().size()));
        }
        // Page 0 always gets an entry, and page 1 gets one only when a second image exists, so the
        // list has one or two entries. QImageReader reads the size without decoding the image.
        if (page == 0 || page < m_CurImageList.size())
            m_ReRecUnmovedPages.append(anyFrameUnmoved(frames, QImageReader(m_CurImageList.value(page)).size()));
    }
    if (!sendReRecBlock())
        enableButtons();
}

void JVMainWindows::onHandReRec()
{
    // The button is disabled only when frames exist. Fewer than two frames is refused below.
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
    m_ReRecUnmovedPages.clear();
    for (int page = 0; page < ReRecBlock::kPages; ++page) {
        const RWPageRectItem *frame = m_HandPageRectItems.at(page);
        QVector<QRectF> frames;
        for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
            const RWRectItem *anchor = frame->anchors.at(corner);
            block.anchor(corner, page) = anchorOf(anchor->pos(), anchor->itemRect());
            frames.append(anchor->itemRect());
        }
        if (page == 0 || page < m_HandPageImages.size())
            m_ReRecUnmovedPages.append(anyFrameUnmoved(frames, m_HandPageImages.value(page).size()));
    }
    if (!sendReRecBlock())
        ui->btnHandReRec->setEnabled(true);
}

QString JVMainWindows::reRecFailedText() const
{
    // The engine takes no guess from a frame left on its anchor's place
    // with no anchor in it: most likely why the request was refused. A
    // frame the operator moved stands for its anchor, also where none was
    // printed. The page is named when it alone kept such frames.
    const int unmoved = m_ReRecUnmovedPages.count(true);
    // When no page kept an unmoved frame, the general failure text is returned.
    if (unmoved == 0)
        return QStringLiteral("重新识别失败，您可以尝试重试或删除该异常重新扫描!");
    QString page;
    // A page is named only when exactly one of two entries is true: the first page's name if that
    // entry is the first, otherwise the second's. For example, [false, true] names the second
    // page.
    if (unmoved == 1 && m_ReRecUnmovedPages.size() > 1)
        page = m_ReRecUnmovedPages.first() ? QStringLiteral("正面") : QStringLiteral("反面");
    return QStringLiteral("重新识别失败，%1识别框未移动且无定位块，移到定位块或其应印处即可!").arg(page);
}

bool JVMainWindows::sendReRecBlock()
{
    // The message id depends only on sheet mode; the payload is the same block in both cases.
    const int message =
        DeskGlobalData::sheetMode() ? WindowProtocol::ToServer::ReRecSheets : WindowProtocol::ToServer::ReRec;
    return sendStoreAgain(message, GlobalData::g_pReRecBlock->toBytes());
}

void JVMainWindows::resetState(bool success)
{
    // The buttons are re-enabled whatever the outcome; the lists are reloaded only on success.
    ui->btnHandReRec->setEnabled(true);
    ui->btn_ReRec->setEnabled(true);
    ui->btn_ReRec_2->setEnabled(true);
    if (!success)
        return;

    switch (DeskGlobalData::reviewMode()) {
    case DeskGlobalData::ReviewMode::Sheet:
        GetSheetErrorInfo();
        ShowErrorList();
        // Sheet mode prefers category 0 and falls back to 9; normal mode prefers 3 and falls back
        // to 6. An item index of -1 becomes 0.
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
    // For an unreadable image, QImageReader returns an invalid size of -1 by -1; expandedTo turns
    // that into 0 by 0 before the places are computed.
    const QSize size = QImageReader(imagePath).size().expandedTo(QSize(0, 0));
    const QVector<QPointF> places = AnchorPlaces::centres(subjectInfo().answerCard(), size);
    for (int corner = 0; corner < ReRecBlock::kCorners; ++corner) {
        // Null frames are skipped. A true page selects the odd, second-page slots.
        if (CustomItem *frame = m_RectItems[std::size_t(2 * corner + (page ? 1 : 0))])
            frame->setPos(AnchorPlaces::frameOrigin(places, corner, frame->rect().size(), size));
    }
}
