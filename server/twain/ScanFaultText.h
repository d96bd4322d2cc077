#pragma once

#include "TwainDefs.h"

#include <QString>

// What the operator is told when a scan job stops on a failed page: the
// cause, that the scan stopped, the sheets the job stored, and where the
// scan goes on; and when the scanner would not start: the cause and what to
// do before starting again.
class ScanFaultText
{
public:
    // `condition`: why the page failed (CTwainHelper::TransferCondition);
    // `sheetsStored`: the job's whole sheets stored; `timeoutMs`: how long the
    // scanner may leave the source unanswered.
    static QString text(TW_UINT16 condition, int sheetsStored, TW_UINT32 timeoutMs);
    // `condition`: why the scanner did not start (CTwainHelper::StartCondition).
    static QString startText(TW_UINT16 condition, TW_UINT32 timeoutMs);
};
