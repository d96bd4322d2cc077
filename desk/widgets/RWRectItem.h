#pragma once

#include "OptionGrid.h"

#include <QColor>
#include <QGraphicsRectItem>
#include <QString>
#include <QVector>

class ChoiceItems;

// The one rectangle of the review view: an objective block's outline with
// its choice rows, a fill-in blank with its right/wrong button beside it, a
// corner anchor of the page frame (mode 0), or one option bubble of a choice
// row (mode 1). The size lives in itemWidth/itemHeight; the position is the
// item's position.
class RWRectItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 100 };

    explicit RWRectItem(const QRectF &rect, QGraphicsItem *parent = nullptr);

    // Hides the base's: the size goes to itemWidth/itemHeight, the top-left
    // to the item's position.
    void setRect(const QRectF &rect);
    QRectF itemRect() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override;

    void setIxList(const QVector<int> &list);
    void setMode(int newMode);
    void setPenColor(const QColor &colour, int width);

    // One choice row per question, the first option at firstOption from the
    // current position; false (nothing changed) for a non-positive count, a
    // negative offset or fewer ixList entries than rows.
    bool setChoices(const QRectF &firstOption, int rows, int cols, double rowOffset, double colOffset);
    // The same for a card's grid; the outline moves to grid.firstOption (in
    // its parent's coordinates) and spans every option box.
    bool setChoices(const OptionGrid &grid);
    // Shows an answer on choice row `row`; no signal.
    bool setChoiceAnswer(int row, const QVector<int> &chosen);
    // Placement 3: the attached item just left of the rectangle, centred
    // vertically. Every placement makes it a child.
    void placeAttachedItem(int placement);
    QGraphicsRectItem *optionFrame() const;

    double itemWidth = 0;
    double itemHeight = 0;
    int mode = 0;
    int pressState = 0;
    bool checked = false;
    int optionIndex = 0;
    int sectionIndex = 0;
    QString blockIndex = QStringLiteral("0");
    QVector<int> ixList;
    QVector<ChoiceItems *> rows;
    int rowCount = 0;
    int colCount = 0;
    double rowOffset = 0;
    double colOffset = 0;
    // The grid last laid, its first option at the origin.
    OptionGrid grid;
    QGraphicsItem *attachedItem = nullptr;
    QColor normalColor = QColor(59, 175, 218, 70);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool isDraggedFrame() const;
    // The rectangle a dragged frame must stay in, its top-left at 0, 0.
    QRectF dragBounds() const;

    QGraphicsRectItem *m_optionFrame = nullptr;
};
