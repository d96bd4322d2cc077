#pragma once

#include <QDialog>
#include <QPoint>

namespace Ui {
class PopUpWindow;
}

// The updater's message box: shown without modality while the image folder
// is emptied (deleting mode), run modally when the update failed (failure
// mode, one button). Frameless, centred on the screen, dragged by the mouse.
class PopUpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PopUpWindow(QWidget *parent = nullptr);
    ~PopUpWindow() override;

    void setMode(bool deleting);
    void setNameText(const QString &text);
    void setActionText(const QString &text);
    void setDirText(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void OnOK();

private:
    Ui::PopUpWindow *ui;
    QPoint m_dragOrigin;
};
