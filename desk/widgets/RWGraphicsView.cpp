/*
 * Shows one page image in a scene sized to its pixels, fits it to the widget, and then lets the
 * wheel zoom between that fitted scale and 1:1. The arrow keys and dragging over bare image pan
 * the view. A selection flag, fed by the scene's itemSelected signal, tells a drag over an item
 * from a pan. setImage keeps the items and frames while setPixmap clears them. When the position
 * check is on, a drag of any of the four borrowed anchor frames pushes them apart and back inside
 * the image, emitting abNormalPos for each correction.
 */
#include "RWGraphicsView.h"

#include "AnchorPlaces.h"
#include "CustomItem.h"
#include "PageImageItem.h"
#include "RWGraphicsScene.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

RWGraphicsView::RWGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new RWGraphicsScene)
{
    setScene(m_scene);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The scroll bars are hidden but still move the view; wheelEvent positions the picture through
    // them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("padding:0px;border:0px;"));
    setCursor(Qt::PointingHandCursor);
    centerOn(0, 0);
    // Keeps m_nothingSelected current so that a drag over a selected item moves the item instead
    // of panning.
    connect(m_scene, &RWGraphicsScene::itemSelected, this, &RWGraphicsView::onItemSelected);
}

RWGraphicsView::~RWGraphicsView()
{
    // The frames belong to their creators, not to the scene that goes now.
    removeAnchorItems();
    delete m_scene;
}

bool RWGraphicsView::hasPicture() const
{
    // A null or empty pixmap has zero size, so this also guards the divisions in fitToView.
    return m_pixmap.width() > 0 && m_pixmap.height() > 0;
}

void RWGraphicsView::setImage(const QImage &image, bool keepScale)
{
    m_pixmap = QPixmap::fromImage(image);
    // Resets the transform and sizes the scene rect to the new picture before fitting, so
    // fitToView starts from scale 1.
    resetView();
    // Reuses the existing pixmap item, so overlay items and frames stay in the scene.
    if (m_imageItem)
        m_imageItem->setPixmap(m_pixmap);
    else
        addImageItem();
    fitToView(keepScale);
}

void RWGraphicsView::setPixmap(const QPixmap &pixmap, bool keepScale)
{
    m_pixmap = pixmap;
    // Deletes the old image item and detaches the frames, so the new page starts with only its
    // image.
    clearItems();
    addImageItem();
    resetView();
    fitToView(keepScale);
}

void RWGraphicsView::addImageItem()
{
    m_imageItem = new PageImageItem(m_pixmap);
    m_scene->addItem(m_imageItem);
}

void RWGraphicsView::addItem(QGraphicsItem *item)
{
    if (item) {
        // Focus is given even to an item already in the scene; only a new item is added.
        item->setFocus(Qt::MouseFocusReason);
        if (!item->scene()) {
            // Z 1 places overlays above the image item, which keeps the default of 0.
            item->setZValue(1);
            m_scene->addItem(item);
        }
    }
    update();
    viewport()->update();
    m_scene->update();
}

void RWGraphicsView::clearItems()
{
    if (m_imageItem) {
        m_scene->removeItem(m_imageItem);
        // The image item is owned here and deleted, unlike the frames, which are only detached.
        delete m_imageItem;
        m_imageItem = nullptr;
    }
    removeAnchorItems();
}

void RWGraphicsView::setAnchorItems(CustomItem *topLeft, CustomItem *topRight, CustomItem *bottomLeft,
                                    CustomItem *bottomRight, bool placeDefault)
{
    if (topLeft)
        m_topLeft = topLeft;
    if (topRight)
        m_topRight = topRight;
    if (bottomLeft)
        m_bottomLeft = bottomLeft;
    if (bottomRight)
        m_bottomRight = bottomRight;
    if (placeDefault)
        placeAnchorsAtDefault();
    // A frame already in this scene is not added twice; a frame kept from an earlier call is
    // re-added after removeAnchorItems.
    for (CustomItem *frame : {m_topLeft, m_topRight, m_bottomLeft, m_bottomRight}) {
        if (frame && frame->scene() != m_scene)
            m_scene->addItem(frame);
    }
}

void RWGraphicsView::removeAnchorItems()
{
    for (CustomItem *frame : {m_topLeft, m_topRight, m_bottomLeft, m_bottomRight}) {
        // Frames are only taken out of the scene and never deleted; the pointers are then
        // forgotten.
        if (frame && frame->scene() == m_scene)
            m_scene->removeItem(frame);
    }
    m_topLeft = m_topRight = m_bottomLeft = m_bottomRight = nullptr;
}

