#pragma once

#include <QGraphicsRectItem>
#include <QObject>
#include <QPen>
#include <QString>
#include <QVector>

class RWRectItem;

// One question's row of option bubbles. A click on a bubble marks or
// unmarks it and the row reports the question's new answer bit mask.
class ChoiceItems : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    ChoiceItems(double width, double height, int count, double step, QGraphicsItem *parent = nullptr);

    void setSize(int w, int h);
    void setStep(double s);
    // Options run downwards instead of to the right (cards that print them so).
    void setDownwards(bool down);
    void buildOptions(int count, double step);
    void updateRect();
    void initPens();
    // Called by bubble i after its press flipped its mark.
    void toggleOption(int i);
    // Shows an answer; entries outside the row are ignored; no signal.
    void setAnswer(const QVector<int> &chosen);
    void recomputeAnswer();
    void updatePens();
    void setAllChecked(bool on);
    void setAllPens(const QColor &colour, int width);

    int ix = 0;
    int val = 0;
    QString answerText;
    int count = 0;
    double step = 0;
    bool downwards = false;
    double optionWidth = 0;
    double optionHeight = 0;
    QVector<RWRectItem *> options;
    QPen uncheckedPen;
    QPen checkedPen;
    QPen multiCheckedPen;
    QPen emptyPen;

signals:
    void answerChanged(int ix, int val, int sectionIdx);

private:
    QPointF optionOrigin(int i) const;
    // The marked options in the order they were marked.
    QVector<int> m_markOrder;
};
