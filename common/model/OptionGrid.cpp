/*
 * Places the option boxes of objective blocks. forBlock or rows builds a grid, and offset maps a
 * question and option to a displacement from the first box. optionRect, size and scaled all build
 * on offset.
 */
#include "OptionGrid.h"

#include "PageLayout.h"

#include <algorithm>

OptionGrid OptionGrid::forBlock(const PageLayout &page, const SheetSection &section, const TopicBlock &block)
{
    OptionGrid grid;
    // Only answer-sheet types 2 and 4 store the first box relative to its section, so only they
    // add the section's top-left.
    const bool relative = page.answerSheetType == 2 || page.answerSheetType == 4;
    grid.firstOption = block.firstOption.translated(relative ? section.rect.topLeft() : QPointF());
    grid.questions = block.numList.size();
    grid.options = block.chooseCount;
    grid.rowOffset = block.rowOffset;
    grid.colOffset = block.colOffset;
    // As the engine reads it: a line count outside 1..questions means one
    // question a line.
    grid.lines = block.rows > 0 && block.rows <= grid.questions ? block.rows : std::max(grid.questions, 1);
    grid.verticalAlign = page.isObjectVerticalAlign;
    grid.downwards = block.orientation == 1;
    return grid;
}

OptionGrid OptionGrid::rows(const QRectF &firstOption, int questions, int options, double rowOffset,
                            double colOffset)
{
    OptionGrid grid;
    grid.firstOption = firstOption;
    grid.questions = questions;
    grid.options = options;
    grid.rowOffset = rowOffset;
    grid.colOffset = colOffset;
    grid.lines = std::max(questions, 1);
    return grid;
}

bool OptionGrid::isValid() const
{
    return questions > 0 && options > 0 && lines > 0 && rowOffset >= 0 && colOffset >= 0;
}

int OptionGrid::groups() const
{
    // Ceiling division: 10 questions on 4 lines give (10 + 3) / 4 = 3 groups. No lines gives 0.
    return lines > 0 ? (questions + lines - 1) / lines : 0;
}

QPointF OptionGrid::offset(int question, int option) const
{
    // At least 1, so the division below never divides by zero when there are no groups.
    const int g = std::max(groups(), 1);
    const int line = verticalAlign ? question % lines : question / g;
    const int group = verticalAlign ? question / lines : question % g;
    const int step = group * (options + 1) + option;
    return downwards ? QPointF(line * colOffset, step * rowOffset) : QPointF(step * colOffset, line * rowOffset);
}

QRectF OptionGrid::optionRect(int question, int option) const
{
    return firstOption.translated(offset(question, option));
}

QSizeF OptionGrid::size() const
{
    // Starts from Qt's invalid default size, which is what a grid without questions returns.
    QSizeF extent;
    for (int q = 0; q < questions; ++q) {
        const QPointF last = offset(q, options - 1) + QPointF(firstOption.width(), firstOption.height());
        extent = extent.expandedTo(QSizeF(last.x(), last.y()));
    }
    return extent;
}

OptionGrid OptionGrid::scaled(double factor) const
{
    // Counts, lines and flags are copied unchanged.
    OptionGrid grid = *this;
    grid.firstOption = QRectF(firstOption.x() * factor, firstOption.y() * factor, firstOption.width() * factor,
                              firstOption.height() * factor);
    grid.rowOffset = rowOffset * factor;
    grid.colOffset = colOffset * factor;
    return grid;
}
