#pragma once

#include <QString>

// One subject of an exam in the exam-list reply.
struct SubjectItemInfo
{
    QString subject_name;
    QString subject_id;
    QString sheet_id;
};
