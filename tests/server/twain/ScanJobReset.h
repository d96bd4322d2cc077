#pragma once

#include "CTwainHelper.h"
#include "GlobalData.h"
#include "JVScan.h"
#include "RWZadeVudiConf.h"
#include "ScanState.h"
#include "ServerGlobalData.h"
#include "auto_lock.h"

// Before each in-process scan job: the source manager unloaded, pages stored
// in `imageFolder`, an empty recognition queue, the state of a fresh first
// check of a one-sheet, one-page-type exam and the default client settings.
inline void resetScanJob(const QString &imageFolder)
{
    CTwainHelper::Release();
    JVScan::Instance()->SetInitialised(false);
    JVScan::Instance()->SetScanImagePath(imageFolder);
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.clear();
    }
    GlobalData::g_iScanState = 0;
    GlobalData::g_iFirstCheck = 1;
    GlobalData::g_iPageType = 1;
    GlobalData::g_iSheetCount = 1;
    RWZadeVudiConf::instance()->setDefaults();
}
