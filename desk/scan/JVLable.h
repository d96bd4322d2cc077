#pragma once

#include <QLabel>

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

// The first check's page label: it hands its mouse, wheel and paint events
// to the dialog as signals.
class JVLable : public QLabel
{
    Q_OBJECT
public:
    explicit JVLable(QWidget *parent = nullptr);

signals:
    void clicked(QMouseEvent *event);
    void pressed(QMouseEvent *event);
    void doubled(QMouseEvent *event);
    void moved(QMouseEvent *event);
    void wheel(QWheelEvent *event);
    void paint(QPaintEvent *event);
};
