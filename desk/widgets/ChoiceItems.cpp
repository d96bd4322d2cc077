/*
 * Lays out one question's option bubbles as child RWRectItems spaced step apart along one axis and
 * keeps the row's rectangle covering them. It turns the bubbles' checked flags into an answer: val
 * as a bit mask, answerText as marked indices, and a pen per bubble. toggleOption serves clicks
 * and emits answerChanged, while setAnswer loads an answer without a signal. m_markOrder links
 * them, since answerText and the multi-mark pen both follow it.
 */
#include "ChoiceItems.h"

#include "ItemPen.h"
#include "RWRectItem.h"

namespace {
// Bit i of an answer mask; an int holds options 0 to 30.
int bit(int i)
{
    // Negative indices and those past 30 give 0, so they leave val unchanged instead of shifting
    // into the sign bit or beyond the int.
    return i >= 0 && i < 31 ? 1 << i : 0;
}
} // namespace

ChoiceItems::ChoiceItems(double width, double height, int count, double step, QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
{
    setSize(int(width), int(height));
    buildOptions(count, step);
    initPens();
}

QPointF ChoiceItems::optionOrigin(int i) const
{
    // Option i sits i steps from the row's origin: with step 30, option 2 starts at (60, 0), or at
    // (0, 60) when downwards.
    return downwards ? QPointF(0, i * step) : QPointF(i * step, 0);
}

void ChoiceItems::setSize(int w, int h)
{
    optionWidth = w;
    optionHeight = h;
    for (int i = 0; i < options.size(); ++i)
        options.at(i)->setRect(QRectF(optionOrigin(i), QSizeF(w, h)));
    updateRect();
}

void ChoiceItems::setStep(double s)
{
    step = s;
    for (int i = 0; i < options.size(); ++i) {
        RWRectItem *option = options.at(i);
        option->setRect(QRectF(optionOrigin(i), QSizeF(option->itemWidth, option->itemHeight)));
    }
    updateRect();
}

void ChoiceItems::setDownwards(bool down)
{
    if (downwards == down)
        return;
    downwards = down;
    setStep(step);
}

void ChoiceItems::buildOptions(int newCount, double newStep)
{
    count = newCount;
    setStep(newStep);
    for (int i = 0; i < count; ++i) {
        auto *option = new RWRectItem(QRectF(optionOrigin(i), QSizeF(optionWidth, optionHeight)), this);
        option->optionIndex = i;
        option->setMode(1);
        options.append(option);
    }
    updateRect();
}

void ChoiceItems::updateRect()
{
    // The span from the first bubble's origin to the last's: 4 bubbles with step 30 give 90, so
    // the row is 90 + optionWidth long.
    const double along = count * step - step;
    const QSizeF size = downwards ? QSizeF(optionWidth, int(along + optionHeight))
                                  : QSizeF(int(along + optionWidth), optionHeight);
    setRect(QRectF(QPointF(x(), y()), size));
}

void ChoiceItems::initPens()
{
    uncheckedPen = itemPen(QColor(245, 161, 0, 10), 1);
    checkedPen = itemPen(QColor(26, 158, 255, 255), 2);
    multiCheckedPen = checkedPen;
    emptyPen = itemPen(QColor(59, 175, 218, 10), 1);
    setPen(itemPen(QColor(103, 172, 118, 10), 1));
    val = 0;
    answerText.clear();
    m_markOrder.clear();
}

void ChoiceItems::toggleOption(int i)
{
    if (i < 0 || i >= options.size())
        return;
    // Removing i first keeps each index in the order at most once, whichever way the flip went.
    m_markOrder.removeAll(i);
    if (options.at(i)->checked) {
        val += bit(i);
        m_markOrder.append(i);
    } else {
        val -= bit(i);
    }
    // Rebuilt from the marks, so unmarking 1 leaves a mark of 10 whole.
    answerText.clear();
    for (int marked : qAsConst(m_markOrder))
        answerText += QString::number(marked);
    updatePens();
    // The section comes from the parent outline when it is an RWRectItem, else 0.
    const auto *outline = dynamic_cast<const RWRectItem *>(parentItem());
    emit answerChanged(ix, val, outline ? outline->sectionIndex : 0);
}

void ChoiceItems::setAnswer(const QVector<int> &chosen)
{
    setAllChecked(false);
    if (chosen.isEmpty()) {
        val = 0;
        answerText.clear();
        m_markOrder.clear();
        // An empty answer paints every bubble in the empty colour at width 2, where updatePens
        // uses width 1.
        setAllPens(emptyPen.color(), 2);
        return;
    }
    for (int v : chosen) {
        if (v >= 0 && v < options.size())
            options.at(v)->checked = true;
    }
    // A loaded answer has no marking order, so the order becomes ascending index.
    recomputeAnswer();
    updatePens();
}

void ChoiceItems::recomputeAnswer()
{
    val = 0;
    answerText.clear();
    m_markOrder.clear();
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i)->checked) {
            val += bit(i);
            answerText += QString::number(i);
            m_markOrder.append(i);
        }
    }
}

void ChoiceItems::updatePens()
{
    if (val == 0) {
        setAllPens(emptyPen.color(), 1);
        return;
    }
    // More than one mark selects multiCheckedPen, which initPens makes equal to checkedPen.
    const QPen &marked = m_markOrder.size() > 1 ? multiCheckedPen : checkedPen;
    for (RWRectItem *option : qAsConst(options))
        option->setPen(option->checked ? marked : uncheckedPen);
}

void ChoiceItems::setAllChecked(bool on)
{
    for (RWRectItem *option : qAsConst(options))
        option->checked = on;
}

void ChoiceItems::setAllPens(const QColor &colour, int width)
{
    for (RWRectItem *option : qAsConst(options))
        option->setPen(itemPen(colour, width));
}
