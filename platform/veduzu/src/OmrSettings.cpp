/*
 * Holds each thread's own parameter copy, default-built when set gets null; redMargin maps
 * redPixelType 0 to 3 onto 80, 60, 40, 20.
 */
#include "OmrSettings.h"

#include <algorithm>

namespace veduzu {

namespace {
thread_local RwOmrParam t_param;
}

const RwOmrParam &OmrSettings::current()
{
    return t_param;
}

void OmrSettings::set(const RwOmrParam *param)
{
    t_param = param ? *param : RwOmrParam();
}

int OmrSettings::redMargin(const RwOmrParam &param)
{
    return 80 - 20 * std::clamp(param.redPixelType, 0, 3);
}

}
