#pragma once

#include <QString>

// One student of the chosen school ("getSchoolExamStudentList" reply).
struct ExamStuInfo
{
    QString id;
    QString system_no;
    QString exam_id;
    QString subject_id;
    QString name;
    QString room_id;
    QString classroom_name;
    QString school_id;
    qint32 stu_school_id = 0;
    QString school_name;
};
