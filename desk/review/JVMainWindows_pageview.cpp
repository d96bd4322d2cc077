#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "ChoiceItems.h"
#include "RWPageItem.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"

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
    qDeleteAll(m_HandPageItems);
    qDeleteAll(m_HandPageRectItems);
    ui->imageView->clearItems();
    m_HandPageItems.clear();
    m_HandPageRectItems.clear();
}

void JVMainWindows::onPrePage()
{
}

void JVMainWindows::onNextPage()
{
}

void JVMainWindows::nextExceptionImage(int)
{
}

void JVMainWindows::preExceptionImage(int)
{
}

void JVMainWindows::hideAllScoreBoxEdit()
{
}

void JVMainWindows::clearStudentInfo()
{
}

void JVMainWindows::hidePageItems()
{
}
