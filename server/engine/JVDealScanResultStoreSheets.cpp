// Storing a recognised page of a student with several sheets.

#include "JVDealScanResult.h"

int JVDealScanResult::DealSheetsOCRResult(ScanErrorInfo &record)
{
    Q_UNUSED(record)
    return 0;
}
