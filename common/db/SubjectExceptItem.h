#pragma once

#include <QLatin1String>
#include <QString>

// The value stored under one chosen question's key; only the keys are read.
struct SubjectExceptItem
{
    SubjectExceptItem() = default;
    SubjectExceptItem(int ix, int num, const QString &blockIndex)
        : ix(ix), num(num), blockIndex(blockIndex)
    {
    }

    int ix = 0;
    int num = 0;
    QString blockIndex{QLatin1String("")};
};
