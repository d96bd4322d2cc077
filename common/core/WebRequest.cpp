/*
 * Builds requests and reads replies for the exam service. headers lists Content-Type and the
 * session pair. make turns them into a QNetworkRequest carrying the current global session, and
 * can drop the pair for the login. read and parse sort a reply into one of four outcomes, and only
 * a numeric "code" of 0 counts as success.
 */
#include "WebRequest.h"

#include "GlobalData.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

// None gives an empty type, but headers never asks for it.
QByteArray contentType(WebRequest::Content content)
{
    switch (content) {
    case WebRequest::Content::Form:
        return QByteArrayLiteral("application/x-www-form-urlencoded");
    case WebRequest::Content::Json:
        return QByteArrayLiteral("application/json");
    case WebRequest::Content::None:
        break;
    }
    return QByteArray();
}

} // namespace

// The session pair is always added, even when empty. Characters outside Latin-1 become '?'.
SyncHttp::Headers WebRequest::headers(Content content, const QString &sessionKey, const QString &sessionVal)
{
    SyncHttp::Headers list;
    if (content != Content::None)
        list.append({"Content-Type", contentType(content)});
    list.append({"sessionKey", sessionKey.toLatin1()});
    list.append({"sessionVal", sessionVal.toLatin1()});
    return list;
}

// The session is read from GlobalData at each call. With Withheld, only Content-Type survives the
// filter.
QNetworkRequest WebRequest::make(const QUrl &url, Content content, int transferTimeoutMs, Session session)
{
    QNetworkRequest request(url);
    const SyncHttp::Headers all = headers(content, GlobalData::sessionKey(), GlobalData::sessionVal());
    for (const auto &header : all) {
        if (session == Session::Sent || header.first == "Content-Type")
            request.setRawHeader(header.first, header.second);
    }
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// A network or HTTP error keeps the body, status and error text unparsed, with the default
// NetworkError outcome. Only an error-free reply is parsed.
WebRequest::Reply WebRequest::read(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    if (reply->error() == QNetworkReply::NoError)
        return parse(body);
    Reply result;
    result.body = body;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.errorString = reply->errorString();
    return result;
}

WebRequest::Reply WebRequest::parse(const QByteArray &body)
{
    Reply result;
    result.body = body;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Unparsable text or a JSON array gives NotJson, and no object is stored.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        result.outcome = Reply::Outcome::NotJson;
        return result;
    }
    result.object = doc.object();
    const QJsonValue code = result.object.value(QLatin1String("code"));
    result.code = code.isDouble() ? code.toInt(-1) : -1;
    // For example, {"code":0} is Ok. {"code":"0"} or a missing "code" is FailureCode with code -1.
    result.outcome = code.isDouble() && code.toDouble() == 0 ? Reply::Outcome::Ok : Reply::Outcome::FailureCode;
    return result;
}
