#pragma once

#include "PageRoi.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

// An optional-question group of the answer card: the student answers
// `chooseTopicMode` of the questions in `numList`.
class OptQuestionGroup
{
public:
    // Back to an empty group of written answers, ready to be collected.
    void reset();

    int chooseTopicGroup = 0;
    int chooseTopicMode = 0;
    QString blockIndex = QStringLiteral("0");
    QVector<int> numList;
    QVector<int> ixList;
    QString topicType;
    QList<PageRoi> regions;
    // Scores entered per question in hand mode, by item key.
    QMap<QString, double> scores;
};
