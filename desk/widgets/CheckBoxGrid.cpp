/*
 * Builds a grid of check boxes from texts, reads their states back as a bit mask and schedules
 * them for deletion; the vector that fill returns is the handle the other two functions take, so
 * its order fixes the bit order.
 */
#include "CheckBoxGrid.h"

#include "RWCheckBox.h"

#include <QFrame>
#include <QGridLayout>

namespace CheckBoxGrid {

QVector<QAbstractButton *> fill(QFrame *frame, QGridLayout *grid, const QStringList &texts, int columns, int width)
{
    QVector<QAbstractButton *> boxes;
    // Ceiling division: 7 texts in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (texts.size() + columns - 1) / columns;
    for (int i = 0; i < texts.size(); ++i) {
        auto *box = new RWCheckBox(texts.at(i), nullptr);
        box->setFixedSize(44, 17);
        boxes.append(box);
        grid->addWidget(box, i / columns, i % columns);
    }
    grid->setAlignment(Qt::AlignLeft);
    frame->setFixedSize(width, rows * 22);
    return boxes;
}

int checkedMask(const QVector<QAbstractButton *> &boxes)
{
    int mask = 0;
    for (int i = 0; i < qMin(boxes.size(), 31); ++i) {
        if (boxes.at(i) && boxes.at(i)->isChecked())
            mask += 1 << i;
    }
    return mask;
}

void release(QVector<QAbstractButton *> &boxes)
{
    for (QAbstractButton *&box : boxes) {
        if (box) {
            box->deleteLater();
            box = nullptr;
        }
    }
    boxes.clear();
}

} // namespace CheckBoxGrid
