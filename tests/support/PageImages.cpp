/*
 * Makes patterned grey test pages and compares images by pixels.
 */
#include "PageImages.h"

QImage greyPage(int seed, int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 5 + y * 11 + seed * 37) & 0xff);
    return image;
}

bool samePixels(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.size() == b.size()
        && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}
