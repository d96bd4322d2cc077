/*
 * One question row: the score box edits are checked in onSpinScoreChanged, and corrections go
 * through setScore with the box's signals blocked, so a correction never re-enters the check.
 * dataChanged reports both a click on the check box and an edited score. The full-marks button
 * reads the full score from subjectInfo, while the check uses the value given by setFullScore.
 */
#include "RWHandChooseTopic.h"
#include "ui_RWHandChooseTopic.h"

#include "RWSubjectInfo.h"
#include "RWToolTip.h"
#include "ScoreTexts.h"

#include <QSignalBlocker>

#include <cmath>

RWHandChooseTopic::RWHandChooseTopic(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RWHandChooseTopic)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("handChooseTopic"));
    setStyleSheet(QStringLiteral("#handChooseTopic{background:#EAEAEA;border-radius:3px;}"));
    setAttribute(Qt::WA_StyledBackground, true);
    // A score is checked once typing has finished (Enter, focus loss or an
    // arrow step), never per keystroke; full scores above 100 must fit.
    ui->scoreBox->setKeyboardTracking(false);
    ui->scoreBox->setRange(0, 1000);

    connect(ui->fullMarksBtn, &QPushButton::clicked, this, &RWHandChooseTopic::onFullMarks);
    connect(ui->eggMarkBtn, &QPushButton::clicked, this, &RWHandChooseTopic::onZeroPoints);
    connect(ui->scoreBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &RWHandChooseTopic::onSpinScoreChanged);
    connect(ui->topicNumBox, &QCheckBox::clicked, this,
            [this] { emit dataChanged(ix, blockIndex, score(), isChecked()); });
    // The check box starts hidden; groups show it with setCheckBoxVisible.
    ui->topicNumBox->hide();
}

RWHandChooseTopic::~RWHandChooseTopic()
{
    delete ui;
}

void RWHandChooseTopic::setTopicInfo(int ix, int num, const QString &blockIndex, const QString &type)
{
    this->ix = ix;
    this->num = num;
    this->blockIndex = blockIndex;
    // A blockIndex that is empty or "0" shows the plain number; num 12 with block "2" shows
    // "12.2".
    QString number = blockIndex.isEmpty() || blockIndex == QLatin1String("0")
        ? QString::number(num)
        : QStringLiteral("%1.%2").arg(num).arg(blockIndex);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    ui->topicNumBox->setText(number);
    ui->topicNumLabel->setText(QStringLiteral("第") + number + QStringLiteral("题（%1）").arg(type));
}

void RWHandChooseTopic::setFullScore(float fullScore)
{
    this->fullScore = fullScore;
}

void RWHandChooseTopic::setScore(double score)
{
    // Blocking valueChanged keeps programmatic scores from running the check and emitting
    // dataChanged.
    const QSignalBlocker blocker(ui->scoreBox);
    ui->scoreBox->setValue(score);
}

double RWHandChooseTopic::score() const
{
    return ui->scoreBox->value();
}

void RWHandChooseTopic::setChecked(bool checked)
{
    ui->topicNumBox->setChecked(checked);
}

bool RWHandChooseTopic::isChecked() const
{
    return ui->topicNumBox->isChecked();
}

void RWHandChooseTopic::setCheckBoxVisible(bool visible)
{
    ui->topicNumBox->setVisible(visible);
}

void RWHandChooseTopic::setTitleVisible(bool visible)
{
    ui->titleFrame->setVisible(visible);
}

void RWHandChooseTopic::onFullMarks()
{
    const double full = subjectInfo().scoreUtil.getScore(ix, blockIndex);
    if (full < 0) {
        // No standard answer: there is no full score to give.
        showTip(ScoreTexts::noFullScore());
        return;
    }
    setScore(full);
}

void RWHandChooseTopic::onZeroPoints()
{
    setScore(0);
}

void RWHandChooseTopic::onSpinScoreChanged(double val)
{
    // A negative full score means no score is allowed, so any entry goes back to 0.
    if (fullScore < 0) {
        correctTo(0, ScoreTexts::noFullScore());
    } else {
        // Whole numbers and halves pass. A fraction is truncated: 7.3 and 7.7 both become 7, while
        // 7.5 stays.
        const float frac = float(val) - std::trunc(float(val));
        if ((frac > 0 && frac < 0.5f) || frac > 0.5f)
            correctTo(std::trunc(val), ScoreTexts::rangeWarning(double(fullScore)));
        // Entries above the full score are set to it: 12 with a full score of 10 becomes 10.
        if (val > double(fullScore))
            correctTo(double(fullScore), ScoreTexts::rangeWarning(double(fullScore)));
    }
    emit dataChanged(ix, blockIndex, val, isChecked());
}

void RWHandChooseTopic::correctTo(double value, const QString &tip)
{
    setScore(value);
    // Selecting the corrected value lets the next typing replace it.
    ui->scoreBox->selectAll();
    showTip(tip);
}

void RWHandChooseTopic::showTip(const QString &tip)
{
    RWToolTip::showText(ui->scoreBox->mapToGlobal(QPoint(0, ui->scoreBox->height())), tip, nullptr);
}
