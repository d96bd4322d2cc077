/*
 * Loads the answer-card template and sends the moved area positions back. ReadTemplate parses the
 * card file into m_template, which the view and edit code draw and change in place. SavePosition
 * rereads the file, lets the template merge its current positions into it, posts the result to
 * updatePosition and writes it back to the same path. finishedSlot reads a network reply and tells
 * the operator when the update failed.
 */
#include "JVFirstCheck.h"

#include "ExamChoiceStore.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "WebForm.h"
#include "WebRequest.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

void JVFirstCheck::ReadTemplate(QString path)
{
    QFile file(path);
    // A file that cannot be opened leaves the previous template untouched, and nothing is logged.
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
    // savedCard works from the file's own text; entries with no match in the template are kept as
    // they were and listed in unmatched.
    const TemplateInfo::SavedCard saved = m_template.savedCard(file.readAll());
    file.close();
    if (!saved.ok) {
        g_dovavodarLogger(3) << "[JVFirstCheck::SavePosition]:" << path << " left as it is: " << saved.error;
        return;
    }
    if (!saved.unmatched.isEmpty())
        g_dovavodarLogger(2) << "[JVFirstCheck::SavePosition]:not in the template, left as they were: "
                             << saved.unmatched.join(QStringLiteral(", "));

    const QUrl url = WebForm::url(GlobalData::baseUrl() + QStringLiteral("updatePosition"),
                                  {{QStringLiteral("examId"), GlobalData::examId()},
                                   {QStringLiteral("subjectId"), GlobalData::subjectId()}});
    // The post is asynchronous and the file is written below without waiting, so a failed upload
    // still leaves the local card updated. The request carries m_iUpdateTimeoutMs as its timeout.
    m_pNetManager->post(WebRequest::make(url, WebRequest::Content::Json, m_iUpdateTimeoutMs), saved.text);

    QString error;
    if (!ExamChoiceStore::writeAnswerCard(path, saved.text, &error))
        g_dovavodarLogger(3) << "[JVFirstCheck::SavePosition]:" << path << " not written: " << error;
}

void JVFirstCheck::finishedSlot(QNetworkReply *reply)
{
    // deleteLater comes first so the reply is released on every return path.
    reply->deleteLater();
    const WebRequest::Reply answer = WebRequest::read(reply);
    if (answer.ok())
        return;
    // A reply that arrived without code 0 and a transport failure are logged differently; both
    // lead to the same message asking for the template to be checked again.
    const QString failure = answer.arrived() ? QStringLiteral("the reply has no code 0")
                                             : QStringLiteral("HTTP %1, error %2: %3")
                                                   .arg(answer.httpStatus)
                                                   .arg(static_cast<int>(answer.error))
                                                   .arg(answer.errorString);
    g_dovavodarLogger(3) << "[JVFirstCheck::finishedSlot]:updatePosition failed: " << failure;
    tell(QStringLiteral("答题卡位置上传失败，请重新校验模板"));
}
