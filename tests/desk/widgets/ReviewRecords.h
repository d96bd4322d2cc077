#pragma once

#include "ObjectInfo.h"
#include "RWChooseTopicRet.h"
#include "RWSubjectInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

// Records of the review as the exception review hands them to the panel.
namespace ReviewRecords {

inline RWChooseTopicRet choiceGroup(int group, int mode, const QVector<int> &nums, const QVector<int> &ixs, int val,
                                    const QMap<QString, double> &scores = {},
                                    const QString &blockIndex = QStringLiteral("0"))
{
    RWChooseTopicRet ret;
    ret.chooseTopicGroup = group;
    ret.chooseTopicMode = mode;
    ret.numList = nums;
    ret.ixList = ixs;
    ret.val = val;
    ret.scores = scores;
    ret.blockIndex = blockIndex;
    return ret;
}

inline ObjectInfo objective(int num, const QString &type, int optionCnt, const QString &valStr)
{
    ObjectInfo info;
    info.ix = num + 100;
    info.num = num;
    info.type = type;
    info.optionCnt = optionCnt;
    info.valStr = valStr;
    // Neither is what the checks give: the box must rewrite `val` and
    // hand back the rest as given.
    info.val = 99;
    info.choosedCnt = 7;
    info.chosen.append({1, 2});
    return info;
}

struct FullScore
{
    int ix;
    QString blockIndex;
    double score;
};

// Installs the subject's standard answers as a "getSheetScore" reply would,
// so no lookup makes a request.
inline bool installFullScores(const QVector<FullScore> &scores)
{
    QJsonArray data;
    for (const FullScore &entry : scores) {
        data.append(QJsonObject{{QStringLiteral("ix"), entry.ix},
                                {QStringLiteral("num"), entry.ix},
                                {QStringLiteral("blockIndex"), entry.blockIndex.toInt()},
                                {QStringLiteral("score"), entry.score},
                                {QStringLiteral("type"), QStringLiteral("AnswerQuestion")}});
    }
    const QJsonObject reply{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}};
    return subjectInfo().scoreUtil.setRightAnswer(QJsonDocument(reply).toJson());
}

} // namespace ReviewRecords
