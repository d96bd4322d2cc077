/*
 * A zero-interval timer polls the application. If the active modal widget is a PopUpWindow, poll
 * records one Look of it and closes it with its button or with Escape. Otherwise it records every
 * visible top-level PopUpWindow. Each Look reads the same fixed list of child widgets, noting
 * whether each is visible and, for labels and buttons, its text.
 */
#include "BoxWatcher.h"

#include "PopUpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {
// Object names of the child widgets read from every box.
const QStringList kLines = {"Btn_OK", "lable_top", "label_notes", "label_notes_2", "label", "label_Dir"};

BoxWatcher::Look look(QWidget *box, bool modal)
{
    BoxWatcher::Look l;
    l.modal = modal;
    for (const QString &name : kLines) {
        QWidget *w = box->findChild<QWidget *>(name);
        l.visible[name] = w->isVisible();
        if (auto *label = qobject_cast<QLabel *>(w))
            l.text[name] = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            l.text[name] = button->text();
    }
    return l;
}
}

// Names come out in the map's key order, which is alphabetical, not the order of kLines.
QStringList BoxWatcher::Look::visibleLines() const
{
    QStringList lines;
    for (auto it = visible.cbegin(); it != visible.cend(); ++it)
        if (it.value())
            lines << it.key();
    return lines;
}

BoxWatcher::BoxWatcher(Close close, QObject *parent)
    : QObject(parent)
    , m_close(close)
{
    connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
    // Also fires inside the processEvents() calls of the clean-up.
    m_timer.start(0);
}

void BoxWatcher::poll()
{
    if (auto *box = qobject_cast<PopUpWindow *>(QApplication::activeModalWidget())) {
        modalLooks << look(box, true);
        if (m_close == PressButton)
            box->findChild<QAbstractButton *>("Btn_OK")->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // Only one modal box is closed per tick, and modeless boxes are looked at only in ticks
        // where no modal box is active.
        return;
    }
    // A modeless box is recorded again on every tick it stays visible, so modelessLooks can hold
    // many looks of the same box.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<PopUpWindow *>(w); box && box->isVisible())
            modelessLooks << look(box, false);
    }
}
