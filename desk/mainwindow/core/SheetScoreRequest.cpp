#include "SheetScoreRequest.h"

#include "GlobalData.h"
#include "RWScoreUtil.h"

#include <QUrl>

namespace {
int g_transferTimeoutMs = RWScoreUtil::kRequestTimeoutMs;
}

QNetworkRequest SheetScoreRequest::build()
{
    // Each value is encoded in full: left as it is, a "+" reads as a blank
    // to the service.
    const GlobalData::ExamContext context = GlobalData::examContext();
    const QByteArray url = QUrl(GlobalData::getSheetScore()).toEncoded() + "?exam_id="
                           + QUrl::toPercentEncoding(context.examId)
                           + "&subject_id=" + QUrl::toPercentEncoding(context.subjectId);
    QNetworkRequest request(QUrl::fromEncoded(url, QUrl::StrictMode));
    request.setRawHeader("sessionKey", GlobalData::sessionKey().toLatin1());
    request.setRawHeader("sessionVal", GlobalData::sessionVal().toLatin1());
    request.setTransferTimeout(g_transferTimeoutMs);
    return request;
}

void SheetScoreRequest::setTransferTimeout(int ms)
{
    g_transferTimeoutMs = ms;
}
