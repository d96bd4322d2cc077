#pragma once

#include "OptionGrid.h"
#include "PageLayout.h"

#include <QGraphicsRectItem>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class RWButtonItem;
class RWRectItem;
class RWSectionItem;
class RWSpinBoxItem;

// One page of the answer card laid over its scanned image: a score box per
// section, the outlines of the objective blocks with their option bubbles,
// the fill-in blanks with a right/wrong button each and the frames of the
// written-answer sections. Every score set on the page comes out as
// scoreChanged.
class RWPageItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    enum { Type = UserType + 103 };

    // The item keeps its own copy of the page: the subject's layout is
    // replaced on every card change while page items live on.
    RWPageItem(const PageLayout *page, bool build, QGraphicsItem *parent = nullptr);
    ~RWPageItem() override;

    int type() const override;

    bool setPage(const PageLayout *newPage, bool build);
    bool buildItems();
    QRectF scaledRect(const QRectF &rect, float factor = 0) const;
    // Every score to 0, no signal.
    void resetScores();
    void setScoreBoxEditVisible(bool visible);
    // Every item at its built geometry times factor, however often it is
    // called; a stored factor above 1 blocks later calls.
    void setScale(float factor);

    const PageLayout *page = nullptr;
    int pageIndex = -1;
    float scale = 1.0f;
    QVector<RWRectItem *> objectItems;
    QVector<RWSectionItem *> fillBlankSections;
    QVector<RWSectionItem *> answerSections;
    QMap<int, RWSpinBoxItem *> scoreBoxes;

signals:
    void scoreChanged(int ix, QString blockIndex, double score, QString type, int sectionIdx);

private slots:
    void onScoreChanged(int ix, QString blockIndex, int sectionIdx, double score);

private:
    void buildObjectSection(int index, const SheetSection &section);
    void buildFillBlankSection(int index, const SheetSection &section, const QRectF &frame);
    void buildAnswerSection(int index, const SheetSection &section, const QRectF &frame,
                            RWSpinBoxItem *box);
    void onFillBlankClicked(RWButtonItem *button, bool right, int ix, const QString &blockIndex, int sectionIdx);

    PageLayout m_page;
    // What buildItems made, at scale 1: setScale multiplies these.
    QHash<const QGraphicsItem *, QRectF> m_builtRects;
    QHash<const RWRectItem *, OptionGrid> m_builtGrids;
    QMap<int, QPointF> m_builtBoxPositions;
};
