#include "JVMainWindows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

// The window's own event handlers and the scan tab's tips.

void JVMainWindows::onMyScrollMoved(int)
{
}

void JVMainWindows::onFirstCheckChanged()
{
}

void JVMainWindows::onRecRedMarkChanged(bool)
{
}

void JVMainWindows::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
}

void JVMainWindows::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
}

void JVMainWindows::mouseDoubleClickEvent(QMouseEvent *event)
{
    QDialog::mouseDoubleClickEvent(event);
}

void JVMainWindows::mouseMoveEvent(QMouseEvent *event)
{
    QDialog::mouseMoveEvent(event);
}

void JVMainWindows::keyPressEvent(QKeyEvent *event)
{
    QDialog::keyPressEvent(event);
}

void JVMainWindows::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
}

void JVMainWindows::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

void JVMainWindows::reject()
{
    QDialog::reject();
}
