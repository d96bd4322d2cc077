#include "SourceManager.h"
#include "TwainDefs.h"

// Exported unmangled with default visibility so that callers find it by name; each call is
// forwarded unchanged to the SourceManager instance.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest,
                                                                      TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                                                      TW_MEMREF pData)
{
    return SourceManager::instance().entry(pOrigin, pDest, DG, DAT, MSG, pData);
}
