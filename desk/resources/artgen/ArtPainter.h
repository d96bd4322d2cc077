#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

// The flat shapes the console's pictures are made of, each drawn into the
// whole of a transparent image of the widget's size.
namespace ArtPainter {

namespace Palette {
const QColor blue(81, 167, 230);
const QColor lightBlue(120, 193, 246);
const QColor darkBlue(46, 160, 243);
const QColor title(56, 58, 66);
const QColor grey(151, 151, 151);
const QColor darkGrey(103, 103, 103);
const QColor line(216, 216, 216);
const QColor panel(242, 242, 242);
const QColor white(255, 255, 255);
const QColor red(230, 60, 60);
const QColor green(60, 170, 90);
}

QImage canvas(const QSize &size, const QColor &fill = Qt::transparent);
void begin(QPainter &painter, QImage &image);

// Shapes, each within `image`'s whole rectangle unless a rectangle is given.
QImage roundedRect(const QSize &size, const QColor &fill, const QColor &border = Qt::transparent, qreal radius = 3);
// A filled rectangle: bars, lines and edges.
void band(QImage &image, const QRectF &rect, const QColor &color);
void text(QImage &image, const QRectF &rect, const QString &text, const QColor &color, int pixelSize, bool bold = false);
void cross(QImage &image, const QRectF &rect, const QColor &color, qreal width);
void dash(QImage &image, const QRectF &rect, const QColor &color, qreal width);
void bars(QImage &image, const QRectF &rect, const QColor &color, qreal width); // "≡"
void tick(QImage &image, const QRectF &rect, const QColor &color, qreal width);
// Points left, right, up or down.
void chevron(QImage &image, const QRectF &rect, Qt::ArrowType direction, const QColor &color, qreal width);
void magnifier(QImage &image, const QRectF &rect, const QColor &color, qreal width, const QString &sign);
void arc(QImage &image, const QRectF &rect, const QColor &color, qreal width, int startDegrees, int spanDegrees,
         bool arrowHead = false);
void circle(QImage &image, const QRectF &rect, const QColor &fill, const QColor &border, qreal width);

} // namespace ArtPainter
