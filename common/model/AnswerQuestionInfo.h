#pragma once

#include "TopicInfo.h"

#include <QImage>
#include <QString>

// One scored written-answer item, or one part of it when the question is
// scored in several blocks.
class AnswerQuestionInfo : public TopicInfo
{
public:
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &obj) override;

    float score = 0;
    float fullScore = 99.0f;
    QString blockIndex = QStringLiteral("0");
    bool isException = false;
    QImage image;
};
