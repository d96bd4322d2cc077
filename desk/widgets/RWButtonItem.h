#pragma once

#include <QGraphicsRectItem>
#include <QImage>
#include <QObject>
#include <QString>

// The right/wrong button beside a fill-in blank: each left press toggles
// the state, swaps the normal and hover images and reports the new state.
class RWButtonItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit RWButtonItem(QGraphicsItem *parent = nullptr);

    // The wrong mark at the button's height, its starting look.
    static QImage wrongImage();

    // State only: no image swap, no signal, no repaint.
    void setChecked(bool on);
    void setImage(const QImage &img);
    void setHoverImage(const QImage &img);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int ix = 0;
    int sectionIdx = 0;
    QString blockIndex = QStringLiteral("0");
    QImage image;
    QImage hoverImage;
    bool checked = false;

signals:
    void clicked(bool type, int ix, QString blockIndex, int sectionIdx);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
};
