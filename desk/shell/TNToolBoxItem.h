#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

class QScrollArea;

// One group of a TNToolBox: a header button over a body whose scroll area
// holds rows of one fixed size. Clicking the header reports the group index,
// the last character of the header's object name ("btn_3" -> 3; not a
// digit -> 0).
class TNToolBoxItem : public QObject
{
    Q_OBJECT
public:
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
    void ClearSubItems();
    QWidget *GetSubItem(int index) const;
    int GetSubItemCount() const;
    QScrollArea *GetScrollArea() const;
    void SetContentVisible(bool visible);

    QWidget *m_pContent = nullptr;

signals:
    void SigToolBtnClieck(int index);

public slots:
    void OnToolBtnClieck();

private:
    QPointer<QVBoxLayout> m_pLayout;
    QPointer<QPushButton> m_pHeader;
    QPointer<QWidget> m_pBody;
    QScrollArea *m_pScrollArea = nullptr;
    QList<QPointer<QWidget>> m_rows;
    int m_iRowHeight = 0;
    int m_iRowWidth = 0;
};
