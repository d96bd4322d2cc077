#pragma once

#include "RWChooseTopicRet.h"
#include "RWObjectEntity.h"
#include "RWScoreUtil.h"
#include "RWStudentInfo.h"
#include "SheetConf.h"
#include "mutex_lock.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Everything the program knows about the answer card of the current
// subject: the card text, its layout, its objective items and optional-
// question groups, the template student and the standard answers.
//
// The server installs cards and recognises sheets on different threads;
// whoever must see one consistent card holds `cardLock()` (the server for
// the installation and for the whole of one sheet). Installing, clearing and
// refilling the template student take it too.
class RWSubjectInfo
{
public:
    RWSubjectInfo() = default;
    RWSubjectInfo(const RWSubjectInfo &) = delete;
    RWSubjectInfo &operator=(const RWSubjectInfo &) = delete;
    virtual ~RWSubjectInfo() = default;

    // Installs a card; the card already installed changes nothing.
    bool setAnswerCard(const QByteArray &card);
    QString getErrorString() const;
    // Forgets the card; the standard answers stay.
    void clear();

    bool initObjectEntity();
    bool initChooseTopicRet();
    void fillStudentObjects();
    void fillStudentChooseTopics();

    RWStudentInfo *currentStudentInfo();
    // False when the last installation was given the card already installed.
    bool isChanged() const;
    QByteArray answerCard() const;
    lock_i &cardLock();

    SheetConf layout;
    RWScoreUtil scoreUtil;
    RWObjectEntity objectEntity;
    // One per optional-question group of the card, in group order.
    QVector<RWChooseTopicRet> choiceResults;

private:
    RWStudentInfo m_templateStudent;
    bool m_changed = true;
    QString m_errorText;
    QByteArray m_cardBytes;
    mutex_lock m_cardLock;
};

namespace GlobalData {
extern RWSubjectInfo g_subjectInfo;
}

// The program's subject context and its template student.
RWSubjectInfo &subjectInfo();
RWStudentInfo *currentStudentInfo();
