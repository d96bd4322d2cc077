#include "JVFirstCheck.h"

void JVFirstCheck::ShowImage()
{
}

void JVFirstCheck::ImageMouseWheelEvent(QWheelEvent *)
{
}

void JVFirstCheck::ImagePaint(QPaintEvent *)
{
}
