#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// One entry of the server's pending-batch list: a request body, or the end
// mark "single" or "cpmpulate" that closes an upload run.
struct StuInfoBatch
{
    QString body{QLatin1String("")};
    QStringList sysIds;
};
