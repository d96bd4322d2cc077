#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

// A hint made of parts (captions and the names they introduce), laid out in
// lines that break only between parts: a word-wrapping label would break
// Chinese text anywhere, inside a school's name too.
class HintLines
{
public:
    // Each line takes the next parts while they fit into `width` as
    // `metrics` measures them; a part wider than a line stands alone.
    static QString join(const QStringList &parts, const QFontMetrics &metrics, int width);
};
