#pragma once

#include "AnswerQuestionInfo.h"
#include "FillBlankInfo.h"
#include "ObjectInfo.h"
#include "RWChooseTopicRet.h"
#include "RightAnswerInfo.h"

#include <QByteArray>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QVector>

// One student's recognised answers (or one page of them); its JSON form
// is the AnswerInfo text stored with every recognised sheet.
class RWStudentInfo
{
public:
    virtual ~RWStudentInfo() = default;

    // The compact AnswerInfo text, also kept in `answerInfo`.
    QByteArray toJson();
    // Merges an AnswerInfo text into the record; reset the record before
    // the first page of a student.
    bool fromJson(const QByteArray &json);
    // Empties the items and refills the program's template student from the
    // current answer card.
    void reset();
    void clearTopics();
    void mergeChooseTopicRet(const RWChooseTopicRet &incoming);

    bool updateTopicInfo(const RightAnswerInfo &info);
    bool updateChooseTopicVal(int group, int val);
    // -1 when the record has no such item or the type has no score here.
    double getItemScore(int ix, const QString &blockIndex, const QString &type) const;

    QByteArray getObjectExceptJson(bool compact) const;
    QVector<ObjectInfo> setObjectExcept(const QByteArray &json);
    // One image per card block holding an abnormal objective item.
    QVector<QPixmap> genObjectExceptImages(const QString &paths);

    QVector<RWChooseTopicRet> getChooseTopicExcepts() const;
    QByteArray getChooseTopicExceptJson(bool compact) const;
    QVector<RWChooseTopicRet> genChooseTopicExceptInfos(const QByteArray &exceptJson, const QString &paths);
    QVector<QPixmap> getChooseTopicExceptImages() const;

    // The subjective items of an exception row with type names, full
    // scores and the images of their answer regions.
    QVector<AnswerQuestionInfo> genSubjectExceptInfos(const QByteArray &json, const QString &paths);

    QString stuSysId;
    float zoomparam = 1.0f;
    QMap<int, ObjectInfo> objects;
    QVector<RWChooseTopicRet> chooseTopicRets;
    QMap<QString, FillBlankInfo> fillBlanks;
    QMap<QString, AnswerQuestionInfo> answerQuestions;
    QString errorText;
    QVector<RWChooseTopicRet> chooseExceptCache;
    QString chooseExceptPaths;
    QByteArray chooseExceptJson;
    QVector<ObjectInfo> objectExcepts;
    QString objectExceptPaths;
    QVector<QPixmap> objectExceptImages;
    QByteArray answerInfo;
};
