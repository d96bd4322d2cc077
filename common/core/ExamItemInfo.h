#pragma once

#include "SubjectItemInfo.h"

#include <QString>
#include <QVector>

// One exam of the exam-list reply.
struct ExamItemInfo
{
    QString id;
    QString name;
    QString number_type = QStringLiteral("1");
    QVector<SubjectItemInfo> subjects;
    QString spare;
};
