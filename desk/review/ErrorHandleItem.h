#pragma once

#include <QPushButton>
#include <QWidget>

// A hand-mode exception row; it remembers the row's item button.
class ErrorHandleItem : public QWidget
{
public:
    explicit ErrorHandleItem(QWidget *parent);
    ~ErrorHandleItem() override;

    QPushButton *m_pItemButton = nullptr;
    // Never set.
    QWidget *m_pSecond = nullptr;
};
