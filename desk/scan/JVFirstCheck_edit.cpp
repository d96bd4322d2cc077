#include "JVFirstCheck.h"

void JVFirstCheck::ImageMousePressEvent(QMouseEvent *)
{
}

void JVFirstCheck::ImageMouseReleaseEvent(QMouseEvent *)
{
}

void JVFirstCheck::ImagemouseMoveEvent(QMouseEvent *)
{
}
