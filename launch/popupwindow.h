#pragma once

#include <QDialog>
#include <QPoint>

namespace Ui {
class popupwindow;
}

// The launcher's fatal-error box, shown when Sheetserver or Sheetdesk has
// gone: one fixed text, one button. Frameless, dragged by any point that is
// not the button. exec() gives 1 for the button, 0 for Escape.
class popupwindow : public QDialog
{
    Q_OBJECT
public:
    // The box is a top-level window of its own, whatever `parent` is.
    explicit popupwindow(QWidget *parent = nullptr);
    ~popupwindow() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void OnOK();

private:
    Ui::popupwindow *ui;
    QPoint m_dragOrigin;
};
