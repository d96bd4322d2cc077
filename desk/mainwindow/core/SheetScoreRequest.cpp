/*
 * Builds the standard-answer request from the exam context on each call, using a time-out held in
 * one file-scope value.
 */
#include "SheetScoreRequest.h"

#include "GlobalData.h"
#include "RWScoreUtil.h"
#include "WebForm.h"
#include "WebRequest.h"

namespace {
// Shared by every build; a change affects only requests built after it.
int g_transferTimeoutMs = RWScoreUtil::kRequestTimeoutMs;
}

QNetworkRequest SheetScoreRequest::build()
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return WebRequest::make(WebForm::url(GlobalData::getSheetScore(), {{QStringLiteral("exam_id"), context.examId},
                                                                     {QStringLiteral("subject_id"), context.subjectId}}),
                            WebRequest::Content::None, g_transferTimeoutMs);
}

void SheetScoreRequest::setTransferTimeout(int ms)
{
    g_transferTimeoutMs = ms;
}
