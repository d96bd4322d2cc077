#pragma once

#include <QString>

class QGraphicsItem;

// Hints shown beside an item of the review view.
namespace ItemToolTip {

// Shows text through RWToolTip just below the item, in the first view of
// its scene; only traced when no view shows the item.
void show(const QGraphicsItem *item, const QString &text);

} // namespace ItemToolTip
