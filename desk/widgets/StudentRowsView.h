#pragma once

#include "StudentItemInfo.h"

#include <QListView>
#include <QVector>

class RWStudentItem;

// The student list's view: the rows come from a StudentListModel and only
// the rows in view have a row widget. A small set of widgets is placed over
// the visible rows after each layout and scroll and takes the record of the
// row it covers, so a list of any length costs the widgets of one screen.
class StudentRowsView : public QListView
{
    Q_OBJECT
public:
    explicit StudentRowsView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // The widget over `row`; null while the row is out of view or not laid out.
    RWStudentItem *rowWidget(int row) const;

signals:
    // A row's delete button; the record is a copy that lives for the emission.
    void deleteClicked(StudentItemInfo &student);

protected:
    void doItemsLayout() override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;

private:
    // Widgets over the visible rows, the others hidden.
    void placeRows();
    // The rows moved: no widget may show a record that is no longer its row's.
    void hideRows();
    RWStudentItem *poolWidget(int slot);

    QVector<RWStudentItem *> m_pool;
    // The row each pooled widget shows; -1 for none.
    QVector<int> m_rows;
};
