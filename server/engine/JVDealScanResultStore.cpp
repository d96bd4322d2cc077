// Storing a recognised sheet of a student with one sheet.

#include "JVDealScanResult.h"

int JVDealScanResult::DealOCRResult(ScanErrorInfo &record)
{
    Q_UNUSED(record)
    return 0;
}
