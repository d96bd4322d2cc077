#pragma once

#include <QByteArray>
#include <QString>

// The reply of "getClientVersion": what the launcher takes from its "data"
// object. A member counts only when it is a JSON string.
class VersionReply
{
public:
    // The raw success test: the body holds `code":0` somewhere, without blanks.
    static bool isSuccess(const QByteArray &body);

    // False when the body is no JSON document; nothing is taken then. A
    // document that is not an object, or without a "data" object, leaves
    // every value empty. `versionDesc` is taken only beside `versionUpdateDesc`.
    bool parse(const QByteArray &body);

    QString secretKey;
    QString versionDownUrl;
    QString versionNo;
    QString versionUpdateDesc;
    QString versionDesc;
};
