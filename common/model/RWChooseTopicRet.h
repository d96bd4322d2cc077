#pragma once

#include "OptQuestionGroup.h"

#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVector>

// One optional-question group on one student's sheet: which of the group's
// questions the student marked as answered, and the image of its regions.
class RWChooseTopicRet : public OptQuestionGroup
{
public:
    RWChooseTopicRet() = default;
    explicit RWChooseTopicRet(const OptQuestionGroup &group);
    RWChooseTopicRet(const RWChooseTopicRet &) = default;
    RWChooseTopicRet &operator=(const RWChooseTopicRet &) = default;
    virtual ~RWChooseTopicRet() = default;

    // Takes the group's questions, type and regions; the marks stay.
    void setGroup(const OptQuestionGroup &group);

    // The element of the "chooseTopicRet" array of the AnswerInfo text.
    QJsonObject toJson() const;
    static RWChooseTopicRet fromJson(const QJsonObject &obj);
    // The element of a ChooseTopicExcept list.
    QJsonObject toExceptJson() const;

    // True when the number of marked questions is not the number to answer.
    bool isChooseCountError() const;
    bool isEmpty() const;
    // The marked questions, taken as consecutive numbers and indexes from
    // the group's first question.
    void getChosenTopics(QVector<int> &numbers, QVector<int> &indexes) const;
    // Crops the group's regions out of the page images ("," separated, in
    // page order; `zoom` maps card coordinates to pixels) and stacks them.
    void genImage(const QString &paths, double zoom);

    QVector<int> omrScoreList;
    QPixmap image;
    QString resultTopicType;
    // Bit k set: the question at position k of `numList` is answered.
    int val = 0;
    // Kept by the review's choice boxes only.
    int chosenCount = 0;
    QList<int> chosenList;
};
