/*
 * Makes one hint label and its hide timer on the first showText and holds both in guarded static
 * pointers. Each showText fills, sizes and places the label and restarts the timer, whose timeout
 * runs hideText to stop the timer and blank the label.
 */
#include "RWToolTip.h"

#include <QTimer>

QPointer<RWToolTip> RWToolTip::s_instance;
QPointer<QTimer> RWToolTip::s_hideTimer;

RWToolTip::RWToolTip(QWidget *parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("border:1px solid gray;background:white;color:gray;border-radius:2px;padding:3px;"));
}

void RWToolTip::showText(const QPoint &pos, const QString &text, QWidget *parent)
{
    if (!s_instance) {
        s_instance = new RWToolTip;
        s_hideTimer = new QTimer(s_instance);
        // A coarse timer may fire up to 5 % early; the hint stays its full 1.5 s.
        s_hideTimer->setTimerType(Qt::PreciseTimer);
        connect(s_hideTimer.data(), &QTimer::timeout, s_instance.data(), &RWToolTip::hideText);
    }
    RWToolTip *tip = s_instance;
    if (parent && tip->parentWidget() != parent)
        tip->setParent(parent);

    tip->setText(text);
    tip->adjustSize();
    tip->show();

    QPoint p = pos;
    if (QWidget *owner = tip->parentWidget()) {
        p -= owner->pos();
        // Example: an owner 320 wide and a tip 60 wide move x 300 to 255, since 300 + 60 + 5 >
        // 320.
        if (p.x() + tip->width() + 5 > owner->width())
            p.setX(owner->width() - tip->width() - 5);
    }
    tip->move(p);
    s_hideTimer->start(1500);
}

void RWToolTip::hideText()
{
    if (s_hideTimer)
        s_hideTimer->stop();
    if (s_instance) {
        s_instance->setText(QString());
        s_instance->hide();
    }
}
