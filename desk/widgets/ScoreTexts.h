#pragma once

#include <QString>

// The hints of score entry, shared by the score box and the hand-marking rows.
namespace ScoreTexts {

// An item without a standard answer has no full score to score against.
inline QString noFullScore()
{
    return QStringLiteral("未获取到该题满分，无法给分");
}

inline QString rangeWarning(double fullScore)
{
    return QStringLiteral("请输入分值区间为[0，%1]且区间最小单元为0.5分的分值").arg(QString::number(fullScore, 'g', 6));
}

} // namespace ScoreTexts
