#include "JVFirstCheck.h"

#include "ExamChoiceStore.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "WebForm.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

void JVFirstCheck::ReadTemplate(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_template = TemplateInfo::fromJson(file.readAll());
}

void JVFirstCheck::SavePosition(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g_dovavodarLogger(3) << "[JVFirstCheck::SavePosition]:" << path << " not read: " << file.errorString();
        return;
    }
    const TemplateInfo::SavedCard saved = m_template.savedCard(file.readAll());
    file.close();
    if (!saved.ok) {
        g_dovavodarLogger(3) << "[JVFirstCheck::SavePosition]:" << path << " left as it is: " << saved.error;
        return;
    }
    if (!saved.unmatched.isEmpty())
        g_dovavodarLogger(2) << "[JVFirstCheck::SavePosition]:not in the template, left as they were: "
                             << saved.unmatched.join(QStringLiteral(", "));

    QNetworkRequest request(WebForm::url(GlobalData::baseUrl() + QStringLiteral("updatePosition"),
                                         {{QStringLiteral("examId"), GlobalData::examId()},
                                          {QStringLiteral("subjectId"), GlobalData::subjectId()}}));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("sessionKey", GlobalData::sessionKey().toLatin1());
    request.setRawHeader("sessionVal", GlobalData::sessionVal().toLatin1());
    request.setTransferTimeout(m_iUpdateTimeoutMs);
    m_pNetManager->post(request, saved.text);

    QString error;
    if (!ExamChoiceStore::writeAnswerCard(path, saved.text, &error))
        g_dovavodarLogger(3) << "[JVFirstCheck::SavePosition]:" << path << " not written: " << error;
}

void JVFirstCheck::finishedSlot(QNetworkReply *reply)
{
    reply->deleteLater();
    QString failure;
    if (reply->error() != QNetworkReply::NoError) {
        failure = QStringLiteral("HTTP %1, error %2: %3")
                      .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                      .arg(static_cast<int>(reply->error()))
                      .arg(reply->errorString());
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        const QJsonValue code = doc.object().value(QLatin1String("code"));
        if (!doc.isObject() || !code.isDouble() || code.toDouble() != 0)
            failure = QStringLiteral("the reply has no code 0");
    }
    if (failure.isEmpty())
        return;
    g_dovavodarLogger(3) << "[JVFirstCheck::finishedSlot]:updatePosition failed: " << failure;
    tell(QStringLiteral("答题卡位置上传失败，请重新校验模板"));
}
