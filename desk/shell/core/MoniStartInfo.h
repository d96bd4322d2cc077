#pragma once

#include <QDateTime>
#include <QString>

// What the main window notes about a scan start: the exam context the scan
// ran for, the scanner and when it started.
struct MoniStartInfo
{
    QString examId;
    QString subjectId;
    QString schoolId;
    QString scannerName;
    QDateTime startTime;
};
