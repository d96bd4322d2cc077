/*
 * Lets the operator drag the template's areas on the shown page. A press hit-tests, in a fixed
 * order, the admission-number, absence-mark and barcode corners, then any section corner, then a
 * subjective section's edge, and records what was picked. Each later move shifts or resizes that
 * area by the step since the previous position; when nothing was picked, it pans the zoomed view
 * from the offset held at the press. Release drops every pick. All hit tests and changes go
 * through shownPage, so nothing is found or changed while no page is shown or the scale is
 * unusable.
 */
#include "JVFirstCheck.h"

#include "FirstCheckGeometry.h"
#include "GlobalData.h"
#include "JVLable.h"
#include "RWZadeVudiConf.h"

#include <QMouseEvent>

namespace Geometry = FirstCheckGeometry;

// The pointer-to-member selects the box on the shown page, which is mapped into label pixels with
// the current scale and pan; reachUp is passed as true only by IsTicketNumCorner.
bool JVFirstCheck::boxCorner(PositionInfo PageInfo::*box, QPoint pos, bool reachUp)
{
    const PageInfo *page = shownPage();
    return page
        && Geometry::nearCorner(Geometry::labelRect(page->*box, areaScale(), m_offsetX, m_offsetY), pos, reachUp);
}

bool JVFirstCheck::IsTicketNumCorner(QPoint pos)
{
    return boxCorner(&PageInfo::ticketNum, pos, true);
}

bool JVFirstCheck::IsTestMarkCorner(QPoint pos)
{
    return boxCorner(&PageInfo::testmark, pos);
}

bool JVFirstCheck::IsBarCodeCorner(QPoint pos)
{
    return boxCorner(&PageInfo::barCode, pos);
}

// Sections are tried in stored order and the first one with a near corner wins; its index is left
// in m_pickedSection for MoveSection. A miss leaves m_pickedSection as it was.
bool JVFirstCheck::IsSectionCorner(QPoint pos)
{
    const PageInfo *page = shownPage();
    if (!page)
        return false;
    for (int i = 0; i < page->sections.size(); ++i) {
        const QRect r = Geometry::labelRect(page->sections.at(i).position, areaScale(), m_offsetX, m_offsetY);
        if (Geometry::nearCorner(r, pos)) {
            m_pickedSection = i;
            return true;
        }
    }
    return false;
}

// The edge is cleared first, so a miss never leaves an old edge behind. Objective sections are
// skipped, so only subjective ones can be resized. A hit stores both the section index and the
// edge for ResizeSection.
bool JVFirstCheck::IsSectionEdge(QPoint pos)
{
    m_pickedEdge = -1;
    const PageInfo *page = shownPage();
    if (!page)
        return false;
    for (int i = 0; i < page->sections.size(); ++i) {
        const SectionInfo &section = page->sections.at(i);
        if (Geometry::isObjective(section.type))
            continue;
        const Geometry::Edge edge =
            Geometry::edgeAt(Geometry::labelRect(section.position, areaScale(), m_offsetX, m_offsetY), pos);
        if (edge != Geometry::NoEdge) {
            m_pickedSection = i;
            m_pickedEdge = edge;
            return true;
        }
    }
    return false;
}

// Geometry::moveBox gets the label-pixel step, the scale that turns label pixels into card units,
// and the size of the scaled page.
void JVFirstCheck::moveBox(PositionInfo PageInfo::*box, QPoint d)
{
    if (PageInfo *page = shownPage())
        Geometry::moveBox(page->*box, d, areaScale(), extent());
}

void JVFirstCheck::MoveTicketNum(QPoint d)
{
    moveBox(&PageInfo::ticketNum, d);
}

void JVFirstCheck::MoveTestMark(QPoint d)
{
    moveBox(&PageInfo::testmark, d);
}

void JVFirstCheck::MoveBarCode(QPoint d)
{
    moveBox(&PageInfo::barCode, d);
}

void JVFirstCheck::MoveSection(QPoint d)
{
    PageInfo *page = shownPage();
    // The picked index is range-checked against the shown page, since it comes from an earlier hit
    // test and starts as -1.
    if (page && m_pickedSection >= 0 && m_pickedSection < page->sections.size())
        Geometry::moveBox(page->sections[m_pickedSection].position, d, areaScale(), extent());
}

