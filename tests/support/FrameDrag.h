#pragma once

#include "CustomItem.h"
#include "RWGraphicsView.h"

#include <QApplication>
#include <QMouseEvent>

// The operator's mouse on a sheet view: console tests link desk_ui.
namespace FrameDrag {

// One mouse event on the view's viewport at a scene point.
inline void mouseAt(RWGraphicsView *view, QEvent::Type type, const QPointF &scenePoint)
{
    const QPoint at = view->mapFromScene(scenePoint);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

// Drags a frame by its middle so that it centres on `centre`; how far the
// frame travelled.
inline double dragFrame(RWGraphicsView *view, CustomItem *frame, const QPointF &centre)
{
    const QPointF middle = frame->mapToScene(frame->rect().center());
    mouseAt(view, QEvent::MouseButtonPress, middle);
    mouseAt(view, QEvent::MouseMove, (middle + centre) / 2);
    mouseAt(view, QEvent::MouseMove, centre);
    mouseAt(view, QEvent::MouseButtonRelease, centre);
    return QLineF(middle, frame->mapToScene(frame->rect().center())).length();
}

} // namespace FrameDrag
