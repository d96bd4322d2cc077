/*
 * Drives the hand-marking page view. It connects and later disconnects the page items' signals,
 * steps the current hand page and the exception-image index, and resets the view for a new
 * student. m_iHandPageIndex indexes both m_HandPageImages and m_HandPageItems. The paging slots
 * keep it inside the image list, refresh the page label and then call showHandPage. resetPageView
 * makes sure there is one anchor-frame item per page image before it shows the first page.
 * clearStudentInfo empties the student fields with signals blocked and hides the score widgets.
 */
#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "ChoiceItems.h"
#include "RWPageItem.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

// Hand-marking page view and the exception-image browser's paging.

namespace {

// Every objective answer row of the page items.
template <typename Visit> void forEachChoiceRow(const QList<RWPageItem *> &items, Visit visit)
{
    for (RWPageItem *item : items) {
        for (RWRectItem *block : qAsConst(item->objectItems)) {
            for (ChoiceItems *row : qAsConst(block->rows))
                visit(row);
        }
    }
}

} // namespace

// Connects every objective row's answerChanged and every page item's scoreChanged to this window.
// clearPageItems disconnects the same pairs. Qt adds a second connection for each repeated
// connect, so this is expected to run once per set of items.
void JVMainWindows::connectPageItems()
{
    forEachChoiceRow(m_HandPageItems, [this](ChoiceItems *row) {
        connect(row, &ChoiceItems::answerChanged, this, &JVMainWindows::onChoiceAnswerChanged);
    });
    for (RWPageItem *item : qAsConst(m_HandPageItems))
        connect(item, &RWPageItem::scoreChanged, this, &JVMainWindows::onPageItemScoreChanged);
}

void JVMainWindows::clearPageItems()
{
    forEachChoiceRow(m_HandPageItems, [this](ChoiceItems *row) {
        disconnect(row, &ChoiceItems::answerChanged, this, &JVMainWindows::onChoiceAnswerChanged);
    });
    for (RWPageItem *item : qAsConst(m_HandPageItems))
        disconnect(item, &RWPageItem::scoreChanged, this, &JVMainWindows::onPageItemScoreChanged);
    // The items are deleted and the view is cleared before the lists are emptied. After return,
    // neither list holds a pointer to a deleted item.
    qDeleteAll(m_HandPageItems);
    qDeleteAll(m_HandPageRectItems);
    ui->imageView->clearItems();
    m_HandPageItems.clear();
    m_HandPageRectItems.clear();
}

void JVMainWindows::onPrePage()
{
    // The first page is the limit: at index 0 the method returns without touching the label or the
    // view.
    if (m_iHandPageIndex <= 0)
        return;
    --m_iHandPageIndex;
    updatePageLabel();
    showHandPage(true);
}

void JVMainWindows::onNextPage()
{
    // With 3 images, index 2 is the last page because 2 + 1 >= 3, so nothing changes there.
    if (m_iHandPageIndex + 1 >= m_HandPageImages.size())
        return;
    ++m_iHandPageIndex;
    updatePageLabel();
    showHandPage(true);
}

void JVMainWindows::nextExceptionImage(int iType)
{
    // The shared index is stepped first, and the image at the new index is then shown for the same
    // type. preExceptionImage mirrors this in the other direction.
    ++m_iExceptionImageIndex;
    showExceptionImage(iType, m_iExceptionImageIndex, true);
}

void JVMainWindows::preExceptionImage(int iType)
{
    --m_iExceptionImageIndex;
    showExceptionImage(iType, m_iExceptionImageIndex, true);
}

void JVMainWindows::hideAllScoreBoxEdit()
{
    // Only the current page item's score-box editor is hidden. An index outside the item list, for
    // example -1 or past the end when there are fewer items than images, does nothing.
    if (m_iHandPageIndex >= 0 && m_iHandPageIndex < m_HandPageItems.size())
        m_HandPageItems.at(m_iHandPageIndex)->setScoreBoxEditVisible(false);
}

void JVMainWindows::hidePageItems()
{
    // m_labelPageScore is not in this list, so it keeps its visibility here.
    for (QLabel *label : {m_labelTotalScore, m_labelScoreTips, m_labelScoreLine})
        label->hide();
    for (RWPageItem *item : qAsConst(m_HandPageItems))
        item->hide();
    for (RWPageRectItem *frame : qAsConst(m_HandPageRectItems))
        frame->hide();
    // The window, the view and its viewport are all asked to repaint, so hidden scene items
    // disappear at once.
    update();
    ui->imageView->update();
    ui->imageView->viewport()->update();
}

void JVMainWindows::resetPageView()
{
    // A reset always starts again at the first page, even when there are no images.
    m_iHandPageIndex = 0;
    updatePageLabel();
    // With no images, the no-exception label is shown and the score labels are hidden; the anchor
    // frames are left as they are.
    if (m_HandPageImages.isEmpty()) {
        ui->lableNoException->adjustSize();
        ui->lableNoException->show();
        for (QLabel *label : {m_labelTotalScore, m_labelScoreTips, m_labelPageScore, m_labelScoreLine})
            label->hide();
        return;
    }
    ui->lableNoException->hide();
    // Frames are rebuilt only when their count differs from the image count. With 2 images and 2
    // frames, the existing frames keep their positions. New frames start hidden.
    if (m_HandPageRectItems.size() != m_HandPageImages.size()) {
        qDeleteAll(m_HandPageRectItems);
        m_HandPageRectItems.clear();
        for (int i = 0; i < m_HandPageImages.size(); ++i) {
            auto *frame = new RWPageRectItem;
            frame->hide();
            m_HandPageRectItems.append(frame);
        }
    }
    // The page is shown with false here, while the paging slots pass true.
    showHandPage(false);
}

void JVMainWindows::clearStudentInfo()
{
    // Signals are blocked application-wide while the fields clear, and the earlier state is
    // restored afterwards instead of being forced back on.
    const bool appBlocked = qApp->blockSignals(true);
    for (QLineEdit *field : {ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_8, ui->lineEdit_9})
        field->clear();
    // Emptied silently: these two would start a student search.
    for (QLineEdit *field : {ui->editStuName, ui->editStuNo}) {
        const bool blocked = field->blockSignals(true);
        field->clear();
        field->blockSignals(blocked);
    }
    for (QLabel *label : {ui->label_stuname, ui->label_stusysid, ui->label_classname, ui->label_school,
                          ui->label_stuname_7, ui->label_stusysid_7, ui->label_classname_7, ui->label_school_8,
                          ui->label_stuname_3, ui->label_stusysid_3, ui->label_classname_3, ui->label_school_4})
        label->clear();
    qApp->blockSignals(appBlocked);
    // The form's first tab switch comes before the score labels exist.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_labelTotalScore, ui->btnSaveScore, m_labelPageScore,
                                                            m_labelScoreTips, m_labelScoreLine}) {
        if (widget)
            widget->hide();
    }
}
