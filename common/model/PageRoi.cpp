#include "PageRoi.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Truncates toward zero; values beyond int (a broken template) saturate
// instead of overflowing.
int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

} // namespace

QRect PageRoi::scaledRect(double zoom) const
{
    return QRect(truncated(rect.x() * zoom), truncated(rect.y() * zoom),
                 truncated(rect.width() * zoom), truncated(rect.height() * zoom));
}
