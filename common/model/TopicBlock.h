#pragma once

#include "SmallTopic.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

// One block of questions inside a section of the answer card.
struct TopicBlock
{
    double rowOffset = 0;
    double colOffset = 0;
    QRectF position;
    QRectF firstOption;
    int rows = 10;
    int chooseCount = 8;
    // Index into g_questionTypeNames; -1 when the card names no type.
    int typeIndex = -1;
    QVector<int> numList;
    QVector<int> ixList;
    QStringList chooses;
    int chooseTopicMode = 0;
    int chooseTopicGroup = 0;
    // Non-empty only in blocks of an optional-question group.
    QVector<QRectF> choosePosition;
    QVector<SmallTopic> smallTopicList;
    QString blockIndex = QStringLiteral("0");
    bool hasScoreBar = false;
    QRectF scoreBarRect;
    int orientation = 0;
};
