/*
 * Draws a score box as a pixmap with a fixed label in its left quarter and the score in its right.
 * On an editable box, a first left press creates a QDoubleSpinBox in a scene proxy, with its range
 * taken from the subject's full score for this ix and blockIndex; later presses reuse that editor.
 * onSpinValueChanged accepts only whole or half points between minScore and maxScore, emits
 * valueChanged and then stores the value. Any other value sets a warning tip, which paint shows
 * while the box is hovered.
 */
#include "RWSpinBoxItem.h"

#include "ItemPen.h"
#include "ItemToolTip.h"
#include "ScoreTexts.h"
#include "RWSubjectInfo.h"

#include <QCursor>
#include <QDoubleSpinBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {
QFont yaHei(int pointSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(pointSize);
    return font;
}
} // namespace

RWSpinBoxItem::RWSpinBoxItem(QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
    , background(QStringLiteral(":/Resources/img/score_box.png"))
{
    setPen(itemPen(QColor(255, 0, 0, 255), 2.0));
    setBrush(QBrush(QColor(255, 255, 255, 255)));
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlags(ItemIsSelectable | ItemIsFocusable);

    scoreTextItem = new QGraphicsTextItem(this);
    scoreTextItem->setDefaultTextColor(QColor(255, 0, 0, 255));
    scoreTextItem->setFont(yaHei(20));
    labelItem = new QGraphicsTextItem(this);
    labelItem->setDefaultTextColor(QColor(255, 255, 255, 255));
    labelItem->setFont(yaHei(18));
    labelItem->setPlainText(QStringLiteral("得分"));
}

void RWSpinBoxItem::setSize(int w, int h)
{
    boxWidth = w;
    boxHeight = h;
    prepareGeometryChange();
    setRect(0, 0, w, h);
    layoutTexts();
}

void RWSpinBoxItem::setEditable(bool on)
{
    editable = on;
}

void RWSpinBoxItem::setEditVisible(bool visible)
{
    if (proxy)
        proxy->setVisible(visible);
}

void RWSpinBoxItem::setScore(double value)
{
    // A negative score is stored as 0. A fractional score shows one decimal and a whole one shows
    // none, so 7.5 shows "7.5" and 8.0 shows "8".
    score = value < 0 ? 0.0 : value;
    const double whole = std::trunc(score);
    const QString text = score - whole > 0 ? QString::number(score, 'f', 1) : QString::number(qint64(whole));
    scoreTextItem->setPlainText(QString());
    scoreTextItem->update();
    scoreTextItem->setPlainText(text);
    scoreTextItem->adjustSize();
    layoutTexts();
    update();
}

void RWSpinBoxItem::addScore(double delta)
{
    // This clamps at 0 before calling setScore, which emits nothing.
    setScore(std::max(score + delta, 0.0));
}

QRectF RWSpinBoxItem::boundingRect() const
{
    return QRectF(0, 0, boxWidth, boxHeight);
}

QPainterPath RWSpinBoxItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void RWSpinBoxItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The tooltip is driven from paint while a selectable, editable box is hovered. With no
    // warning, any visible tip is hidden; a warning is shown only while the editor is visible.
    if (isUnderMouse() && (flags() & ItemIsSelectable) && editable) {
        if (tipText.isEmpty()) {
            if (QToolTip::isVisible())
                QToolTip::hideText();
        } else if (!QToolTip::isVisible() && spinBox && proxy && proxy->isVisible()) {
            QToolTip::showText(QCursor::pos(), tipText);
        }
    }
    painter->setPen(pen());
    painter->drawPixmap(QRect(0, 0, int(boxWidth), int(boxHeight)), background);
    // The texts are centred again on every paint.
    layoutTexts();
}

void RWSpinBoxItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A non-editable box keeps the base behaviour, and any button other than left is ignored.
    if (!editable) {
        QGraphicsRectItem::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The editor is made once, and only inside a scene, because addWidget needs one. With no full
    // score, nothing opens and clicked is not emitted.
    if ((!spinBox || !proxy) && scene()) {
        const double full = subjectInfo().scoreUtil.getScore(ix, blockIndex);
        // Without a standard answer there is no range to score in.
        if (full < 0) {
            ItemToolTip::show(this, ScoreTexts::noFullScore());
            return;
        }
        createEditor(full);
    }
    // Without a scene no editor exists, so showEditor does nothing, but clicked is still emitted.
    showEditor();
    emit clicked(true);
}

void RWSpinBoxItem::createEditor(double fullScore)
{
    spinBox = new QDoubleSpinBox;
    spinBox->setSingleStep(0.5);
    spinBox->setDecimals(1);
    // Checked when the operator has finished typing (Enter, focus loss, a
    // step), never on the way: "11" must not commit 1 first.
    spinBox->setKeyboardTracking(false);
    proxy = scene()->addWidget(spinBox);
    // The proxy takes this item as its QObject parent.
    proxy->setParent(this);
    spinBox->setFont(yaHei(20));
    spinBox->setObjectName(QStringLiteral("spinBox"));
    maxScore = fullScore;
    // The range reaches one point past each limit, so a value just outside still arrives at
    // onSpinValueChanged and can be warned about. For example, a full score of 10 gives -1 to 11.
    spinBox->setRange(minScore - 1, maxScore + 1);
    connect(spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &RWSpinBoxItem::onSpinValueChanged);
}

void RWSpinBoxItem::showEditor()
{
    if (!proxy)
        return;
    // The editor opens on the stored score, above the page items at z 2.
    spinBox->setValue(score);
    spinBox->move(int(pos().x()), int(pos().y()));
    spinBox->setFixedSize(int(boxWidth), int(boxHeight));
    spinBox->setFocus();
    proxy->setZValue(2.0);
    proxy->show();
}

void RWSpinBoxItem::onSpinValueChanged(double value)
{
    // The fraction is taken in float. For example, 7.3 gives about 0.3, so the editor is set to
    // 7.0, which arrives again here and is committed as 7. A value of 7.5 passes.
    const float frac = float(value) - float(std::trunc(value));
    if ((frac > 0 && frac < 0.5f) || frac > 0.5f) {
        // Off the half-point grid: the whole part is checked (and committed) instead.
        spinBox->setValue(value - double(frac));
        spinBox->selectAll();
        warn();
        return;
    }
    // For example, with a maximum of 10, a value of 11 warns and puts back the stored score; the
    // blocker keeps that reset from arriving here again.
    if (value > maxScore || value < minScore) {
        // Nothing is committed; the editor shows what is stored.
        warn();
        const QSignalBlocker blocker(spinBox);
        spinBox->setValue(score);
        return;
    }
    tipText.clear();
    // Re-entering the stored score commits nothing.
    if (value == score)
        return;
    // The signal comes before setScore, so a receiver still finds the old value in score.
    emit valueChanged(ix, blockIndex, sectionIdx, value);
    setScore(value);
}

void RWSpinBoxItem::warn()
{
    tipText = ScoreTexts::rangeWarning(maxScore);
    // The timer's context is this item, so the clear is dropped if the item is deleted first.
    QTimer::singleShot(2000, this, [this] { tipText.clear(); });
}

void RWSpinBoxItem::layoutTexts()
{
    // The sizes come from the texts' scene bounding rects. For a 120-wide box, the score is
    // centred at x 90 and the label at x 30, both centred vertically.
    const float quarter = float(boxWidth) / 4;
    const QRectF scoreRect = scoreTextItem->sceneBoundingRect();
    const QRectF labelRect = labelItem->sceneBoundingRect();
    scoreTextItem->setPos(int(3 * quarter - scoreRect.width() / 2), int((boxHeight - scoreRect.height()) / 2));
    labelItem->setPos(int(quarter - labelRect.width() / 2), int((boxHeight - labelRect.height()) / 2));
}
