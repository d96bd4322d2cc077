/*
 * Builds the OMR engine's parameter record from one snapshot of the configuration plus the global
 * red-reading flag and passes it to the engine's init. It also turns a result's fixed-size student
 * id field into a string, with a placeholder for unread or unusable sheets.
 */
#include "RecognitionEngine.h"

#include "GlobalData.h"
#include "RWZadeVudiConf.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"

#include <cstring>

RwOmrParam RecognitionParam()
{
    // One snapshot, so a configuration arriving meanwhile is not half applied.
    const RWZadeVudiConf::Values conf = GlobalData::g_pZadeVudiConf->values();
    RwOmrParam param;
    param.compressImageRatio = conf.CompreImageRatio;
    param.bitDepth = conf.BitDepth;
    param.outScore = conf.OutScore;
    param.redPixelType = conf.RedPixelType;
    param.reserved20 = false;
    param.isWriteRecImg = conf.IsWriteRecImg;
    param.isDisRecMark = conf.IsDisRecMark;
    param.isBarCodeEnhance = conf.isBarCodeEnhance;
    for (int i = 0; i < 6; ++i)
        param.thresholds[i] = conf.Thresholds[size_t(i)];
    param.isReadRed = GlobalData::g_bReadRed;
    return param;
}

int InitRecognitionEngine()
{
    const RwOmrParam param = RecognitionParam();
    return RwOmrInit(0, 0, &param);
}

QString ResultStudentId(const RwOmrResult &result, int errorCode)
{
    // The engine may fill the whole field without a terminator.
    const size_t length = strnlen(result.studentId, sizeof result.studentId);
    const QString id = QString::fromLocal8Bit(result.studentId, int(length));
    // An empty read and error code 1 give the same eight-X id, so the returned text cannot tell
    // the two cases apart.
    if (id.isEmpty() || errorCode == 1)
        return QStringLiteral("XXXXXXXX");
    return id;
}
