#pragma once

#include <QBrush>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

class QScrollArea;

// One group of a TNToolBox: a header button over a body whose scroll area
// holds rows of one fixed size. Clicking the header reports the group index,
// the last character of the header's object name ("btn_3" -> 3; not a
// digit -> 0).
//
// Rows come either one by one (AddSubItem) or as a count and a function
// that makes row i (SetSubItems): then only the rows in the scroll area's
// view have a widget, made when they scroll into view and released when
// they leave it, so a group of any length costs the widgets of one view.
class TNToolBoxItem : public QObject
{
    Q_OBJECT
public:
    // Makes row `index` as a child of m_pContent.
    using RowFactory = std::function<QWidget *(int index)>;
    explicit TNToolBoxItem(QWidget *parent);
    // Releases what no box released before it.
    ~TNToolBoxItem() override;

    QVBoxLayout *layout() const { return m_pLayout; }

    void SetBtnText(const QString &text);
    void SetBtnObjectName(const QString &name);
    void SetBtnStyle(const QString &style, int height, int width);
    void SetItemSize(int width, int height);
    void SetScrollAreaGeometry(int x, int y, int w, int h);
    void SetSubItemSize(int height, int width);
    // The row is placed below the others; its creator makes it a child of m_pContent.
    void AddSubItem(QWidget *row);
    // Replaces the rows by `count` rows made by `make` while in view.
    void SetSubItems(int count, RowFactory make);
    void ClearSubItems();
    // The row at index, made now when it is out of view (until the view
    // next moves); null outside the list.
    QWidget *GetSubItem(int index);
    int GetSubItemCount() const;
    // The index of a row that has a widget; -1 for any other widget.
    int SubItemIndex(const QObject *row) const;
    // The background of every row, and of one row over it, kept for rows
    // made later.
    void SetSubItemsBackground(const QBrush &brush);
    void SetSubItemBackground(int index, const QBrush &brush);
    QScrollArea *GetScrollArea() const;
    void SetContentVisible(bool visible);

    QWidget *m_pContent = nullptr;

signals:
    void SigToolBtnClieck(int index);

public slots:
    void OnToolBtnClieck();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeRow(int index);
    void placeRow(QWidget *row, int index);
    void paintRow(QWidget *row, int index) const;
    // Rows in view (and a few around) made, the others released.
    void placeRowsInView();

    QPointer<QVBoxLayout> m_pLayout;
    QPointer<QPushButton> m_pHeader;
    QPointer<QWidget> m_pBody;
    QScrollArea *m_pScrollArea = nullptr;
    // The rows that have a widget, by index.
    QMap<int, QPointer<QWidget>> m_rows;
    int m_iRowCount = 0;
    RowFactory m_makeRow;
    QBrush m_rowsBackground;
    QHash<int, QBrush> m_rowBackgrounds;
    int m_iRowHeight = 0;
    int m_iRowWidth = 0;
};
