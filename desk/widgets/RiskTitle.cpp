#include "RiskTitle.h"
#include "ui_RiskTitle.h"

RiskTitle::RiskTitle(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RiskTitle)
{
    ui->setupUi(this);
    // The form's background and border belong to the widget itself.
    setAttribute(Qt::WA_StyledBackground, true);
    setContentsMargins(0, 0, 0, 0);
    // A grade longer than the column breaks onto a second line, not off its edge.
    ui->riskTitleLabel->setWordWrap(true);
}

RiskTitle::~RiskTitle()
{
    delete ui;
}

void RiskTitle::setLevel(int level)
{
    switch (level) {
    case 0:
        ui->riskTitleLabel->setText(QStringLiteral("Ⅰ级（影响考生匹配，\n请尽快处理）"));
        break;
    case 1:
        ui->riskTitleLabel->setText(QStringLiteral("Ⅱ级（影响考生成绩，可稍后处理）"));
        break;
    case 2:
        ui->riskTitleLabel->setText(QStringLiteral("Ⅲ级（风险低，可忽略）"));
        break;
    default:
        ui->riskTitleLabel->clear();
        break;
    }
}
