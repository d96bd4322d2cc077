#pragma once

#include <QGraphicsScene>

// The scene of every sheet view. It tells the view whether a press or drag
// concerns an interactive item (an option or anchor rectangle, a page item,
// an embedded editor), so the view pans only over bare image area.
class RWGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit RWGraphicsScene(QObject *parent = nullptr);

    bool pressed = false;

signals:
    void itemSelected(bool selected);
    void itemMoved();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};
