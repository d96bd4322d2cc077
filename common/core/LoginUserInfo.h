#pragma once

#include <QString>

// The logged-in operator; the server keeps the scan's UserId in account.
struct LoginUserInfo
{
    QString account;
    QString password;
    QString schoolId;
    QString schoolName;
    QString userName;
    QString schoolAddr;
    QString uid;
};
