/*
 * Small converters between Qt JSON values and rects, numbers and strings, used by the template
 * readers, plus answer-mask decoding and vertical stitching of pixmaps.
 */
#include "SheetConfUtils.h"

#include <QPainter>

// Example: {"top":10,"left":5,"width":20,"height":30} at factor 2 gives x 10, y 20, width 40 and
// height 60.
QRectF readRect(const QJsonObject &obj, double factor)
{
    QRectF rect(0, 0, 0, 0);
    // Each edge is set on its own, so a missing size keeps the far edge at 0.
    if (obj.contains(QLatin1String("top")))
        rect.setTop(obj.value(QLatin1String("top")).toDouble() * factor);
    if (obj.contains(QLatin1String("left")))
        rect.setLeft(obj.value(QLatin1String("left")).toDouble() * factor);
    if (obj.contains(QLatin1String("width")))
        rect.setWidth(obj.value(QLatin1String("width")).toDouble() * factor);
    if (obj.contains(QLatin1String("height")))
        rect.setHeight(obj.value(QLatin1String("height")).toDouble() * factor);
    return rect;
}

QVector<QRectF> readRectList(const QJsonArray &array, double factor)
{
    QVector<QRectF> rects;
    rects.reserve(array.size());
    for (const QJsonValue &value : array)
        rects.append(readRect(value.toObject(), factor));
    return rects;
}

// Appends rather than replaces, so out keeps any entries it already had.
void readIntArray(const QJsonArray &array, QVector<int> &out)
{
    for (const QJsonValue &value : array)
        out.append(value.toInt());
}

void readStringArray(const QJsonArray &array, QStringList &out)
{
    for (const QJsonValue &value : array)
        out.append(value.toString());
}

QJsonArray intVectorToJsonArray(const QVector<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

QVector<int> bitsToIndexes(int mask)
{
    QVector<int> indexes;
    // k runs from 0 to 11 because 1<<12 exceeds 4095; mask 5 gives {0, 2}, and higher bits are
    // ignored.
    for (int k = 0; (1 << k) <= 4095; ++k) {
        const int bit = 1 << k;
        if ((mask & bit) == bit)
            indexes.append(k);
    }
    return indexes;
}

QPixmap stitchVertically(const QList<QPixmap> &pixmaps)
{
    // A single pixmap is returned as it is; an empty list leads to a 0 by 0 pixmap, which is null
    // and returned at once.
    if (pixmaps.size() == 1)
        return pixmaps.first();
    int width = 0;
    int height = 0;
    for (const QPixmap &pixmap : pixmaps) {
        width = qMax(width, pixmap.width());
        height += pixmap.height();
    }
    // The result is as wide as the widest pixmap; narrower ones are drawn at the left, with white
    // showing to their right.
    QPixmap result(width, height);
    if (result.isNull())
        return result;
    result.fill(Qt::white);
    QPainter painter(&result);
    int top = 0;
    for (const QPixmap &pixmap : pixmaps) {
        painter.drawPixmap(0, top, pixmap);
        top += pixmap.height();
    }
    return result;
}
