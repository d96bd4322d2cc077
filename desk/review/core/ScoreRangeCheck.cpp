/*
 * Checks an entered score against its question's full score and words the refusal.
 */
#include "ScoreRangeCheck.h"

#include <QLocale>

QString ScoreRangeCheck::refusal(const QString &key, double fullScore, double score)
{
    if (fullScore < 0)
        return QStringLiteral("第%1题：未获取到该题满分，无法给分").arg(key);
    if (score < 0 || score > fullScore)
        return QStringLiteral("请确保第%1题的分数分值区间为[0，%2]")
            .arg(key, QString::number(fullScore, 'g', QLocale::FloatingPointShortest));
    return QString();
}
