#pragma once

#include <QWidget>

namespace Ui {
class RiskTitle;
}

// The header above a review panel that shows the risk level of the
// exception being handled.
class RiskTitle : public QWidget
{
    Q_OBJECT
public:
    explicit RiskTitle(QWidget *parent = nullptr);
    ~RiskTitle() override;

    // 0, 1, 2: the three levels; any other value empties the text.
    void setLevel(int level);

private:
    Ui::RiskTitle *ui;
};
