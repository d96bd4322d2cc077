/*
 * Synchronous HTTP for tests. send puts the raw headers on a request, starts it on a manager that
 * lives only for this call, and runs a local event loop until the reply finishes or the time-out
 * fires, whichever comes first. control builds a loopback control URL, calls send, and turns every
 * failure into a null array.
 */
#include "TestHttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace TestHttp {

Reply send(const QByteArray &verb, const QUrl &url, const Headers &headers, const QByteArray &body, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The reply may already be finished before the loop starts, and then its finished signal has
    // already been emitted. Calling exec anyway would sit out the whole time-out.
    if (!reply->isFinished())
        loop.exec();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A time-out leaves the reply unfinished, and a connection error finishes it without an HTTP
    // status. Both cases therefore count as not answered.
    result.answered = reply->isFinished() && result.status > 0;
    result.body = reply->readAll();
    return result;
}

QByteArray control(int port, const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body,
                   int timeoutMs)
{
    const Reply reply = send(verb, QUrl(QStringLiteral("http://127.0.0.1:%1/__control/%2").arg(port).arg(pathAndQuery)),
                             {{"Content-Type", "text/plain"}}, body, timeoutMs);
    if (!reply.answered || reply.status != 200)
        return QByteArray();
    // A null body becomes an empty, non-null array, so callers can use isNull alone to tell
    // failure from success.
    return reply.body.isNull() ? QByteArray("") : reply.body;
}

} // namespace TestHttp
