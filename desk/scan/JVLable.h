#pragma once

#include <QLabel>

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

// The first check's page label: it hands its mouse and wheel events to the
// dialog as signals and keeps them from its parents, and announces each
// paint after drawing the page.
class JVLable : public QLabel
{
    Q_OBJECT
public:
    explicit JVLable(QWidget *parent = nullptr);

signals:
    void clicked(QMouseEvent *ev);
    void pressed(QMouseEvent *ev);
    void doubled(QMouseEvent *ev);
    void moved(QMouseEvent *ev);
    void wheel(QWheelEvent *ev);
    void paint(QPaintEvent *ev);

protected:
    void mouseReleaseEvent(QMouseEvent *ev) override;
    void mousePressEvent(QMouseEvent *ev) override;
    void mouseDoubleClickEvent(QMouseEvent *ev) override;
    void mouseMoveEvent(QMouseEvent *ev) override;
    void wheelEvent(QWheelEvent *ev) override;
    void paintEvent(QPaintEvent *ev) override;
};
