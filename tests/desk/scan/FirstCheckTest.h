/*
 * Wraps a JVFirstCheck dialog for tests. The constructor binds references to the dialog's view and
 * editing fields, so reading or assigning through them acts on the dialog directly. Thin
 * forwarders reach its corner and edge hit tests and its area drawing. mouse, drag and wheel send
 * synthetic events straight to the page label, and cursor reads the shape they leave. Every member
 * refers into the dialog, so the dialog must outlive the wrapper.
 */
#pragma once

#include "JVFirstCheck.h"
#include "JVLable.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

// The first-check dialog's view and editing state as its tests reach it,
// and the mouse and wheel as the operator uses them on the page label.
class FirstCheckTest
{
public:
    // Each reference is bound once here and can never be rebound, so a test that assigns zoom or
    // pickedBox changes the dialog's own field.
    explicit FirstCheckTest(JVFirstCheck &d)
        : dialog(d)
        , zoom(d.m_zoom)
        , offsetX(d.m_offsetX)
        , offsetY(d.m_offsetY)
        , fitScale(d.m_fitScale)
        , zoomParam(d.m_zoomParam)
        , imageWidth(d.m_imageWidth)
        , imageHeight(d.m_imageHeight)
        , pageIndex(d.m_pageIndex)
        , pickedBox(d.m_pickedBox)
        , pickedSection(d.m_pickedSection)
        , pickedEdge(d.m_pickedEdge)
        , boxPicked(d.m_bBoxPicked)
        , edgePicked(d.m_bEdgePicked)
        , moving(d.m_bMoving)
        , page(d.m_template)
    {
    }

    JVLable *label() const { return dialog.m_pImageLabel; }
    QNetworkAccessManager *network() const { return dialog.m_pNetManager; }
    bool isTicketNumCorner(QPoint p) { return dialog.IsTicketNumCorner(p); }
    bool isTestMarkCorner(QPoint p) { return dialog.IsTestMarkCorner(p); }
    bool isBarCodeCorner(QPoint p) { return dialog.IsBarCodeCorner(p); }
    bool isSectionCorner(QPoint p) { return dialog.IsSectionCorner(p); }
    bool isSectionEdge(QPoint p) { return dialog.IsSectionEdge(p); }
    void drawAreas(QPainter &painter) { dialog.drawAreas(painter); }

    void mouse(QEvent::Type type, QPoint pos)
    {
        // A release holds no button and every other type holds the left one, so moves between
        // press and release count as drags.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, label()->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(label(), &event);
    }
    void drag(QPoint from, QPoint to)
    {
        // Press, move and release, with both the move and the release at the target point, so one
        // call makes one complete drag.
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    void wheel(bool forward)
    {
        const QPoint pos(10, 10);
        // 120 units is one standard wheel notch; forward is positive, backward negative. The point
        // (10, 10) lies inside the label.
        QWheelEvent event(pos, label()->mapToGlobal(pos), QPoint(), QPoint(0, forward ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(label(), &event);
    }
    Qt::CursorShape cursor() const { return label()->cursor().shape(); }

    JVFirstCheck &dialog;
    double &zoom;
    int &offsetX;
    int &offsetY;
    double &fitScale;
    double &zoomParam;
    int &imageWidth;
    int &imageHeight;
    int &pageIndex;
    int &pickedBox;
    int &pickedSection;
    int &pickedEdge;
    bool &boxPicked;
    bool &edgePicked;
    bool &moving;
    TemplateInfo &page;
};
