/*
 * Builds the rows of one optional-question group from a recognised record and locks or unlocks
 * rows as the operator checks them. Scores are keyed by question ix and the group's block index.
 * getChooseTopicRet sorts the rows by ix before it writes the record back, so its mask and lists
 * share one order.
 */
#include "RWHandChooseGroup.h"

#include "RWHandChooseTopic.h"
#include "RWLabel.h"
#include "RWSubjectInfo.h"
#include "TopicKey.h"

#include <QVBoxLayout>

#include <algorithm>

RWHandChooseGroup::RWHandChooseGroup(const RWChooseTopicRet &ret, QWidget *parent)
    : QWidget(parent)
    , m_iGroup(ret.chooseTopicGroup)
    , m_iMode(ret.chooseTopicMode)
    , m_strBlockIndex(ret.blockIndex)
{
    setContentsMargins(0, 1, 1, 3);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 2, 1);
    m_layout->setSpacing(2);

    m_titleLabel = new RWLabel(QStringLiteral("选做的题目为："), nullptr);
    m_titleLabel->adjustSize();
    m_layout->addWidget(m_titleLabel);

    QVector<int> chosenNums;
    QVector<int> chosenIxs;
    ret.getChosenTopics(chosenNums, chosenIxs);
    // A record whose lists differ in length gets rows for the pairs it has.
    const int rows = qMin(ret.numList.size(), ret.ixList.size());
    int chosenRows = 0;
    for (int i = 0; i < rows; ++i) {
        if (chosenIxs.contains(ret.ixList.at(i)))
            ++chosenRows;
    }
    // A mode of 2 with two recognised choices means the group starts locked: unchosen rows are
    // disabled at 0.
    const int required = requiredCount();
    const bool locked = chosenRows >= required;

    double firstScore = 0;
    for (int i = 0; i < rows; ++i) {
        const int ix = ret.ixList.at(i);
        auto *topic = new RWHandChooseTopic;
        // The full score is looked up under the group's block index, the same key used for stored
        // scores.
        topic->setFullScore(float(subjectInfo().scoreUtil.getScore(ix, m_strBlockIndex)));
        topic->setTopicInfo(ix, ret.numList.at(i), QString(), QStringLiteral("解答题"));
        // The number shows plain; scores are keyed under the group's block index.
        topic->blockIndex = m_strBlockIndex;
        topic->setCheckBoxVisible(true);
        topic->setTitleVisible(false);
        topic->setChecked(false);
        topic->setFixedHeight(30);

        // firstScore ends as the first non-zero stored score in row order, since a zero keeps it
        // open.
        const double stored = ret.scores.value(getTopicKey(ix, m_strBlockIndex), 0.0);
        if (firstScore == 0)
            firstScore = stored;
        if (chosenIxs.contains(ix)) {
            topic->setChecked(true);
            // With one question to answer, the group's first score belongs to it.
            topic->setScore(required == 1 ? firstScore : stored);
        } else if (locked) {
            topic->setEnabled(false);
            topic->setScore(0);
        } else if (chosenRows > 0) {
            topic->setScore(stored);
        }

        m_topics.append(topic);
        m_layout->addWidget(topic);
        connect(topic, &RWHandChooseTopic::dataChanged, this, &RWHandChooseGroup::onChooseTopicDataChanged);
    }
    // When nothing was recognised, every row starts at the group's first non-zero stored score.
    if (firstScore > 0 && chosenRows == 0) {
        for (RWHandChooseTopic *topic : qAsConst(m_topics))
            topic->setScore(firstScore);
    }
    m_layout->addStretch();
    // Height is 30 per row, matching each row's fixed height, plus the title.
    setFixedHeight(30 * rows + m_titleLabel->height());
}

void RWHandChooseGroup::onChooseTopicDataChanged(int ix, QString, double, bool checked)
{
    // Below the required count, all rows are re-enabled and keep their scores; the blockIndex and
    // score arguments are not used.
    if (checkedCount() < requiredCount()) {
        for (RWHandChooseTopic *topic : qAsConst(m_topics))
            topic->setEnabled(true);
        return;
    }
    // Enough rows are checked: the others, a row just unchecked among them,
    // are locked at 0, and the first score one of them held goes to the row
    // just checked.
    double first = 0;
    for (RWHandChooseTopic *topic : qAsConst(m_topics)) {
        if (topic->isChecked())
            continue;
        if (topic->score() > 0 && first == 0)
            first = topic->score();
        topic->setEnabled(false);
        topic->setScore(0);
    }
    // The transfer happens only on a check. Example with mode 1: row A holds 8 and row B 0;
    // checking B locks A at 0 and gives B 8.
    if (!checked || first <= 0)
        return;
    for (RWHandChooseTopic *topic : qAsConst(m_topics)) {
        // A checked row that already has its own score keeps it.
        if (topic->ix == ix && topic->score() == 0)
            topic->setScore(first);
    }
}

RWChooseTopicRet RWHandChooseGroup::getChooseTopicRet()
{
    RWChooseTopicRet ret;
    ret.chooseTopicGroup = m_iGroup;
    ret.chooseTopicMode = m_iMode;
    ret.blockIndex = m_strBlockIndex;
    // The mask sorts the rows, so the lists below follow the same order.
    ret.val = checkedMask();
    ret.chosenCount = checkedCount();
    for (const RWHandChooseTopic *topic : qAsConst(m_topics)) {
        ret.ixList.append(topic->ix);
        ret.numList.append(topic->num);
        // Each score is stored under the same key the constructor read it from.
        ret.scores.insert(getTopicKey(topic->ix, m_strBlockIndex), topic->score());
    }
    ret.chosenList = checkedIxList();
    return ret;
}

int RWHandChooseGroup::checkedCount() const
{
    return int(std::count_if(m_topics.cbegin(), m_topics.cend(),
                             [](const RWHandChooseTopic *topic) { return topic->isChecked(); }));
}

QList<int> RWHandChooseGroup::checkedIxList() const
{
    QList<int> ixs;
    for (const RWHandChooseTopic *topic : m_topics) {
        if (topic->isChecked())
            ixs.append(topic->ix);
    }
    return ixs;
}

int RWHandChooseGroup::checkedMask()
{
    // Reorders m_topics but not the layout, so the widgets keep their displayed order.
    std::stable_sort(m_topics.begin(), m_topics.end(),
                     [](const RWHandChooseTopic *a, const RWHandChooseTopic *b) { return a->ix < b->ix; });
    int mask = 0;
    // At most 31 rows count, so the shift stays within a signed int. Rows with ix 5, 3 and 9, with
    // 3 and 9 checked, sort to 3, 5, 9 and give mask 1 + 4 = 5.
    for (int i = 0; i < qMin(m_topics.size(), 31); ++i) {
        if (m_topics.at(i)->isChecked())
            mask += 1 << i;
    }
    return mask;
}

int RWHandChooseGroup::chooseTopicGroup() const
{
    return m_iGroup;
}

int RWHandChooseGroup::requiredCount() const
{
    // A mode of 0 or less counts as one question to answer.
    return m_iMode > 0 ? m_iMode : 1;
}
