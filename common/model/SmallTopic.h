#pragma once

#include <QRectF>
#include <QString>

// One question frame of a written-answer or fill-in block.
struct SmallTopic
{
    QString ixs = QStringLiteral("0");
    int num = 0;
    int ix = 0;
    QRectF framePosition;
    QRectF numPosition;
    QRectF blankPosition;
};
