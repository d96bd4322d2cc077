/*
 * Holds the program-wide recognition worker, created on first use, and records its owner.
 */
#include "JVDealScanResult.h"

JVDealScanResult *JVDealScanResult::Instance()
{
    static JVDealScanResult *const instance = new JVDealScanResult;
    return instance;
}

void JVDealScanResult::SetOwner(Sheetserver *owner)
{
    m_owner = owner;
}
