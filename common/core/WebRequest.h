#pragma once

#include "SyncHttp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// How the console asks the exam service. A request carries the session pair
// as the raw headers "sessionKey" and "sessionVal" (Latin-1) and, with a body,
// that body's content type. A reply reads into its JSON object when its
// "code" is the number 0, else into the failure that stopped it. What the
// operator is shown for a failure is the caller's to say.
class WebRequest
{
public:
    enum class Content { None, Form, Json };
    // The login is sent before there is a session to send.
    enum class Session { Sent, Withheld };

    // "Content-Type" first (when there is a body), then the session pair.
    static SyncHttp::Headers headers(Content content, const QString &sessionKey, const QString &sessionVal);
    // A request for url with the current session; a positive time-out ends
    // a stalled transfer in an error.
    static QNetworkRequest make(const QUrl &url, Content content = Content::None, int transferTimeoutMs = 0,
                                Session session = Session::Sent);

    struct Reply
    {
        enum class Outcome { Ok, NetworkError, NotJson, FailureCode };
        Outcome outcome = Outcome::NetworkError;
        // Everything that arrived.
        QByteArray body;
        // The reply's JSON object (Ok and FailureCode).
        QJsonObject object;
        // "code" when it is a whole number, else -1.
        int code = -1;
        // What the network said (0 when no HTTP reply arrived).
        int httpStatus = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;

        bool ok() const { return outcome == Outcome::Ok; }
        // A reply came: its body is there to read, whatever it holds.
        bool arrived() const { return outcome != Outcome::NetworkError; }
        bool hasObject() const { return outcome == Outcome::Ok || outcome == Outcome::FailureCode; }
    };

    // Reads the whole of a finished reply.
    static Reply read(QNetworkReply *reply);
    // A body alone: Ok, NotJson or FailureCode.
    static Reply parse(const QByteArray &body);
};
