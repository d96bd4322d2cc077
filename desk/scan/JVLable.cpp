#include "JVLable.h"

JVLable::JVLable(QWidget *parent)
    : QLabel(parent)
{
}

// The mouse and wheel handlers only emit: the events stay accepted, so the
// dialog's own drag handling never sees a press on the page.
void JVLable::mouseReleaseEvent(QMouseEvent *ev)
{
    emit clicked(ev);
}

void JVLable::mousePressEvent(QMouseEvent *ev)
{
    emit pressed(ev);
}

void JVLable::mouseDoubleClickEvent(QMouseEvent *ev)
{
    emit doubled(ev);
}

void JVLable::mouseMoveEvent(QMouseEvent *ev)
{
    emit moved(ev);
}

void JVLable::wheelEvent(QWheelEvent *ev)
{
    emit wheel(ev);
}

void JVLable::paintEvent(QPaintEvent *ev)
{
    QLabel::paintEvent(ev);
    emit paint(ev);
}
