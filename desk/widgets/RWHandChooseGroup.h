#pragma once

#include "RWChooseTopicRet.h"

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class QVBoxLayout;
class RWHandChooseTopic;
class RWLabel;

// One optional-question group in hand marking: a row per question, with the
// recognised choice checked and the stored scores shown. The operator checks
// up to the group's number of questions to answer; once that many rows are
// checked the others are locked at 0.
class RWHandChooseGroup : public QWidget
{
    Q_OBJECT
public:
    explicit RWHandChooseGroup(const RWChooseTopicRet &ret, QWidget *parent = nullptr);

    // The group as marked: its rows by ascending ix, their scores under the
    // group's block index, the checked rows as the choice.
    RWChooseTopicRet getChooseTopicRet();
    int checkedCount() const;
    QList<int> checkedIxList() const;
    // Sorts the rows by ix, then bit i for the i-th row checked.
    int checkedMask();
    int chooseTopicGroup() const;
    // How many questions of the group are to be answered.
    int requiredCount() const;

public slots:
    void onChooseTopicDataChanged(int ix, QString blockIndex, double score, bool checked);

private:
    QVBoxLayout *m_layout = nullptr;
    QVector<RWHandChooseTopic *> m_topics;
    RWLabel *m_titleLabel = nullptr;
    int m_iGroup = 0;
    int m_iMode = 0;
    QString m_strBlockIndex;
};
