/*
 * Lays a pool of RWStudentItem widgets over the visible rows of a list view. After each layout
 * pass and scroll, placeRows walks down from the row at the viewport's top and gives each visible
 * row a pooled widget. m_rows records which row each widget shows, so a record is set again only
 * when that changes. Structural model changes clear that record through hideRows, and dataChanged
 * refreshes the widgets over changed rows.
 */
#include "StudentRowsView.h"

#include "RWStudentItem.h"
#include "StudentListModel.h"

StudentRowsView::StudentRowsView(QWidget *parent)
    : QListView(parent)
{
    setUniformItemSizes(true);
}

void StudentRowsView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // Inserts, removals, moves and resets shift rows under the widgets. So every widget is hidden
    // and forgotten until the next placement.
    connect(model, &QAbstractItemModel::modelReset, this, &StudentRowsView::hideRows);
    connect(model, &QAbstractItemModel::layoutChanged, this, &StudentRowsView::hideRows);
    connect(model, &QAbstractItemModel::rowsInserted, this, &StudentRowsView::hideRows);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &StudentRowsView::hideRows);
    connect(model, &QAbstractItemModel::rowsMoved, this, &StudentRowsView::hideRows);
}

RWStudentItem *StudentRowsView::rowWidget(int row) const
{
    const int slot = m_rows.indexOf(row);
    // The row >= 0 test keeps -1, the mark of an unused widget, from matching.
    return slot >= 0 && row >= 0 ? m_pool.at(slot) : nullptr;
}

void StudentRowsView::doItemsLayout()
{
    QListView::doItemsLayout();
    placeRows();
}

void StudentRowsView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeRows();
}

void StudentRowsView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QVector<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    for (int slot = 0; slot < m_rows.size(); ++slot) {
        const int row = m_rows.at(slot);
        if (row >= topLeft.row() && row <= bottomRight.row())
            m_pool.at(slot)->setStudent(model()->index(row, 0).data(StudentListModel::StudentRole).value<StudentItemInfo>());
    }
}

void StudentRowsView::placeRows()
{
    int slot = 0;
    if (model()) {
        const int rows = model()->rowCount();
        const int height = viewport()->height();
        QModelIndex index = indexAt(QPoint(1, 1));
        // When no row lies at the viewport's top-left point, the loop starts at rows and places
        // nothing.
        for (int row = index.isValid() ? index.row() : rows; row < rows; ++row) {
            if (isRowHidden(row))
                continue;
            index = model()->index(row, 0);
            const QRect rect = visualRect(index);
            // A row starting below the viewport's bottom ends the walk. An empty rectangle is
            // skipped but does not end it.
            if (rect.top() >= height)
                break;
            if (rect.isEmpty())
                continue;
            RWStudentItem *widget = poolWidget(slot);
            if (m_rows.at(slot) != row) {
                widget->setStudent(index.data(StudentListModel::StudentRole).value<StudentItemInfo>());
                m_rows[slot] = row;
            }
            widget->setGeometry(rect);
            widget->show();
            ++slot;
        }
    }
    // Widgets past the last placed slot are hidden and marked unused. The pool never shrinks.
    for (; slot < m_pool.size(); ++slot) {
        m_pool.at(slot)->hide();
        m_rows[slot] = -1;
    }
}

void StudentRowsView::hideRows()
{
    for (int slot = 0; slot < m_pool.size(); ++slot) {
        m_pool.at(slot)->hide();
        m_rows[slot] = -1;
    }
}

RWStudentItem *StudentRowsView::poolWidget(int slot)
{
    while (m_pool.size() <= slot) {
        // New widgets are children of the viewport, so they scroll and clip with the rows. Their
        // delete signal is forwarded as deleteClicked.
        auto *widget = new RWStudentItem(StudentItemInfo(), viewport());
        connect(widget, &RWStudentItem::delele, this, &StudentRowsView::deleteClicked);
        m_pool.append(widget);
        m_rows.append(-1);
    }
    return m_pool.at(slot);
}
