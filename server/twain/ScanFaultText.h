#pragma once

#include "TwainDefs.h"

#include <QString>

// What the operator is told when a scan job stops on a failed page: the
// cause, that the scan stopped, the sheets the job stored, and where the
// scan goes on.
class ScanFaultText
{
public:
    // `condition`: why the page failed (CTwainHelper::TransferCondition);
    // `sheetsStored`: the job's whole sheets stored; `timeoutMs`: how long the
    // scanner may leave the source unanswered.
    static QString text(TW_UINT16 condition, int sheetsStored, TW_UINT32 timeoutMs);
};
