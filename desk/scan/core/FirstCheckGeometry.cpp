/*
 * Page-view arithmetic as free functions on plain values, keeping no state between calls. fit
 * picks a fit scale and a label rectangle for a page, and scale multiplies that with the zoom into
 * k. labelRect, moveBox, resizeSection and pan convert between card units and label pixels through
 * k, so callers pass the current k, page extent and view on every call and check usable(k) before
 * moving anything. wheelStep changes a View's zoom and offsets together. nearCorner and edgeAt
 * decide what a mouse point grabs, and captionPlace tries caption sides in order against outlines,
 * taken areas and the view.
 */
#include "FirstCheckGeometry.h"

#include <cmath>

namespace FirstCheckGeometry {

namespace {

// The lower bound stays at 2 and only the other side follows reach: for a corner at 100, reach 2
// accepts points 99..101 and reach 3 accepts 98..101.
bool near(int corner, int point, int reach = 2)
{
    return -2 < corner - point && corner - point < reach;
}

// x always uses the default reach, so reachUp only adds the extra pixel on the y side, above the
// corner.
bool nearPoint(QPoint corner, QPoint point, int reachUp = 2)
{
    return near(corner.x(), point.x()) && near(corner.y(), point.y(), reachUp);
}

// Keeps the top-left corner of a box of size w x h (card units) inside the
// extent.
void keepInside(double &top, double &left, double width, double height, double k, QSizeF extent)
{
    // Negative values go to 0 first. Then a box whose far edge in pixels passes the extent is
    // pulled back to end exactly on it. With k 2, extent height 1000, height 100 and top 480, 960
    // > 800, so top becomes 400.
    if (top < 0)
        top = 0;
    if (left < 0)
        left = 0;
    if (top * k > extent.height() - height * k)
        top = (extent.height() - height * k) / k;
    if (left * k > extent.width() - width * k)
        left = (extent.width() - width * k) / k;
}

} // namespace

double scale(double zoomParam, double fitScale, double zoom)
{
    // For example, zoomParam 1, fitScale 0.5 and zoom 2 give k 1.
    return zoomParam * fitScale * zoom;
}

bool usable(double k)
{
    // isfinite rejects NaN and the infinities, and k > 0 rejects zero and Fit's default fitScale
    // of -1.
    return std::isfinite(k) && k > 0;
}

QRect labelRect(const PositionInfo &r, double k, int offsetX, int offsetY)
{
    // Each value is scaled, shifted by the view offset, then truncated by the cast. Left 10.7 with
    // k 2 and offsetX 5 gives x 16.
    return QRect(static_cast<int>(r.left * k - offsetX), static_cast<int>(r.top * k - offsetY),
                 static_cast<int>(r.width * k), static_cast<int>(r.height * k));
}

Fit fit(int width, int height)
{
    Fit result;
    // The longer side decides. A landscape page is scaled to 730 wide and centred in 520 high; any
    // other page is scaled to 520 high and centred in 810 wide. The fixed margin is 5. A page of
    // 1460x1000 gives fitScale 0.5 and label (5, 10, 730, 500).
    if (width > height) {
        result.fitScale = 730.0 / width;
        result.label = QRect(5, static_cast<int>((520 - height * result.fitScale) / 2), 730,
                             static_cast<int>(height * result.fitScale));
    } else {
        result.fitScale = 520.0 / height;
        result.label = QRect(static_cast<int>((810 - width * result.fitScale) / 2), 5,
                             static_cast<int>(width * result.fitScale), 520);
    }
    return result;
}

View wheelStep(View view, bool forward, double fitScale, QSize image, QSize label)
{
    if (forward) {
        // Forward: when doubling would reach one label pixel per image pixel, zoom snaps to
        // exactly 1/fitScale and the offsets stay. Otherwise zoom and offsets double together,
        // which keeps the same page point at the label's top left.
        if (fitScale * view.zoom * 2 >= 1) {
            view.zoom = 1 / fitScale;
        } else {
            view.zoom *= 2;
            view.offsetX *= 2;
            view.offsetY *= 2;
        }
    } else if (view.zoom / 2 < 1) {
        // Back: a half below 1 snaps to the plain fit with offsets 0; otherwise zoom and offsets
        // halve.
        view.zoom = 1;
        view.offsetX = 0;
        view.offsetY = 0;
    } else {
        view.zoom /= 2;
        view.offsetX /= 2;
        view.offsetY /= 2;
    }
    // room is how far the zoomed page reaches past the label, and a larger offset is cut back to
    // it.
    const double roomX = image.width() * fitScale * view.zoom - label.width();
    const double roomY = image.height() * fitScale * view.zoom - label.height();
    if (view.offsetX > roomX)
        view.offsetX = static_cast<int>(roomX);
    if (view.offsetY > roomY)
        view.offsetY = static_cast<int>(roomY);
    return view;
}

bool nearCorner(const QRect &r, QPoint point, bool reachUp)
{
    // right and bottom are x + width and y + height, which is one past QRect's right() and
    // bottom(), the lines drawRect strokes.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    return nearPoint(QPoint(r.x(), r.y()), point, reachUp ? 3 : 2) || nearPoint(QPoint(r.x(), bottom), point)
        || nearPoint(QPoint(right, r.y()), point) || nearPoint(QPoint(right, bottom), point);
}

Edge edgeAt(const QRect &r, QPoint p)
{
    const int x = r.x();
    const int y = r.y();
    const int w = r.width();
    const int h = r.height();
    // The side bands count only strictly between y + 2 and y + h - 2, and the top and bottom bands
    // only between x + 2 and x + w - 2, so corners belong to no edge. The left band reaches one
    // pixel further out than the others. Left is tested first, so in a narrow rectangle a point in
    // both side bands reads as Left.
    const bool alongVertical = y + 2 < p.y() && p.y() < y + h - 2;
    const bool alongHorizontal = x + 2 < p.x() && p.x() < x + w - 2;
    if (x - 3 < p.x() && p.x() < x + 2 && alongVertical)
        return Left;
    if (x + w - 2 < p.x() && p.x() < x + w + 2 && alongVertical)
        return Right;
    if (y - 2 < p.y() && p.y() < y + 2 && alongHorizontal)
        return Top;
    if (y + h - 2 < p.y() && p.y() < y + h + 2 && alongHorizontal)
        return Bottom;
    return NoEdge;
}

bool isObjective(const QString &type)
{
    return type == QLatin1String("SingleChoice") || type == QLatin1String("MultiChoice")
        || type == QLatin1String("Judge") || type == QLatin1String("Object");
}

void moveBox(PositionInfo &box, QPoint d, double k, QSizeF extent)
{
    // Since d is previous minus current, subtracting d/k moves the box with the mouse. A drag 10
    // pixels right at k 2 has d.x -10, and left grows by 5.
    box.top -= d.y() / k;
    box.left -= d.x() / k;
    keepInside(box.top, box.left, box.width, box.height, k, extent);
}

void resizeSection(PositionInfo &p, Edge edge, QPoint d, double k, QSizeF extent)
{
    // The step in card units, with d signed as in moveBox, so a positive d.y is a move up.
    const double dy = d.y() / k;
    const double dx = d.x() / k;
    switch (edge) {
    case Top:
        // Top: a move up grows the area and is refused once top is below 10; a move down is
        // refused when height would fall under 3. top and height change by the same amount, so the
        // bottom stays put.
        if (d.y() > 0 ? p.top < 10 : p.height + dy < 3)
            return;
        p.height += dy;
        p.top -= dy;
        return;
    case Bottom:
        // Bottom: a move down grows height, and a result under 3 is refused. A bottom that reaches
        // the extent is set to end 10 card units above it.
        if (p.height - dy < 3)
            return;
        p.height -= dy;
        if (extent.height() - p.top * k - p.height * k <= 0)
            p.height = (extent.height() - p.top * k) / k - 10;
        return;
    case Left: {
        // Left: the area is saved so the step can be undone. Growing until left is 10 or less pins
        // left at 10 and restores the old width, so the area shifts rather than stretches.
        // Shrinking is refused under width 3.
        const PositionInfo before = p;
        if (d.x() > 0) {
            p.width += dx;
            p.left -= dx;
            if (p.left <= 10) {
                p.left = 10;
                p.width = before.width;
            }
        } else {
            if (p.width + dx < 3)
                return;
            p.width += dx;
            p.left -= dx;
        }
        // The left edge never pushes the right edge against the border.
        if (extent.width() - p.left * k - p.width * k <= 10)
            p = before;
        return;
    }
    case Right:
        // Right: a result under 3 is refused. An edge within 10 pixels of the extent ends 10 card
        // units inside it: with extent width 800, k 2 and left 100, width becomes 300 - 10 = 290.
        if (p.width - dx < 3)
            return;
        p.width -= dx;
        if (extent.width() - p.left * k - p.width * k <= 10)
            p.width = (extent.width() - p.left * k) / k - 10;
        return;
    case NoEdge:
        return;
    }
}

QPoint pan(QPoint pressOffset, QPoint d, QSizeF extent, QSize label)
{
    // Here d is added to the press offsets rather than subtracted. The upper clamps run before the
    // clamp at 0, so a page smaller than the label ends at 0. With extent 1000, label 730, press
    // 200 and d 100, x is 300, which is cut to 270.
    int x = d.x() + pressOffset.x();
    int y = d.y() + pressOffset.y();
    if (x > extent.width() - label.width())
        x = static_cast<int>(extent.width() - label.width());
    if (y > extent.height() - label.height())
        y = static_cast<int>(extent.height() - label.height());
    return QPoint(x < 0 ? 0 : x, y < 0 ? 0 : y);
}

namespace {

constexpr int kCaptionGap = 3;

// For frame (10,10,100,50) and size 30x12, Above gives top-left (80, -5): right 110 less 30, and
// top 10 less 3 less 12.
QRect placeBy(const QRect &frame, QSize size, Side side)
{
    const int right = frame.x() + frame.width();
    const int bottom = frame.y() + frame.height();
    switch (side) {
    case Side::Inside:
        return QRect(QPoint(right - kCaptionGap - size.width(), bottom - kCaptionGap - size.height()), size);
    case Side::Above:
        return QRect(QPoint(right - size.width(), frame.y() - kCaptionGap - size.height()), size);
    case Side::Below:
        return QRect(QPoint(right - size.width(), bottom + kCaptionGap), size);
    case Side::Left:
        return QRect(QPoint(frame.x() - kCaptionGap - size.width(), frame.y()), size);
    case Side::Right:
        return QRect(QPoint(right + kCaptionGap, frame.y()), size);
    }
    // Reached only for a value outside the five sides.
    return QRect();
}

bool isFree(const QRect &place, const QVector<QRect> &frames, const QVector<QRect> &taken, const QRect &view)
{
    // A place must lie wholly inside the view, stay off every outline in frames and overlap no
    // taken rectangle. The first failing test ends the check.
    if (!view.contains(place))
        return false;
    for (const QRect &frame : frames) {
        if (!clearOfOutline(place, frame))
            return false;
    }
    for (const QRect &area : taken) {
        if (place.intersects(area))
            return false;
    }
    return true;
}

} // namespace

bool clearOfOutline(const QRect &r, const QRect &frame)
{
    // drawRect strokes the edges at x, x + width, y and y + height.
    const int left = frame.x();
    const int right = frame.x() + frame.width();
    const int top = frame.y();
    const int bottom = frame.y() + frame.height();
    // Each stroke becomes a band from one pixel before its line to one after, along the whole
    // side. QRect built from two points includes both ends, so a band is 3 pixels thick.
    const QRect lines[] = {QRect(QPoint(left - 1, top - 1), QPoint(right + 1, top + 1)),
                           QRect(QPoint(left - 1, bottom - 1), QPoint(right + 1, bottom + 1)),
                           QRect(QPoint(left - 1, top - 1), QPoint(left + 1, bottom + 1)),
                           QRect(QPoint(right - 1, top - 1), QPoint(right + 1, bottom + 1))};
    // Growing r by one pixel each way makes even touching a band count, which leaves one clear
    // pixel between caption and outline.
    const QRect around = r.adjusted(-1, -1, 1, 1);
    for (const QRect &line : lines) {
        if (around.intersects(line))
            return false;
    }
    return true;
}

QRect captionPlace(const QRect &frame, QSize size, const QVector<Side> &order, const QVector<QRect> &frames,
                   const QVector<QRect> &taken, const QRect &view)
{
    // The fallback passes ignore frames and taken, so a fallback place may overlap them. An empty
    // order returns a null QRect.
    for (Side side : order) {
        const QRect place = placeBy(frame, size, side);
        if (isFree(place, frames, taken, view))
            return place;
    }
    for (Side side : order) {
        const QRect place = placeBy(frame, size, side);
        if (view.contains(place))
            return place;
    }
    return order.isEmpty() ? QRect() : placeBy(frame, size, order.first());
}

} // namespace FirstCheckGeometry
