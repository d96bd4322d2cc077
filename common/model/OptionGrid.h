#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

struct PageLayout;
struct SheetSection;
struct TopicBlock;

// The option boxes of one objective block where the card prints them and the
// recognition engine reads them: question n (from 0) of a block with `lines`
// lines lies on line n / G of column group n mod G, G = ceil(questions /
// lines), or on line n mod `lines` of group n / `lines` when the card numbers
// down the lines first. Option c of a question lies c steps to the right of
// its first option (`colOffset` each), or c steps down (`rowOffset` each)
// when the options run downwards; column groups are one empty option apart.
struct OptionGrid
{
    QRectF firstOption;  // question 0, option 0
    int questions = 0;
    int options = 0;
    double rowOffset = 0;
    double colOffset = 0;
    int lines = 1;
    bool verticalAlign = false;
    bool downwards = false;

    // The block's grid on its page. `firstOption` is absolute, except on
    // cards of answer-sheet type 2 or 4, where it is relative to the section.
    static OptionGrid forBlock(const PageLayout &page, const SheetSection &section, const TopicBlock &block);
    // One line per question, options to the right: the simplest grid.
    static OptionGrid rows(const QRectF &firstOption, int questions, int options, double rowOffset,
                           double colOffset);

    bool isValid() const;
    int groups() const;
    // Where option `option` of question `question` lies, from the first option.
    QPointF offset(int question, int option) const;
    QRectF optionRect(int question, int option) const;
    // The extent of all boxes, from the first option's top-left.
    QSizeF size() const;
    // Every length times factor.
    OptionGrid scaled(double factor) const;
};
