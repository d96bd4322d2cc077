#pragma once

#include <QLabel>

// A label named "rwlabel" that carries the console's shared style sheet.
class RWLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RWLabel(QWidget *parent = nullptr);
    explicit RWLabel(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~RWLabel() override;

private:
    void initStyle();
};
