#pragma once

#include "TopicBlock.h"

#include <QList>
#include <QRectF>
#include <QString>

// One section of a page; objective sections carry the type "Object".
struct SheetSection
{
    QString type;
    QRectF rect;
    QList<TopicBlock> blocks;
};
