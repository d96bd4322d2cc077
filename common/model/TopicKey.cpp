/*
 * Joins ix and blockIndex: 7 with "2" gives "7-2", and with "0" or "" it gives just "7".
 */
#include "TopicKey.h"

QString getTopicKey(int ix, const QString &blockIndex)
{
    if (blockIndex.isEmpty() || blockIndex == QLatin1String("0"))
        return QString::number(ix);
    return QStringLiteral("%1-%2").arg(ix).arg(blockIndex);
}
