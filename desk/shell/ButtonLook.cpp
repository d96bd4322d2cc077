/*
 * Applies two button rules through one event filter installed on the application, which therefore
 * sees the events of every object. On Polish or StyleChange, a push or tool button drawn by a
 * style sheet gets the pointing-hand cursor. When any top-level window shows or hides, every
 * visible window is scanned for buttons that are still marked as under the mouse. The filter never
 * consumes an event.
 */
#include "ButtonLook.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

bool isButton(const QObject *object)
{
    return qobject_cast<const QPushButton *>(object) || qobject_cast<const QToolButton *>(object);
}

} // namespace

void ButtonLook::install()
{
    // Without a QApplication the flag stays unset, so a later call can still install the filter.
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    // Parented to qApp, so the filter lives as long as the application and is deleted with it.
    qApp->installEventFilter(new ButtonLook(qApp));
}

bool ButtonLook::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
        showHand(watched);
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            dropStaleHover();
        break;
    default:
        break;
    }
    return false;
}

void ButtonLook::showHand(QObject *watched)
{
    if (!isButton(watched))
        return;
    auto *button = static_cast<QWidget *>(watched);
    // Styled by its own sheet or by one it inherits.
    if (!button->testAttribute(Qt::WA_SetCursor) && button->style()->inherits("QStyleSheetStyle"))
        button->setCursor(Qt::PointingHandCursor);
}

void ButtonLook::dropStaleHover()
{
    const QPoint cursor = QCursor::pos();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        // findChildren() searches the whole tree; isButton() then skips check boxes and other
        // buttons that are not push or tool buttons.
        const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (!button->testAttribute(Qt::WA_UnderMouse) || !isButton(button))
                continue;
            // The button keeps its hover look only while it is visible and the cursor lies inside
            // its own rectangle.
            if (button->isVisible() && button->rect().contains(button->mapFromGlobal(cursor)))
                continue;
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->update();
        }
    }
}
