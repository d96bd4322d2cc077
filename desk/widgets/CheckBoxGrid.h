#pragma once

#include <QStringList>
#include <QVector>

class QAbstractButton;
class QFrame;
class QGridLayout;

// The rows of check boxes of the review's answer boxes: bit i of an answer
// mask belongs to box i.
namespace CheckBoxGrid {

// One 44 x 17 box per text, `columns` to a row, placed in `grid`; the frame
// is fixed at `width` x (rows x 22).
QVector<QAbstractButton *> fill(QFrame *frame, QGridLayout *grid, const QStringList &texts, int columns, int width);
// The sum of 2 to the power i over the checked boxes i that an int can hold.
int checkedMask(const QVector<QAbstractButton *> &boxes);
// Schedules every box still set for deletion and empties the list.
void release(QVector<QAbstractButton *> &boxes);

} // namespace CheckBoxGrid
