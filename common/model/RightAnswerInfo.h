#pragma once

#include "ScoreRule.h"
#include "TopicKey.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The standard answer and full score of one question, as the exam service
// publishes them.
struct RightAnswerInfo
{
    int ix = 0;
    int num = 0;
    QString blockIndex = QStringLiteral("0");
    // -1: the question has no standard score.
    float score = -1.0f;
    QString type;
    // Objective questions: bit k set means option k is part of the answer.
    int val = 0;
    // A multiple-choice answer that is not the standard one and not wrong,
    // when no rules are given.
    float missScore = 0;
    // 1: every answer scores 0; 2: every answer, an empty one included,
    // earns the full score.
    int specialType = 0;
    QList<ScoreRule> scoreRules;

    QString key() const { return getTopicKey(ix, blockIndex); }

    // One element of the "data" array of a "getSheetScore" reply; missing
    // keys keep their defaults.
    static RightAnswerInfo fromJson(const QJsonObject &obj);
};
