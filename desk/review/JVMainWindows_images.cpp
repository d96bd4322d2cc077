#include "JVMainWindows.h"

// Exception image browser and page display.

void JVMainWindows::showPicture(const QString &, int)
{
}

void JVMainWindows::showExceptionImage(int, int, bool)
{
}

void JVMainWindows::setPageImages(const QStringList &)
{
}

void JVMainWindows::setPageImages(const QVector<QPixmap> &)
{
}

void JVMainWindows::setPageImages(const QString &)
{
}

void JVMainWindows::setPageScoreLabelVisible(int)
{
}
