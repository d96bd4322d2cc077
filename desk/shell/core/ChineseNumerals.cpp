/*
 * Maps small integers to Chinese numeral text through a table indexed by the number, with decimal
 * digits as the fallback.
 */
#include "ChineseNumerals.h"

#include <iterator>

namespace {
const char16_t *const kNumerals[] = {
    u"零",   u"一",   u"二",   u"三",   u"四",   u"五",   u"六",
    u"七",   u"八",   u"九",   u"十",   u"十一", u"十二", u"十三",
    u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
};
// The table holds 21 entries, so text() uses it for 0 to 20 only.
constexpr int kCount = int(std::size(kNumerals));
}

namespace ChineseNumerals {

QString text(int n)
{
    if (n < 0 || n >= kCount)
        return QString::number(n);
    return QString::fromUtf16(kNumerals[n]);
}

} // namespace ChineseNumerals
