#pragma once

#include <QList>
#include <QObject>

class QVBoxLayout;
class QWidget;
class TNToolBoxItem;

// An accordion of TNToolBoxItem groups in one column, of which only the
// current group shows its rows. The box owns its container (placed and
// styled by its owner) and its items.
class TNToolBox : public QObject
{
    Q_OBJECT
public:
    explicit TNToolBox(QWidget *parent);
    // Releases the container with everything in it, then the items.
    ~TNToolBox() override;

    void AddItem(TNToolBoxItem *item);
    // Shows the body of group `index` only; an index matching no group hides all.
    void SetCurrentIndex(int index);

    QWidget *m_pContainer = nullptr;

signals:
    void SigToolBtnIndex(int index);

public slots:
    void OnToolBtnClieck(int index);

private:
    QVBoxLayout *m_pLayout = nullptr;
    QList<TNToolBoxItem *> m_items;
};
