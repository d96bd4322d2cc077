#pragma once

#include <QGraphicsRectItem>
#include <QObject>
#include <QPixmap>
#include <QString>

class QDoubleSpinBox;
class QGraphicsProxyWidget;
class QGraphicsTextItem;

// The score of one question block beside the block. When editable, a left
// press opens a spin box over it; a valid new score the operator has
// finished typing is announced by valueChanged.
class RWSpinBoxItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit RWSpinBoxItem(QGraphicsItem *parent = nullptr);

    void setSize(int w, int h);
    void setEditable(bool on);
    void setEditVisible(bool visible);
    // Stores and shows a score (a negative one as 0); no signal.
    void setScore(double value);
    // Never below 0; no signal.
    void addScore(double delta);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QString type;
    QString blockIndex = QStringLiteral("0");
    int sectionIdx = 0;
    int ix = 0;
    QGraphicsTextItem *scoreTextItem = nullptr;
    QGraphicsTextItem *labelItem = nullptr;
    double score = 0;
    QDoubleSpinBox *spinBox = nullptr;
    QGraphicsProxyWidget *proxy = nullptr;
    QString tipText;
    bool editable = true;
    double maxScore = 1000;
    double minScore = 0;
    double boxWidth = 0;
    double boxHeight = 0;
    QPixmap background;

signals:
    void clicked(bool);
    void valueChanged(int ix, QString blockIndex, int sectionIdx, double val);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private slots:
    void onSpinValueChanged(double value);

private:
    void createEditor(double fullScore);
    void showEditor();
    void layoutTexts();
    // Sets the range warning, cleared again 2000 ms later.
    void warn();
};
