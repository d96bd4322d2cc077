/*
 * Runs a single request to completion on the calling thread. A local access manager sends the
 * request, and a local event loop waits for the reply's finished signal or a single-shot timer.
 * The reply's state is then copied into a Result and the reply is deleted. The GET and POST
 * wrappers only pick the verb.
 */
#include "SyncHttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

SyncHttp::Result SyncHttp::get(const QUrl &url, const Headers &headers, int timeoutMs)
{
    return run(QByteArrayLiteral("GET"), url, headers, QByteArray(), timeoutMs);
}

SyncHttp::Result SyncHttp::post(const QUrl &url, const Headers &headers, const QByteArray &body, int timeoutMs)
{
    return run(QByteArrayLiteral("POST"), url, headers, body, timeoutMs);
}

SyncHttp::Result SyncHttp::run(const QByteArray &verb, const QUrl &url, const Headers &headers,
                               const QByteArray &body, int timeoutMs)
{
    QNetworkRequest request(url);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);

    QNetworkAccessManager manager;
    // Any verb other than "GET" is sent as a POST. The reply is declared after the manager, so it
    // is destroyed first.
    const std::unique_ptr<QNetworkReply> reply(verb == "GET" ? manager.get(request)
                                                             : manager.post(request, body));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Skips the wait when the reply has already finished. A timeoutMs of 0 or less lets the timer
    // end the loop at once, reported as a time-out.
    if (!reply->isFinished())
        loop.exec();

    Result result;
    // Still unfinished means the timer ended the loop.
    result.timedOut = !reply->isFinished();
    result.error = reply->error();
    result.errorString = reply->errorString();
    // No status attribute reads as 0.
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // Deleting an unfinished reply aborts it.
    return result;
}
