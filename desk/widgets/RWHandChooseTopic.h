#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class RWHandChooseTopic;
}

// One hand-marked question: a title, a check box with the question number,
// a score box and buttons for full marks and zero. Alone it scores a written
// answer (title shown, check box hidden); in an optional group it is one of
// the group's questions (check box shown, title hidden).
class RWHandChooseTopic : public QWidget
{
    Q_OBJECT
public:
    explicit RWHandChooseTopic(QWidget *parent = nullptr);
    ~RWHandChooseTopic() override;

    void setTopicInfo(int ix, int num, const QString &blockIndex, const QString &type);
    void setFullScore(float fullScore);
    // Without a check and without dataChanged.
    void setScore(double score);
    double score() const;
    void setChecked(bool checked);
    bool isChecked() const;
    void setCheckBoxVisible(bool visible);
    void setTitleVisible(bool visible);

    int ix = 0;
    int num = 0;
    // Keys the full-score lookup and the reported changes.
    QString blockIndex = QStringLiteral("0");

signals:
    void dataChanged(int ix, QString blockIdx, double score, bool checked);

public slots:
    void onFullMarks();
    void onZeroPoints();
    void onSpinScoreChanged(double val);

private:
    void correctTo(double value, const QString &tip);
    // Below the score box.
    void showTip(const QString &tip);

    Ui::RWHandChooseTopic *ui;
    float fullScore = 99;
};
