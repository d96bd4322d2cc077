#pragma once

#include "RWChooseTopicRet.h"
#include "SubjectExceptItem.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

struct RwOmrResult;

// Steps the recognition of a scanned sheet and the re-recognitions share.
namespace RecognitionSteps {

using ChosenMap = QMap<QString, SubjectExceptItem>;

// The engine's output image paths of a result, followed by ",".
QString OutputImagePaths(const RwOmrResult &result);

// Whether the engine's output images can be uploaded and reviewed: each one
// an image of more than 0 bytes and, with `countPages`, at least one per
// page of the sheet (GlobalData::g_iPageNum).
bool OutputImagesUsable(const QString &ocrImagePaths, bool countPages);

// The written-answer items a marker must look at in hand mode: those the
// engine flagged, and those whose score is beyond the item's full score.
// Items of an optional-question group answered with the wrong count are
// left to that group's own exception. The caller holds the card lock.
QByteArray HandModeErrorData(const RwOmrResult &result, const QVector<RWChooseTopicRet> &countErrors,
                             const ChosenMap &chosen);

} // namespace RecognitionSteps
