#pragma once

#include <QGraphicsRectItem>
#include <QRect>

// A red anchor frame the operator drags onto a positioning block of the
// sheet for a re-recognition. Shift+click selects it without moving it; an
// Alt+click notes whether it hit the frame's rim.
class CustomItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 1 };

    explicit CustomItem(const QRect &rect, QGraphicsItem *parent = nullptr);

    int type() const override;

    // Set by an Alt+click near the rim; cleared by any move.
    bool onRim = false;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};
