#pragma once

#include "TemplateInfo.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVector>

// The arithmetic of the first check's page view on plain values: card units
// to label pixels, fitting a page into the view, zoom steps, the hit tests
// of corners and edges, and moving and resizing areas. k is the scale in
// label pixels per card unit; an extent is the zoomed page in label pixels.
namespace FirstCheckGeometry {

// k = zoomParam x fitScale x zoom.
double scale(double zoomParam, double fitScale, double zoom);
// Only a finite k above 0 maps areas; anything else would write infinite or
// undefined card units.
bool usable(double k);

// The label rectangle of a card rectangle, each value truncated.
QRect labelRect(const PositionInfo &r, double k, int offsetX, int offsetY);

struct Fit
{
    double fitScale = -1;
    QRect label;
};
// A page of width x height pixels (both above 0) fitted into the view.
Fit fit(int width, int height);

struct View
{
    double zoom = 1;
    int offsetX = 0;
    int offsetY = 0;
};
// One wheel step: forward doubles up to one label pixel per image pixel,
// back halves down to 1; the offsets follow and stay inside the page.
View wheelStep(View view, bool forward, double fitScale, QSize image, QSize label);

// Whether `point` is near a corner of `r`, tested top-left, bottom-left,
// top-right, bottom-right. `reachUp`: the top-left corner reaches one pixel
// further up (the admission-number box).
bool nearCorner(const QRect &r, QPoint point, bool reachUp = false);

enum Edge { NoEdge = -1, Top = 0, Bottom = 1, Left = 2, Right = 3 };
// The edge of `r` under `point`, tested left, right, top, bottom.
Edge edgeAt(const QRect &r, QPoint point);
// "SingleChoice", "MultiChoice", "Judge" and "Object".
bool isObjective(const QString &type);

// The box follows a step d (previous minus current label position) and
// stays inside the extent.
void moveBox(PositionInfo &box, QPoint d, double k, QSizeF extent);
// One resize step of an edge with its limits; a left-edge step that would
// leave 10 pixels or less to the right border is undone.
void resizeSection(PositionInfo &position, Edge edge, QPoint d, double k, QSizeF extent);

// Panning from the press: the offsets at the press plus the step, kept
// inside the extent and not below 0.
QPoint pan(QPoint pressOffset, QPoint d, QSizeF extent, QSize label);

// Where a caption may sit by its frame, 3 pixels off it: inside at the
// bottom right; above or below, right-aligned; left or right, top-aligned.
enum class Side { Inside, Above, Below, Left, Right };

// Whether `r` keeps at least one pixel off the outline of `frame` as the
// view draws it: a 2 pixel pen centred on the rectangle's edges.
bool clearOfOutline(const QRect &r, const QRect &frame);

// The place of a caption of `size` by `frame`: the first side of `order`
// whose place lies inside `view`, clear of every outline of `frames` and
// apart from every rectangle of `taken`. When no side is free, the first
// side's place that lies inside the view, else the first side's place.
QRect captionPlace(const QRect &frame, QSize size, const QVector<Side> &order, const QVector<QRect> &frames,
                   const QVector<QRect> &taken, const QRect &view);

} // namespace FirstCheckGeometry