void RWGraphicsView::setZoomEnabled(bool enabled)
{
    m_zoomEnabled = enabled;
}

void RWGraphicsView::setPosCheckEnabled(bool enabled)
{
    m_posCheckEnabled = enabled;
}

void RWGraphicsView::zoomIn()
{
    zoomBy(float(1 + m_zoomStep));
}

void RWGraphicsView::zoomOut()
{
    zoomBy(float(1 - m_zoomStep));
}

void RWGraphicsView::onItemSelected(bool selected)
{
    m_nothingSelected = !selected;
}

void RWGraphicsView::resetView()
{
    resetTransform();
    m_scene->setSceneRect(0, 0, m_pixmap.width(), m_pixmap.height());
}

void RWGraphicsView::fitToView(bool keepScale)
{
    // An empty picture has no finite fit: the view stays reset.
    if (!hasPicture())
        return;
    // For a widget 800x600 and an image 1600x2400: sx = 0.5, sy = 0.25, so the fit is 0.25 and the
    // whole page shows.
    const double sx = double(width()) / m_pixmap.width();
    const double sy = double(height()) / m_pixmap.height();
    m_fitScale = std::min(sx, sy);
    scale(m_fitScale, m_fitScale);
    // keepScale replaces the fitted transform with the remembered zoom but still updates
    // m_fitScale, which is the lower limit for zoomBy.
    if (keepScale) {
        resetTransform();
        scale(m_currentScale, m_currentScale);
    } else {
        m_currentScale = m_fitScale;
    }
}

void RWGraphicsView::zoomBy(float factor)
{
    if (!m_zoomEnabled || !hasPicture())
        return;
    // The new scale is the current one times the factor. With a step of 0.2 and a fit of 0.25,
    // zoomOut gives 0.2, which snaps back to the fit; zoomIn gives 0.3.
    const double s = double(factor) * transform().m11();
    if (s <= m_fitScale) {
        resetTransform();
        m_currentScale = m_fitScale;
        scale(m_fitScale, m_fitScale);
    } else if (s <= 1.0) {
        m_currentScale = s;
        scale(double(factor), double(factor));
    }
}

void RWGraphicsView::panBy(QPointF offset)
{
    offset *= m_panSpeed;
    setTransformationAnchor(AnchorUnderMouse);
    // The new centre is the viewport centre shifted against the offset, in viewport pixels, and
    // scaled by m_panSpeed.
    const QPoint centre(int(viewport()->width() / 2 - offset.x()), int(viewport()->height() / 2 - offset.y()));
    centerOn(mapToScene(centre));
    // Restores the view-centre anchor so that later transforms scale about the centre.
    setTransformationAnchor(AnchorViewCenter);
}

void RWGraphicsView::wheelEvent(QWheelEvent *event)
{
    const QPoint p = event->position().toPoint();
    // Records the scene point under the cursor and its fraction of the viewport, so the point can
    // be put back under the cursor after zooming.
    const QPointF q = mapToScene(p);
    const double rx = double(p.x()) / viewport()->width();
    const double ry = double(p.y()) / viewport()->height();
    if (event->angleDelta().y() > 0)
        zoomIn();
    else
        zoomOut();
    // For a cursor at (200,150) in an 800x600 viewport, rx = ry = 0.25. The scroll values put the
    // zoomed point 200 and 150 pixels from the left and top.
    const QPointF m = transform().map(q);
    horizontalScrollBar()->setValue(int(m.x() - viewport()->width() * rx));
    verticalScrollBar()->setValue(int(m.y() - viewport()->height() * ry));
}

void RWGraphicsView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        panBy(QPointF(-5, 0));
        break;
    case Qt::Key_Up:
        panBy(QPointF(0, -5));
        break;
    case Qt::Key_Right:
        panBy(QPointF(5, 0));
        break;
    case Qt::Key_Down:
        panBy(QPointF(0, 5));
        break;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

void RWGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == m_panButton) {
        m_panPressed = true;
        // The press position is the start of the first drag delta in mouseMoveEvent.
        m_lastMousePos = event->pos();
    }
    QGraphicsView::mousePressEvent(event);
}

void RWGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == m_panButton)
        m_panPressed = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void RWGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    bool checked = false;
    // The check needs all four frames; with fewer it stays off.
    if (m_posCheckEnabled && hasAllAnchors()
        && (m_topLeft->isSelected() || m_bottomLeft->isSelected() || m_bottomRight->isSelected()
            || m_topRight->isSelected())) {
        checked = true;
        if (checkAnchorSpacing())
            emit abNormalPos();
        for (CustomItem *frame : {m_topLeft, m_bottomLeft, m_bottomRight, m_topRight}) {
            if (clampToImage(frame))
                emit abNormalPos();
        }
        qDebug() << "item moved mouse pos: " << event->pos();
        qDebug() << "item moved item pos: " << m_topLeft->pos();
    }
    // Panning needs the pan button held and no selected item, and never happens while frames are
    // being checked.
    if (!checked && m_panPressed && m_nothingSelected)
        panBy(mapToScene(event->pos()) - mapToScene(m_lastMousePos));
    // Updated on every move, so each pan uses only the delta since the last event.
    m_lastMousePos = event->pos();
    QGraphicsView::mouseMoveEvent(event);
}

bool RWGraphicsView::hasAllAnchors() const
{
    return m_topLeft && m_topRight && m_bottomLeft && m_bottomRight;
}

bool RWGraphicsView::checkAnchorSpacing()
{
    const double threshold = 7;
    const double gapX = 15;
    const double gapY = 12;
    const auto w = [](const CustomItem *f) { return f->rect().width(); };
    const auto h = [](const CustomItem *f) { return f->rect().height(); };
    // At most one overlap is fixed per call, in this order. Example: topLeft x=100, w=40, topRight
    // x=145: 140 > 138, so topLeft goes to 90 and topRight to 200.
    if (m_topLeft->x() + w(m_topLeft) > m_topRight->x() - threshold) {
        const double topRightX = m_topRight->x();
        m_topLeft->setX(topRightX - w(m_topLeft) - gapX);
        m_topRight->setX(topRightX + w(m_topLeft) + gapX);
    } else if (m_topLeft->x() + w(m_topLeft) > m_bottomRight->x() - threshold) {
        m_topLeft->setX(m_bottomRight->x() - w(m_topLeft) - gapX);
    } else if (m_bottomLeft->x() + w(m_bottomLeft) > m_topRight->x() - threshold) {
        m_bottomLeft->setX(m_topRight->x() - w(m_bottomLeft) - gapX);
    } else if (m_bottomLeft->x() + w(m_bottomLeft) > m_bottomRight->x() - threshold) {
        m_bottomLeft->setX(m_bottomRight->x() - w(m_bottomLeft) - gapX);
    } else if (m_topLeft->y() + h(m_topLeft) > m_bottomLeft->y() - threshold) {
        m_topLeft->setY(m_bottomLeft->y() - h(m_topLeft) - gapY);
    } else if (m_topRight->y() + h(m_topRight) > m_bottomRight->y() - threshold) {
        m_topRight->setY(m_bottomRight->y() - h(m_topRight) - gapY);
    } else {
        return false;
    }
    return true;
}

bool RWGraphicsView::clampToImage(CustomItem *frame)
{
    const QRectF image = m_scene->sceneRect();
    const double w = frame->rect().width();
    const double h = frame->rect().height();
    // Only one edge is corrected per call, to 1 pixel inside. For an image 1000 wide and a frame
    // 40 wide at x=980, x becomes 959.
    if (frame->x() < 0)
        frame->setX(1);
    else if (frame->y() < 0)
        frame->setY(1);
    else if (frame->y() + h > image.height())
        frame->setY(image.height() - h - 1);
    else if (frame->x() + w > image.width())
        frame->setX(image.width() - w - 1);
    else
        return false;
    return true;
}

void RWGraphicsView::setAnchorPlaces(const QVector<QPointF> &centres)
{
    m_anchorPlaces = centres;
}

void RWGraphicsView::placeAnchorsAtDefault()
{
    const QSizeF image = m_scene->sceneRect().size();
    // The array order follows the corner numbering of setAnchorPlaces (0 top-left, 1 top-right, 2
    // bottom-right, 3 bottom-left), not the order of the members.
    CustomItem *const frames[] = {m_topLeft, m_topRight, m_bottomRight, m_bottomLeft};
    for (int corner = 0; corner < 4; ++corner) {
        if (CustomItem *frame = frames[corner])
            frame->setPos(AnchorPlaces::frameOrigin(m_anchorPlaces, corner, frame->rect().size(), image));
    }
}
