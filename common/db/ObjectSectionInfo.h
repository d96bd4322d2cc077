#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// One objective question of the current answer card, as the console keeps it
// for the objective review.
struct ObjectSectionInfo
{
    // One option the student marked; warnType 1 or 2 when the objective
    // exception data flags it.
    struct Option
    {
        QString label{QLatin1String("")};
        int warnType = 0;
        int idx = 0;
    };

    int num = 0;
    // "SingleChoice", "MultiChoice", "Judge" or "Object".
    QString type{QLatin1String("")};
    QStringList chooses;
    QList<Option> options;
};
