#pragma once

#include <QObject>

class QWidget;

// How the console's buttons meet the mouse, one rule for every window:
// - a push or tool button drawn by a style sheet shows the pointing hand,
//   unless its code chose a cursor of its own (a style sheet cannot set one);
// - when a window shows or hides (a menu, a popup, a dialog), a button that
//   the mouse is no longer over drops its hover look. The mouse left it
//   while another window had the mouse, so the button never heard of it.
class ButtonLook : public QObject
{
    Q_OBJECT
public:
    // Installs the rules on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    static void showHand(QObject *watched);
    static void dropStaleHover();
};
