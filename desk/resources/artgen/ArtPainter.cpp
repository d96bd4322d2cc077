/*
 * Draws small interface pictures into QImage canvases. Each helper opens its own antialiased
 * painter on the image and ends it when that painter leaves scope. Helpers add to an image in call
 * order, so a background band or box must come before the marks laid over it. Line marks use round
 * caps and joins.
 */
#include "ArtPainter.h"

#include <QFont>
#include <QPainterPath>
#include <QtMath>

namespace ArtPainter {

QImage canvas(const QSize &size, const QColor &fill)
{
    // Premultiplied ARGB keeps transparency and is the format QPainter draws into fastest.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void begin(QPainter &painter, QImage &image)
{
    // Each caller owns a local QPainter whose destructor ends painting, so no explicit end is
    // needed before the image is returned or painted again.
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

namespace {
QPen roundPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
}

QImage roundedRect(const QSize &size, const QColor &fill, const QColor &border, qreal radius)
{
    QImage image = canvas(size);
    QPainter painter;
    begin(painter, image);
    // A border with alpha 0 draws no outline, leaving only the fill.
    painter.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    // Insetting by half a pixel centres the 1-pixel outline on the edge pixels, so the image
    // border does not cut it in half.
    painter.drawRoundedRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return image;
}

void band(QImage &image, const QRectF &rect, const QColor &color)
{
    QPainter painter;
    begin(painter, image);
    painter.fillRect(rect, color);
}

void text(QImage &image, const QRectF &rect, const QString &text, const QColor &color, int pixelSize, bool bold)
{
    QPainter painter;
    begin(painter, image);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void cross(QImage &image, const QRectF &rect, const QColor &color, qreal width)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    painter.drawLine(rect.topLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomLeft());
}

void dash(QImage &image, const QRectF &rect, const QColor &color, qreal width)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    const qreal y = rect.center().y();
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
}

void bars(QImage &image, const QRectF &rect, const QColor &color, qreal width)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    for (int i = 0; i < 3; ++i) {
        // For i = 0, 1 and 2 the lines fall at the top, middle and bottom of rect; a rect 10 high
        // gives offsets 0, 5 and 10.
        const qreal y = rect.top() + rect.height() * i / 2;
        painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    }
}

void tick(QImage &image, const QRectF &rect, const QColor &color, qreal width)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    // The stroke starts on the left edge at 55% of the height, reaches the bottom 38% across, and
    // ends at the top-right corner.
    const QPointF points[] = {
        {rect.left(), rect.top() + rect.height() * 0.55},
        {rect.left() + rect.width() * 0.38, rect.bottom()},
        {rect.right(), rect.top()},
    };
    painter.drawPolyline(points, 3);
}

void chevron(QImage &image, const QRectF &rect, Qt::ArrowType direction, const QColor &color, qreal width)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    QPointF a, tip, b;
    const QPointF c = rect.center();
    switch (direction) {
    case Qt::LeftArrow:
        a = rect.topRight(), tip = QPointF(rect.left(), c.y()), b = rect.bottomRight();
        break;
    case Qt::RightArrow:
        a = rect.topLeft(), tip = QPointF(rect.right(), c.y()), b = rect.bottomLeft();
        break;
    case Qt::UpArrow:
        a = rect.bottomLeft(), tip = QPointF(c.x(), rect.top()), b = rect.bottomRight();
        break;
    // DownArrow and any other arrow type draw a downward chevron.
    default:
        a = rect.topLeft(), tip = QPointF(c.x(), rect.bottom()), b = rect.topRight();
        break;
    }
    const QPointF points[] = {a, tip, b};
    painter.drawPolyline(points, 3);
}

void magnifier(QImage &image, const QRectF &rect, const QColor &color, qreal width, const QString &sign)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    // The lens is a circle at the top-left with a diameter of 68% of the rect width. A 20-wide
    // rect gives a 13.6 lens, and its handle starts 4.8 right of and below the centre, on the rim
    // at 45 degrees.
    const qreal d = rect.width() * 0.68;
    const QRectF lens(rect.topLeft(), QSizeF(d, d));
    painter.drawEllipse(lens);
    const qreal r = d / 2;
    const QPointF rim = lens.center() + QPointF(r * M_SQRT1_2, r * M_SQRT1_2);
    painter.drawLine(rim, rect.bottomRight());
    const qreal s = r * 0.5;
    const QPointF c = lens.center();
    // Any sign other than + or - leaves the lens empty; each bar reaches a quarter of the diameter
    // either side of the centre.
    if (sign == QLatin1String("+") || sign == QLatin1String("-"))
        painter.drawLine(c - QPointF(s, 0), c + QPointF(s, 0));
    if (sign == QLatin1String("+"))
        painter.drawLine(c - QPointF(0, s), c + QPointF(0, s));
}

void arc(QImage &image, const QRectF &rect, const QColor &color, qreal width, int startDegrees, int spanDegrees,
         bool arrowHead)
{
    QPainter painter;
    begin(painter, image);
    painter.setPen(roundPen(color, width));
    // QPainter takes angles in sixteenths of a degree, counted counter-clockwise from three
    // o'clock.
    painter.drawArc(rect, startDegrees * 16, spanDegrees * 16);
    if (!arrowHead)
        return;
    // A small head at the arc's end, pointing along it.
    const qreal end = qDegreesToRadians(qreal(startDegrees + spanDegrees));
    const QPointF c = rect.center();
    const qreal rx = rect.width() / 2, ry = rect.height() / 2;
    // The y term is subtracted because screen y grows downward, matching drawArc; start 0 with
    // span 90 puts the tip at the top centre of rect.
    const QPointF tip(c.x() + rx * qCos(end), c.y() - ry * qSin(end));
    const qreal h = width * 2.2;
    const QPointF along(-qSin(end), -qCos(end)); // direction of travel for a positive span
    const QPointF across(qCos(end), -qSin(end));
    QPainterPath head;
    // The head is a triangle whose point sits h ahead of the arc's end and whose base runs 0.8h to
    // each side, with h 2.2 times the pen width.
    head.moveTo(tip + along * h);
    head.lineTo(tip + across * h * 0.8);
    head.lineTo(tip - across * h * 0.8);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(head);
}

void circle(QImage &image, const QRectF &rect, const QColor &fill, const QColor &border, qreal width)
{
    QPainter painter;
    begin(painter, image);
    // Same rule as roundedRect: a border with alpha 0 draws no outline, and width applies only to
    // a visible border.
    painter.setPen(border.alpha() ? QPen(border, width) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
}

} // namespace ArtPainter
