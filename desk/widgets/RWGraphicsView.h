#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QVector>

class CustomItem;
class QGraphicsPixmapItem;
class RWGraphicsScene;

// Shows one sheet page fitted to the widget, zooms between the fitted scale
// and the image's own pixels, pans by dragging or with the arrow keys, and
// carries the items laid over the page. Scene coordinates are the image's
// pixels. Four anchor frames (not owned) can be kept inside the image and
// apart from each other while they are dragged.
class RWGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit RWGraphicsView(QWidget *parent = nullptr);
    ~RWGraphicsView() override;

    // A new picture; items and frames stay.
    void setImage(const QImage &image, bool keepScale);
    // A new picture and a new start: the frames are forgotten.
    void setPixmap(const QPixmap &pixmap, bool keepScale);
    void addItem(QGraphicsItem *item);
    void clearItems();
    // Where the default placement centres the frames, corner k = 0 top-left,
    // 1 top-right, 2 bottom-right, 3 bottom-left: the places of the card's
    // anchors on the picture (AnchorPlaces). Without four, the frames go 50
    // pixels in from the picture's corners.
    void setAnchorPlaces(const QVector<QPointF> &centres);
    // A null frame keeps the one remembered for its corner.
    void setAnchorItems(CustomItem *topLeft, CustomItem *topRight, CustomItem *bottomLeft, CustomItem *bottomRight,
                        bool placeDefault);
    void removeAnchorItems();
    void setZoomEnabled(bool enabled);
    void setPosCheckEnabled(bool enabled);
    void zoomIn();
    void zoomOut();

signals:
    void abNormalPos();

public slots:
    void onItemSelected(bool selected);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool hasPicture() const;
    void resetView();
    void addImageItem();
    void fitToView(bool keepScale);
    void zoomBy(float factor);
    void panBy(QPointF offset);
    bool hasAllAnchors() const;
    bool checkAnchorSpacing();
    bool clampToImage(CustomItem *frame);
    void placeAnchorsAtDefault();

    Qt::MouseButton m_panButton = Qt::LeftButton;
    double m_panSpeed = 1.0;
    double m_zoomStep = 0.2;
    bool m_panPressed = false;
    double m_currentScale = 1.2;
    QPoint m_lastMousePos;
    QPixmap m_pixmap;
    RWGraphicsScene *m_scene = nullptr;
    QGraphicsPixmapItem *m_imageItem = nullptr;
    double m_fitScale = 0;
    bool m_zoomEnabled = true;
    bool m_posCheckEnabled = false;
    CustomItem *m_topLeft = nullptr;
    CustomItem *m_topRight = nullptr;
    CustomItem *m_bottomLeft = nullptr;
    CustomItem *m_bottomRight = nullptr;
    QVector<QPointF> m_anchorPlaces;
    bool m_nothingSelected = true;
};
