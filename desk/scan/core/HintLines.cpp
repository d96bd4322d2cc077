/*
 * Packs the parts greedily into lines, measuring each candidate line with the given metrics, and
 * joins the lines with line feeds.
 */
#include "HintLines.h"

QString HintLines::join(const QStringList &parts, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString &part : parts) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + part) > width) {
            lines << line;
            line.clear();
        }
        line += part;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}
