#pragma once

#include <QCheckBox>
#include <QString>

// A check box in the console's look. One made with a text carries the
// shared style sheet and reports every click with its text and new state;
// one made with only a parent is a plain check box.
class RWCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit RWCheckBox(QWidget *parent = nullptr);
    explicit RWCheckBox(const QString &text, QWidget *parent = nullptr);
    ~RWCheckBox() override;

signals:
    // After a click only, not for changes made in code.
    void stateChanged(QString val, bool state);
};