void JVFirstCheck::ResizeSection(QPoint d)
{
    PageInfo *page = shownPage();
    if (page && m_pickedSection >= 0 && m_pickedSection < page->sections.size())
        Geometry::resizeSection(page->sections[m_pickedSection].position, static_cast<Geometry::Edge>(m_pickedEdge),
                                d, areaScale(), extent());
}

// The offset at the press is kept as the base for panning. m_pickedBox starts at -4 because a
// section corner sets no code of its own; it then falls to the default, section case in the move
// handler.
void JVFirstCheck::ImageMousePressEvent(QMouseEvent *event)
{
    if (!pageShown())
        return;
    m_pressOffset = QPoint(m_offsetX, m_offsetY);
    m_pressPos = event->pos();
    m_bBoxPicked = false;
    m_pickedBox = -4;
    if (IsTicketNumCorner(m_pressPos)) {
        m_bBoxPicked = true;
        m_pickedBox = -1;
    } else if (IsTestMarkCorner(m_pressPos)) {
        m_bBoxPicked = true;
        m_pickedBox = -2;
    } else if (IsBarCodeCorner(m_pressPos)) {
        m_bBoxPicked = true;
        m_pickedBox = -3;
    } else if (IsSectionCorner(m_pressPos)) {
        m_bBoxPicked = true;
    } else if (IsSectionEdge(m_pressPos)) {
        const bool sideways = m_pickedEdge == Geometry::Left || m_pickedEdge == Geometry::Right;
        m_pImageLabel->setCursor(sideways ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        m_bEdgePicked = true;
    }
    if (m_bBoxPicked) {
        m_pImageLabel->setCursor(Qt::SizeAllCursor);
        return;
    }
    m_bImagePressed = true;
    if (m_zoom > 1)
        m_pImageLabel->setCursor(Qt::ClosedHandCursor);
}

// Box moves and resizes work in steps: d is the previous position minus the current one, so a drag
// 5 pixels right gives d.x = -5. m_pressPos then becomes the current point. Panning instead always
// measures from the point and offset taken at the press.
void JVFirstCheck::ImagemouseMoveEvent(QMouseEvent *event)
{
    if (!pageShown())
        return;
    const QPoint pos = event->pos();
    if (m_bBoxPicked) {
        const QPoint d = m_pressPos - pos;
        switch (m_pickedBox) {
        case -1:
            MoveTicketNum(d);
            break;
        case -2:
            MoveTestMark(d);
            break;
        case -3:
            MoveBarCode(d);
            break;
        default:
            // Sections move only when the configuration allows it; a section corner is still
            // picked and still shows the move cursor.
            if (GlobalData::g_pZadeVudiConf->getIsCtrObjMove())
                MoveSection(d);
            break;
        }
        m_pressPos = pos;
    } else if (m_bEdgePicked) {
        ResizeSection(m_pressPos - pos);
        m_pressPos = pos;
    } else {
        if (m_bImagePressed) {
            const QPoint offset = Geometry::pan(m_pressOffset, m_pressPos - pos, extent(), m_pImageLabel->size());
            m_offsetX = offset.x();
            m_offsetY = offset.y();
        }
        // Without a pick, these hit tests only choose the cursor. IsSectionCorner and
        // IsSectionEdge still overwrite the picked section index and edge as the mouse passes.
        if (IsTicketNumCorner(pos) || IsTestMarkCorner(pos) || IsBarCodeCorner(pos) || IsSectionCorner(pos))
            m_pImageLabel->setCursor(Qt::SizeAllCursor);
        else if (IsSectionEdge(pos))
            m_pImageLabel->setCursor(m_pickedEdge == Geometry::Left || m_pickedEdge == Geometry::Right
                                         ? Qt::SizeHorCursor
                                         : Qt::SizeVerCursor);
        else if (!m_bImagePressed)
            m_pImageLabel->setCursor(Qt::CrossCursor);
        else if (m_zoom > 1)
            m_pImageLabel->setCursor(Qt::ClosedHandCursor);
    }
    // Every move rebuilds the shown cut of the page, so pans and area changes appear at once.
    ShowImage();
}

void JVFirstCheck::ImageMouseReleaseEvent(QMouseEvent *)
{
    if (!pageShown())
        return;
    // The press offset takes the current offset, so the next pan starts where this one ended.
    m_pressOffset = QPoint(m_offsetX, m_offsetY);
    m_pImageLabel->setCursor(Qt::CrossCursor);
    m_bImagePressed = false;
    m_bBoxPicked = false;
    m_bEdgePicked = false;
}
