#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

// One HTTP exchange that blocks the calling thread until the reply, an error
// or the time-out. Usable from any thread: each call runs its own event loop
// with its own network access manager.
class SyncHttp
{
public:
    // Raw request headers, sent in this order ("Content-Type" included).
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Result
    {
        // The reply body; after a time-out, what had arrived by then.
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
        // 0 when no HTTP reply arrived.
        int httpStatus = 0;
        bool timedOut = false;

        // A complete reply with a success status.
        bool ok() const { return !timedOut && error == QNetworkReply::NoError; }
    };

    static Result get(const QUrl &url, const Headers &headers, int timeoutMs);
    // A form-encoded or JSON post is `body` with its "Content-Type" header.
    static Result post(const QUrl &url, const Headers &headers, const QByteArray &body, int timeoutMs);

private:
    static Result run(const QByteArray &verb, const QUrl &url, const Headers &headers, const QByteArray &body,
                      int timeoutMs);
};
