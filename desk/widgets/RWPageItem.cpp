/*
 * Builds the overlay items of one answer-card page from a private copy of its layout, and rescales
 * them later. setPage copies the layout and, when asked, calls buildItems. buildItems walks the
 * sections in order, making a score box for each one and handing objective, fill-in and
 * written-answer sections to their build helpers. Each helper records the rectangles, option grids
 * and box positions it built, so setScale recomputes geometry from those records rather than from
 * values it has already scaled. Scores leave the page only through scoreChanged: written-answer
 * boxes relay their valueChanged, and fill-in buttons report a right or wrong mark.
 */
#include "RWPageItem.h"

#include "ItemToolTip.h"
#include "ScoreTexts.h"
#include "RWButtonItem.h"
#include "RWRectItem.h"
#include "RWSectionItem.h"
#include "RWSpinBoxItem.h"
#include "RWSubjectInfo.h"

#include <QDebug>

#include <algorithm>

namespace {

// These are the three section types that get an answer frame and an editable score box, rather
// than an objective outline or blanks.
bool isWrittenAnswer(const QString &type)
{
    return type == QLatin1String("AnswerQuestion") || type == QLatin1String("EnglishComposition")
        || type == QLatin1String("Composition");
}

} // namespace

// With build false only the layout is copied, and the page shows no items until buildItems is
// called.
RWPageItem::RWPageItem(const PageLayout *page, bool build, QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
{
    setPage(page, build);
}

// Deleting a frame in fillBlankSections also deletes its blanks, through RWSectionItem's
// destructor. The score boxes are not deleted here; as child items they go with the
// QGraphicsRectItem base.
RWPageItem::~RWPageItem()
{
    qDeleteAll(objectItems);
    qDeleteAll(fillBlankSections);
    qDeleteAll(answerSections);
}

int RWPageItem::type() const
{
    return Type;
}

// A null page returns false and changes nothing.
bool RWPageItem::setPage(const PageLayout *newPage, bool build)
{
    if (!newPage)
        return false;
    m_page = *newPage;
    // page points into the item's own copy, so it stays valid after the caller's layout is
    // replaced.
    page = &m_page;
    pageIndex = m_page.pageIndex;
    return build ? buildItems() : true;
}

// Each section index i gets a 120x40 box stored under i. An objective box sits at the section's
// top-left and a fill-in box one box-height lower, and both are read-only. A written-answer box is
// placed or deleted by its helper. A box for any other type stays at the page origin with its
// default settings.
bool RWPageItem::buildItems()
{
    if (!page)
        return false;
    for (int i = 0; i < page->sections.size(); ++i) {
        const SheetSection &section = page->sections.at(i);
        const QRectF r = scaledRect(section.rect);
        auto *box = new RWSpinBoxItem(this);
        box->setSize(120, 40);
        box->type = section.type;
        scoreBoxes.insert(i, box);

        if (section.type == QLatin1String("Object")) {
            box->setPos(r.x(), r.y());
            box->setEditable(false);
            buildObjectSection(i, section);
        } else if (section.type == QLatin1String("FillBlank")) {
            box->setEditable(false);
            box->setPos(r.x(), r.y() + box->boundingRect().height());
            buildFillBlankSection(i, section, r);
        } else if (isWrittenAnswer(section.type)) {
            buildAnswerSection(i, section, r, box);
        }
    }

    // buildObjectSection never adds an outline with an empty ixList, so first() is defined here. A
    // stable sort keeps outlines with equal first ixs in build order.
    std::stable_sort(objectItems.begin(), objectItems.end(), [](const RWRectItem *a, const RWRectItem *b) {
        return a->ixList.first() < b->ixList.first();
    });
    // Only boxes that own a written-answer frame are connected. A written section with no blocks
    // keeps its box but has no frame, so its box is not connected.
    for (const RWSectionItem *frame : qAsConst(answerSections)) {
        if (RWSpinBoxItem *box = scoreBoxes.value(frame->sectionIndex))
            connect(box, &RWSpinBoxItem::valueChanged, this, &RWPageItem::onScoreChanged);
    }
    // The positions are recorded after every box is placed, because setScale derives each box
    // position from these values.
    for (auto it = scoreBoxes.cbegin(); it != scoreBoxes.cend(); ++it)
        m_builtBoxPositions.insert(it.key(), it.value()->pos());
    return true;
}

// Makes one outline per block that has a non-empty ixList. A grid is kept only if setChoices
// accepts it, which it refuses for an invalid grid or for fewer ixList entries than rows. Without
// a grid, setScale scales the stored rectangle instead.
void RWPageItem::buildObjectSection(int index, const SheetSection &section)
{
    for (const TopicBlock &block : section.blocks) {
        // The outlines are sorted and searched by their first ix.
        if (block.ixList.isEmpty()) {
            qWarning() << "RWPageItem: an objective block of page" << pageIndex << "section" << index
                       << "has no ixList; no outline";
            continue;
        }
        auto *outline = new RWRectItem(scaledRect(block.position), this);
        outline->sectionIndex = index;
        outline->setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
        outline->setIxList(block.ixList);
        // The grid is scaled by the scale in force at build time.
        const OptionGrid grid = OptionGrid::forBlock(*page, section, block).scaled(double(scale));
        if (outline->setChoices(grid))
            m_builtGrids.insert(outline, grid);
        outline->setMode(0);
        outline->setPenColor(QColor(18, 169, 134, 10), 1);
        // This records itemRect after setChoices, which may have moved the outline and resized it
        // to the grid.
        m_builtRects.insert(outline, outline->itemRect());
        objectItems.append(outline);
    }
}

// framePosition is relative to the section's top-left, so it is translated before scaling. For
// example, a section at (100,200), a blank at (10,5,40,20) and scale 0.5 give (55,102.5,20,10).
void RWPageItem::buildFillBlankSection(int index, const SheetSection &section, const QRectF &frameRect)
{
    auto *frame = new RWSectionItem(frameRect, this);
    frame->sectionIndex = index;
    m_builtRects.insert(frame, frameRect);
    for (const TopicBlock &block : section.blocks) {
        for (const SmallTopic &topic : block.smallTopicList) {
            const QRectF blankRect = scaledRect(topic.framePosition.translated(section.rect.topLeft()));
            auto *blank = new RWRectItem(blankRect, this);
            // Not movable: the page item has no extent to drag a blank in.
            blank->setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
            blank->sectionIndex = index;
            blank->blockIndex = topic.ixs;
            blank->setPenColor(QColor(21, 195, 154, 10), 2);
            blank->setIxList({topic.num});
            auto *button = new RWButtonItem;
            button->ix = topic.num;
            button->blockIndex = topic.ixs;
            // placeAttachedItem(3) makes the button a child of the blank and puts it just left of
            // the blank, centred vertically.
            blank->attachedItem = button;
            blank->placeAttachedItem(3);
            // The lambda captures the button, so the click handler can turn it back to wrong when
            // no full score exists.
            connect(button, &RWButtonItem::clicked, this,
                    [this, button](bool right, int ix, const QString &blockIndex, int sectionIdx) {
                        onFillBlankClicked(button, right, ix, blockIndex, sectionIdx);
                    });
            m_builtRects.insert(blank, blankRect);
            // The frame's items list deletes the blank when the frame is destroyed.
            frame->items.append(blank);
        }
    }
    fillBlankSections.append(frame);
}

// Only the first block is read, and the box type becomes AnswerQuestion whichever written type the
// section has. A section with no blocks keeps an unplaced box and gets no frame. A block without a
// score bar loses its box entirely, from the map and from memory.
void RWPageItem::buildAnswerSection(int index, const SheetSection &section, const QRectF &frameRect,
                                    RWSpinBoxItem *box)
{
    box->type = QStringLiteral("AnswerQuestion");
    if (section.blocks.isEmpty())
        return;
    const TopicBlock &block = section.blocks.first();
    if (!block.hasScoreBar) {
        scoreBoxes.remove(index);
        delete box;
        return;
    }
    QRectF bar = block.scoreBarRect;
    // For example, a frame at (100,300), a 40-high box and an empty bar raised to height 5 put the
    // box at (100,345).
    if (bar.isEmpty())
        bar.setHeight(5);
    box->setPos(frameRect.x(), frameRect.y() + box->boundingRect().height() + bar.height());
    box->setEditable(true);

    auto *frame = new RWSectionItem(frameRect, this);
    frame->sectionIndex = index;
    // The box carries the block's ix and blockIndex, so its valueChanged identifies the block.
    box->blockIndex = frame->blockIndex = block.blockIndex;
    if (!block.ixList.isEmpty())
        box->ix = frame->ix = block.ixList.first();
    m_builtRects.insert(frame, frameRect);
    answerSections.append(frame);
}

// A factor of 0, the default, means the stored scale. Position and size are both multiplied, so
// (10,20,30,40) at 0.5 becomes (5,10,15,20).
QRectF RWPageItem::scaledRect(const QRectF &rect, float factor) const
{
    const double f = double(factor == 0 ? scale : factor);
    return QRectF(rect.x() * f, rect.y() * f, rect.width() * f, rect.height() * f);
}

// This goes through setScore, so no valueChanged is emitted.
void RWPageItem::resetScores()
{
    for (RWSpinBoxItem *box : qAsConst(scoreBoxes))
        box->setScore(0.0);
}

void RWPageItem::setScoreBoxEditVisible(bool visible)
{
    for (RWSpinBoxItem *box : qAsConst(scoreBoxes))
        box->setEditVisible(visible);
}

void RWPageItem::setScale(float factor)
{
    // scale starts at 1, so the first call always proceeds. A call that stores a factor above 1
    // goes through, but every later call then returns here.
    if (scale > 1.0f)
        return;
    scale = factor;
    // An outline with a stored grid is laid out again by setChoices, which also moves and sizes
    // it. Other outlines get their built rectangle scaled.
    for (RWRectItem *outline : qAsConst(objectItems)) {
        const auto grid = m_builtGrids.constFind(outline);
        if (grid != m_builtGrids.constEnd())
            outline->setChoices(grid->scaled(double(factor)));
        else
            outline->setRect(scaledRect(m_builtRects.value(outline), factor));
    }
    for (RWSectionItem *frame : qAsConst(fillBlankSections)) {
        frame->setRect(scaledRect(m_builtRects.value(frame), factor));
        for (RWRectItem *blank : qAsConst(frame->items)) {
            blank->setRect(scaledRect(m_builtRects.value(blank), factor));
            // The blank's height has changed, so its button is centred again.
            blank->placeAttachedItem(3);
        }
    }
    for (RWSectionItem *frame : qAsConst(answerSections))
        frame->setRect(scaledRect(m_builtRects.value(frame), factor));
    // The boxes are moved but not resized, and h is the box's own unscaled height. For example, a
    // box built at (100,300) with h 40 at factor 0.5 goes to (50,110) for Object and to (50,130)
    // otherwise.
    for (auto it = scoreBoxes.cbegin(); it != scoreBoxes.cend(); ++it) {
        RWSpinBoxItem *box = it.value();
        const QPointF built = m_builtBoxPositions.value(it.key());
        const int h = int(box->rect().height());
        if (box->type == QLatin1String("Object"))
            box->setPos(built.x() * factor, built.y() * factor - h);
        else
            box->setPos(built.x() * factor, (built.y() - h) * factor);
    }
}

// This relays the box's score with the type fixed to AnswerQuestion; the signal takes score before
// type.
void RWPageItem::onScoreChanged(int ix, QString blockIndex, int sectionIdx, double score)
{
    emit scoreChanged(ix, blockIndex, score, QStringLiteral("AnswerQuestion"), sectionIdx);
}

void RWPageItem::onFillBlankClicked(RWButtonItem *button, bool right, int ix, const QString &blockIndex,
                                    int sectionIdx)
{
    // A wrong mark always scores 0.
    if (!right) {
        emit scoreChanged(ix, blockIndex, 0.0, QStringLiteral("FillBlank"), sectionIdx);
        return;
    }
    // A right mark scores the full score that scoreUtil holds for this ix and blockIndex; a
    // negative value means none is set.
    const double full = subjectInfo().scoreUtil.getScore(ix, blockIndex);
    if (full < 0) {
        // No standard answer, so no score to give: the button goes back to wrong.
        button->setChecked(false);
        button->image = RWButtonItem::wrongImage();
        button->hoverImage = button->image;
        button->update();
        ItemToolTip::show(button, ScoreTexts::noFullScore());
        return;
    }
    emit scoreChanged(ix, blockIndex, full, QStringLiteral("FillBlank"), sectionIdx);
}
