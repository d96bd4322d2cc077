/*
 * Owns the one global subject context, reached through subjectInfo(); currentStudentInfo() always
 * returns the template student inside it. setAnswerCard, under the card lock, treats identical
 * bytes as no change. Otherwise it clears the derived items, parses the layout, and then builds
 * objective items and one optional-question result per group. initObjectEntity and
 * initChooseTopicRet take the card lock again while setAnswerCard holds it.
 */
#include "RWSubjectInfo.h"

#include "auto_lock.h"

namespace GlobalData {
RWSubjectInfo g_subjectInfo;
}

RWSubjectInfo &subjectInfo()
{
    return GlobalData::g_subjectInfo;
}

RWStudentInfo *currentStudentInfo()
{
    return GlobalData::g_subjectInfo.currentStudentInfo();
}

bool RWSubjectInfo::setAnswerCard(const QByteArray &card)
{
    auto_lock lock(m_cardLock);
    if (card == m_cardBytes) {
        m_changed = false;
        return true;
    }
    m_changed = true;
    // Cleared before parsing, so a card that fails to parse leaves no items from the previous one.
    choiceResults.clear();
    objectEntity.items.clear();
    m_cardBytes = card;

    if (!layout.unserialized(m_cardBytes)) {
        m_errorText = layout.errorText;
        return false;
    }
    initObjectEntity();
    initChooseTopicRet();
    return true;
}

QString RWSubjectInfo::getErrorString() const
{
    return m_errorText;
}

void RWSubjectInfo::clear()
{
    auto_lock lock(m_cardLock);
    // scoreUtil is left alone. Clearing the bytes makes any later non-empty card count as a
    // change.
    layout.reset();
    m_cardBytes.clear();
    m_changed = true;
    objectEntity.items.clear();
    choiceResults.clear();
    m_templateStudent.clearTopics();
}

bool RWSubjectInfo::initObjectEntity()
{
    auto_lock lock(m_cardLock);
    if (objectEntity.loadAnswerCard(m_cardBytes))
        return true;
    m_errorText = objectEntity.errorText();
    return false;
}

bool RWSubjectInfo::initChooseTopicRet()
{
    auto_lock lock(m_cardLock);
    choiceResults.clear();
    for (const OptQuestionGroup &group : layout.getChooseTopicGroups())
        choiceResults.append(RWChooseTopicRet(group));
    return true;
}

void RWSubjectInfo::fillStudentObjects()
{
    auto_lock lock(m_cardLock);
    // Assignment replaces the template's whole object map, so items the card lacks disappear.
    m_templateStudent.objects = objectEntity.items;
}

void RWSubjectInfo::fillStudentChooseTopics()
{
    auto_lock lock(m_cardLock);
    m_templateStudent.chooseTopicRets = choiceResults;
}

RWStudentInfo *RWSubjectInfo::currentStudentInfo()
{
    return &m_templateStudent;
}

bool RWSubjectInfo::isChanged() const
{
    return m_changed;
}

QByteArray RWSubjectInfo::answerCard() const
{
    return m_cardBytes;
}

lock_i &RWSubjectInfo::cardLock()
{
    return m_cardLock;
}
