#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>

class QTimer;

// One shared, short-lived hint beside a point: shown by showText, gone
// 1.5 s after the last showText.
class RWToolTip : public QLabel
{
    Q_OBJECT
public:
    explicit RWToolTip(QWidget *parent = nullptr);

    // pos is in the coordinates of the parent's parent; the hint keeps 5 px
    // from the parent's right edge. A null parent keeps the previous one.
    static void showText(const QPoint &pos, const QString &text, QWidget *parent);
    static void hideText();

private:
    // The instance goes down with the widget it was given as parent; the
    // next showText then makes a new one.
    static QPointer<RWToolTip> s_instance;
    static QPointer<QTimer> s_hideTimer;
};
