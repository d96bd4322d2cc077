#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// One row of the console's scan-records table: a page's ScanInfo row with its
// student and, when there is one, its ScanInfoError row.
struct ScanRecordInfo
{
    QString stuSysId{QLatin1String("")};
    QString stuName{QLatin1String("")};
    QString className{QLatin1String("")};
    QString stuSchoolName{QLatin1String("")};
    QStringList ocrImagePaths;
    QStringList imagePaths;
    int errorCode = 0;
    int state = 0;
    // -1 when the page has no ScanInfoError row.
    int errorRowErrorCode = 0;
    int errorRowState = 0;
    int page = 0;
    int isAbsent = 0;
};
