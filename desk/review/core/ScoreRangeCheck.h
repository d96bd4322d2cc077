#pragma once

#include <QString>

// Whether an entered score may be saved for a question.
class ScoreRangeCheck
{
public:
    // Empty when `score` lies in [0, fullScore]; otherwise the operator's
    // message naming question `key`. A full score below 0 means the question
    // has no standard score: no score can be given then.
    static QString refusal(const QString &key, double fullScore, double score);
};
