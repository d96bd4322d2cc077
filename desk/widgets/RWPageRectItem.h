#pragma once

#include <QGraphicsRectItem>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVector>

class RWRectItem;

// The frame of a page with four draggable corner anchors, in the order
// top-left, top-right, bottom-right, bottom-left (corner k = 0..3); the
// exception review reads their positions for a re-recognition.
class RWPageRectItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit RWPageRectItem(QGraphicsItem *parent = nullptr);

    // Places the anchors centred on `anchorPlaces` (corner order, the places
    // of the card's anchors on the page), else 80 in from the top-left and
    // 160 from the right and bottom edges; the same rectangle again moves
    // nothing.
    void setPageRect(const QRectF &rect, const QVector<QPointF> &anchorPlaces);

    QVector<RWRectItem *> anchors;
    QRectF pageRect;
};
