#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// Plain HTTP exchanges of tests with the stand-ins, waiting in a local event loop.
namespace TestHttp {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Reply
{
    // False when no HTTP reply came within the time-out.
    bool answered = false;
    int status = 0;
    QByteArray body;
};

Reply send(const QByteArray &verb, const QUrl &url, const Headers &headers = {}, const QByteArray &body = {},
           int timeoutMs = 5000);

// A control request "http://127.0.0.1:<port>/__control/<pathAndQuery>": the
// reply body (empty, not null, when it had none), or a null array when the
// request failed.
QByteArray control(int port, const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body = {},
                   int timeoutMs = 5000);

} // namespace TestHttp
