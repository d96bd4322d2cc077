#pragma once

#include "MoniStartInfo.h"

// A scan start together with how the scan stands.
struct MoniStartScanInfo : MoniStartInfo
{
    int scanStatus = 0;
};
