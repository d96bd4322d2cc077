#pragma once

#include <QColor>
#include <QPen>

// The pen of every review item: solid, square cap, bevel join.
inline QPen itemPen(const QColor &colour, qreal width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}
