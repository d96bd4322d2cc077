#pragma once

#include "RWStudentInfo.h"

#include <QMetaType>
#include <QString>

// One entry of the console's student list in hand and sheet mode review.
struct StudentItemInfo
{
    QString stuName;
    // The admission number; key of the student list.
    QString stuSysId;
    QString examId;
    QString subjectId;
    QString schoolId;
    double score = 0;
    QString ocrImagePath;
    RWStudentInfo stuInfo;
};

Q_DECLARE_METATYPE(StudentItemInfo)
