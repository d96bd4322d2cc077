#pragma once

#include "AnswerQuestionInfo.h"
#include "ObjectInfo.h"
#include "RWChooseTopicRet.h"

#include <QVector>
#include <QWidget>

class QGridLayout;
class RWHandChooseGroup;
class RWHandChooseTopic;
class RWObjectsBoxs;
class RWOptionalBoxs;

namespace Ui {
class RWExceptionPanel;
}

// The side panel in which the operator corrects the exception being
// handled: optional-question groups (page 0), objective answers (page 1)
// and written-answer scores (page 2). It turns records into child widgets
// and back and keeps no records of its own.
class RWExceptionPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RWExceptionPanel(QWidget *parent = nullptr);
    ~RWExceptionPanel() override;

    // Shows page 0, 1 or 2 with its risk text; any other page changes nothing.
    void setPage(int page);
    void setExamNumber(const QString &number);

    // Each set operation replaces the children of its page; the optional
    // page holds either boxes or hand-choose groups.
    void setOptionalExceptions(const QVector<RWChooseTopicRet> &exceptions);
    void setHandChooseExceptions(const QVector<RWChooseTopicRet> &exceptions);
    void setObjectExceptions(const QVector<ObjectInfo> &exceptions);
    void setSubjectExceptions(const QVector<AnswerQuestionInfo> &exceptions);

    QVector<RWChooseTopicRet> getOptionalExceptions();
    QVector<RWChooseTopicRet> getHandChooseExceptions();
    QVector<ObjectInfo> getObjectExceptions();
    QVector<AnswerQuestionInfo> getSubjectExceptions();

signals:
    void submitOptionalExceptions();
    void submitObjectExceptions();
    void ignoreObjectsExceptions();
    void submitSubjectException();

private:
    void clearOptionalPage();
    // Hand-choose groups go on only with a count the operator may submit.
    void submitOptional();
    bool confirmHandChooseCounts();

    Ui::RWExceptionPanel *ui;
    QGridLayout *m_optionalGrid = nullptr;
    QVector<RWOptionalBoxs *> m_optionalBoxs;
    QVector<RWHandChooseGroup *> m_handChooseGroups;
    QGridLayout *m_objectGrid = nullptr;
    QVector<RWObjectsBoxs *> m_objectBoxs;
    QVector<RWHandChooseTopic *> m_subjectTopics;
    QGridLayout *m_subjectGrid = nullptr;
};
