#pragma once

#include <QString>

class QGraphicsItem;

// Hints shown beside an item of the review view.
namespace ItemToolTip {

// The text shown when an item has no standard answer, so no full score.
inline QString noFullScoreText()
{
    return QStringLiteral("未获取到该题满分，无法给分");
}

// Shows text through RWToolTip just below the item, in the first view of
// its scene; only traced when no view shows the item.
void show(const QGraphicsItem *item, const QString &text);

} // namespace ItemToolTip
