#pragma once

#include "RWChooseTopicRet.h"

#include <QFrame>
#include <QList>
#include <QVector>

class QAbstractButton;
class QGridLayout;
class QVBoxLayout;
class RWLabel;

// One optional-question group on the exception panel: a title naming the
// group and a check box per question, pre-checked with the questions that
// recognition found answered. Any number of boxes may be checked.
class RWOptionalBoxs : public QFrame
{
    Q_OBJECT
public:
    explicit RWOptionalBoxs(const RWChooseTopicRet &ret, QWidget *parent = nullptr);
    ~RWOptionalBoxs() override;

    // The record as given, with `val`, `chosenCount` and the chosen indexes
    // taken from the checks.
    RWChooseTopicRet getChooseTopicRet();
    // Schedules the check boxes and the box itself for deletion.
    void release();

private:
    void setGroup(int group);
    void setChosenTopics(const QVector<int> &nums);
    QList<int> getChosenIxList() const;

    RWLabel *m_labelTitle = nullptr;
    QVector<QAbstractButton *> m_boxes;
    RWChooseTopicRet m_ret;
    QGridLayout *m_optionLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QFrame *m_optionFrame = nullptr;
    int m_iGroup = 0;
    int m_iColumns = 3;
};
