/*
 * Shows an optional-question group for correction as a grid of boxes labelled with question
 * numbers, pre-checked with the recognised choice. Reading it back maps the checked numbers to
 * question ix values and refreshes the mask and count in the stored record.
 */
#include "RWOptionalBoxs.h"

#include "CheckBoxGrid.h"
#include "ChineseNumerals.h"
#include "RWLabel.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

RWOptionalBoxs::RWOptionalBoxs(const RWChooseTopicRet &ret, QWidget *parent)
    : QFrame(parent)
    , m_ret(ret)
{
    // Placeholder text, replaced by setGroup below.
    m_labelTitle = new RWLabel(QStringLiteral("异常题组一"), nullptr);

    m_optionFrame = new QFrame;
    m_optionLayout = new QGridLayout(m_optionFrame);
    m_optionLayout->setContentsMargins(1, 2, 1, 1);
    m_optionLayout->setHorizontalSpacing(6);
    m_optionLayout->setVerticalSpacing(2);

    setStyleSheet(QStringLiteral("QFrame, QCheckBox{background:#F5F5F5;}"));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->addWidget(m_labelTitle);
    m_mainLayout->addWidget(m_optionFrame);

    QStringList texts;
    for (int num : qAsConst(m_ret.numList))
        texts << QString::number(num);
    m_boxes = CheckBoxGrid::fill(m_optionFrame, m_optionLayout, texts, m_iColumns, 150);
    // Height is taken after the grid is filled, plus 40 for the title.
    setFixedHeight(m_optionFrame->height() + 40);

    setGroup(m_ret.chooseTopicGroup);
    QVector<int> nums;
    QVector<int> ixs;
    m_ret.getChosenTopics(nums, ixs);
    setChosenTopics(nums);
}

RWOptionalBoxs::~RWOptionalBoxs() = default;

void RWOptionalBoxs::setGroup(int group)
{
    m_iGroup = group;
    m_labelTitle->setText(QStringLiteral("题组%1中选做的题目为:").arg(ChineseNumerals::text(group)));
}

void RWOptionalBoxs::setChosenTopics(const QVector<int> &nums)
{
    for (QAbstractButton *box : qAsConst(m_boxes)) {
        // Boxes are matched by number, so a text that is not a number reads as 0.
        if (nums.contains(box->text().toInt()))
            box->setChecked(true);
    }
}

QList<int> RWOptionalBoxs::getChosenIxList() const
{
    QList<int> chosen;
    // Without ix values there is nothing to map, so the list is empty.
    if (m_ret.ixList.isEmpty())
        return chosen;
    for (QAbstractButton *box : m_boxes) {
        if (!box || !box->isChecked())
            continue;
        // When a number occurs twice, the ix of its last occurrence is used.
        int position = m_ret.numList.lastIndexOf(box->text().toInt());
        if (position < 0 || position >= m_ret.ixList.size())
            position = 0;
        chosen.append(m_ret.ixList.at(position));
    }
    return chosen;
}

RWChooseTopicRet RWOptionalBoxs::getChooseTopicRet()
{
    m_ret.chosenList = getChosenIxList();
    m_ret.val = CheckBoxGrid::checkedMask(m_boxes);
    // Counts only existing, checked boxes, like getChosenIxList.
    m_ret.chosenCount = int(std::count_if(m_boxes.cbegin(), m_boxes.cend(),
                                          [](const QAbstractButton *box) { return box && box->isChecked(); }));
    return m_ret;
}

void RWOptionalBoxs::release()
{
    CheckBoxGrid::release(m_boxes);
    deleteLater();
}
