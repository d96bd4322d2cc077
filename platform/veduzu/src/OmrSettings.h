#ifndef VEDUZU_OMRSETTINGS_H
#define VEDUZU_OMRSETTINGS_H

#include "RwOmr.h"

namespace veduzu {

// The RwOmrInit parameters of the calling thread. Each thread keeps its own
// copy, so the recognition thread and the GUI thread never see each other's.
class OmrSettings
{
public:
    static const RwOmrParam &current();
    static void set(const RwOmrParam *param);

    static int redMargin(const RwOmrParam &param);
};

}

#endif
