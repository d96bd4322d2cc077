/*
 * Draws simulated scans of answer-sheet pages from a parsed card layout. Each page is painted in
 * template units through pageTransform, which folds in resolution, scan margin, shift, skew and
 * scale. The printed parts go down first: section frames, anchors, bar code, page-number code,
 * boxes and their labels. The spec's marks are drawn over them. Once the painter ends, the pixel
 * buffer is spoilt in a fixed order: blur, uneven lighting, Gaussian noise, then speckle. Every
 * random choice is seeded from spec.seed together with a box's position or the page's position, so
 * one spec redraws the same marks and noise.
 */
#include "SheetRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <QThread>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using veduzu::CardLayout;
using veduzu::CardPage;

namespace {

// Grey of printed box outlines. kLabel is the default for printed numbers and option letters, kInk
// is the near-black of filled marks and strokes, and kRedInk is used for hand marks when
// spec.redInk is set.
const QColor kPrint(170, 170, 170);
const QColor kLabel(195, 195, 195);
const QColor kInk(25, 25, 25);
const QColor kRedInk(220, 30, 40);

// Fills the box shrunk on every side by `margin` of its own width and height, so the fill leaves
// the outline showing. For example, margin 0.1 on a 40 × 20 box leaves a 32 × 16 fill centred in
// it.
void fillInside(QPainter &p, const QRectF &box, double margin, const QColor &colour)
{
    p.fillRect(box.adjusted(box.width() * margin, box.height() * margin, -box.width() * margin,
                            -box.height() * margin),
               colour);
}

// A polyline through `points` given as shares of the box, scaled by `reach`
// about the box's middle.
void stroke(QPainter &p, const QRectF &box, double width, double reach, const QVector<QPointF> &points,
            const QColor &ink = kInk)
{
    QPen pen(ink);
    // The width is a share of the box height, with a floor of half a template unit so tiny boxes
    // still get a visible stroke.
    pen.setWidthF(std::max(0.5, width * box.height()));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPolygonF line;
    for (const QPointF &f : points) {
        // Each point is pulled toward or pushed from the box centre by `reach` before being mapped
        // to template units. With reach 0.8 the point (1.02, -0.05) becomes (0.916, 0.06), which
        // is back inside the box.
        const QPointF g = QPointF(0.5, 0.5) + (f - QPointF(0.5, 0.5)) * reach;
        line << QPointF(box.left() + g.x() * box.width(), box.top() + g.y() * box.height());
    }
    p.drawPolyline(line);
}

// The end of an arm `length` long leaving `from` at `degrees` above the
// horizontal, in shares of the box.
QPointF arm(const QRectF &box, const QPointF &from, double degrees, double length)
{
    const double a = qDegreesToRadians(degrees);
    // The x step is multiplied by height/width so `length` counts box heights on both axes, and y
    // is negated because image y grows downwards. On a 40 × 20 box, length 0.5 moves 10 units
    // whether the angle is 0° (0.25 of the width) or 90° (0.5 of the height).
    return from + QPointF(std::cos(a) * length * box.height() / box.width(), -std::sin(a) * length);
}

// A hand's check or cross, of its own shape for every box and sheet: size,
// slant, arm lengths, place, width and pen or pencil. The long arm of a
// check often runs out of the box.
void drawVariedStroke(QPainter &p, const QRectF &box, SheetSpec::Mark how, const SheetSpec &spec)
{
    // Mixes the sheet seed with the box's rounded position, so every box on every sheet draws its
    // own shape and the same spec draws it again identically. The draws below happen in a fixed
    // order, so adding or moving one changes every later shape for a given seed.
    std::mt19937 random(spec.seed * 131u + unsigned(std::lround(box.left() * 11 + box.top() * 173)));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    // Pencil a shade darker than the letter printed beneath: a stroke as
    // light as the print vanishes wherever it crosses the letter.
    const bool pencil = random() % 4 == 0;
    // Pencil grey stays at most 20 below the letter grey and never above 130; with letterGrey 200
    // it is drawn from 90..130. Ink strokes are drawn from 20..70.
    const double lightest = spec.letterGrey > 0 ? std::min(130, spec.letterGrey - 20) : 130;
    const int grey = int(pencil ? uniform(std::min(90.0, lightest), lightest) : uniform(20, 70));
    // Width varies by ±30% around spec.strokeWidth. The single slant of ±20° is added to every
    // arm's angle, so the whole mark tilts together.
    const double width = spec.strokeWidth * uniform(0.7, 1.3);
    const double slant = uniform(-20, 20);
    if (how == SheetSpec::Mark::Check) {
        // For a check, the vertex sits low and left of centre. The short arm rises up-left at
        // 115–150° and is 0.25–0.5 of the long arm. The long arm rises up-right at 40–70° and is
        // 0.7–1.6 box heights long, so it often leaves the box.
        const QPointF vertex(uniform(0.3, 0.55), uniform(0.6, 0.9));
        const double longArm = uniform(0.7, 1.6);
        const QPointF shortEnd = arm(box, vertex, uniform(115, 150) + slant, longArm * uniform(0.25, 0.5));
        const QPointF longEnd = arm(box, vertex, uniform(40, 70) + slant, longArm);
        stroke(p, box, width, 1, {shortEnd, vertex, longEnd}, QColor(grey, grey, grey));
        return;
    }
    // For a cross, two lines run through a centre near the middle, at 25–55° and 125–155° plus
    // slant. Each line is two half-arms of independent length, so the crossing point is off-centre
    // on each line.
    const QPointF centre(uniform(0.4, 0.6), uniform(0.4, 0.6));
    for (double degrees : {uniform(25, 55) + slant, uniform(125, 155) + slant}) {
        stroke(p, box, width, 1, {arm(box, centre, degrees, uniform(0.35, 0.65)),
                                  arm(box, centre, degrees + 180, uniform(0.35, 0.65))},
               QColor(grey, grey, grey));
    }
}

// Multiplies what is drawn inside `area` (rounded by `radius`) by `grey`:
// graphite over paper, print and marks alike.
void darken(QPainter &p, const QRectF &area, double radius, int grey)
{
    // Multiply blending scales every pixel under the shape by grey/255, so paper, print and
    // earlier marks all darken in proportion. Save and restore put back the painter's composition
    // mode, pen and brush for whatever is drawn next.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(grey, grey, grey));
    p.drawRoundedRect(area, radius, radius);
    p.restore();
}

// A rubbed-out mark: the eraser leaves an even residue at `spec.erasedGrey`
// in the box and smears graphite around it, 0.4 as dark as the residue:
// where `spec.smear` puts it, or over the box and 0.35 of its height
// beyond, fading out by 0.42: up to the boxes beside it, not into them.
void drawErasure(QPainter &p, const QRectF &box, const SheetSpec &spec)
{
    const double w = box.width(), h = box.height();
    // The smear's darkening is 0.4 of the residue's darkening. With erasedGrey 215 the residue
    // darkens by 40/255 ≈ 0.157, and the smear by about 0.063.
    const double smear = 0.4 * (255 - spec.erasedGrey) / 255.0;
    if (spec.smear.isNull()) {
        // The default smear is two nested rounded rectangles, each multiplied by `half`. The band
        // within 0.35 of the box height is darkened twice, to 1 - smear, and the band out to 0.42
        // only once. For erasedGrey 215, half is 247, so the inner band ends near 239 and the
        // outer near 247.
        const int half = int(std::lround(255 * std::sqrt(1 - smear)));
        darken(p, box.adjusted(-0.42 * h, -0.42 * h, 0.42 * h, 0.42 * h), 0.42 * h, half);
        darken(p, box.adjusted(-0.35 * h, -0.35 * h, 0.35 * h, 0.35 * h), 0.35 * h, half);
    } else {
        // A given smear is placed in shares of the box from its top-left corner. Its corners are
        // rounded to a quarter of its shorter side, and it is darkened once, to 1 - smear.
        const QRectF patch(box.left() + spec.smear.x() * w, box.top() + spec.smear.y() * h, spec.smear.width() * w,
                           spec.smear.height() * h);
        darken(p, patch, 0.25 * std::min(patch.width(), patch.height()), int(std::lround(255 * (1 - smear))));
    }
    // The residue is painted last and opaque, so inside the box it shows exactly erasedGrey
    // whatever the smear did beneath it.
    fillInside(p, box, 0.1, QColor(spec.erasedGrey, spec.erasedGrey, spec.erasedGrey));
}

void drawMark(QPainter &p, const QRectF &box, SheetSpec::Mark how, const SheetSpec &spec)
{
    const QColor pencil(spec.pencilGrey, spec.pencilGrey, spec.pencilGrey);
    switch (how) {
    case SheetSpec::Mark::Full:
        fillInside(p, box, 0.08, kInk);
        break;
    case SheetSpec::Mark::Light:
        fillInside(p, box, 0.1, QColor(120, 120, 120));
        break;
    case SheetSpec::Mark::Erased:
        drawErasure(p, box, spec);
        break;
    case SheetSpec::Mark::Refilled:
        // Pencil over the residue darkens it.
        drawErasure(p, box, spec);
        // Multiplying pencilGrey over the residue darkens it further. With the defaults, 215 × 170
        // / 255 gives about 143, darker than either grey alone.
        darken(p, box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1), 0,
               spec.pencilGrey);
        break;
    case SheetSpec::Mark::Pencil:
        fillInside(p, box, 0.1, pencil);
        break;
    case SheetSpec::Mark::Faint: {
        // A short stroke across the middle: less ink than a mark, more than a clean box.
        const double h = box.height() * 0.16;
        p.fillRect(QRectF(box.left() + box.width() * 0.1, box.center().y() - h / 2, box.width() * 0.8, h), kInk);
        break;
    }
    case SheetSpec::Mark::Half:
        // The fill runs from the box centre down to 0.92 of its height and is 0.84 of its width,
        // leaving the top half clean.
        p.fillRect(QRectF(box.left() + box.width() * 0.08, box.center().y(), box.width() * 0.84,
                          box.height() * 0.42),
                   kInk);
        break;
    case SheetSpec::Mark::HalfErased:
        // Grey residue with streaks of the dark fill left by the eraser.
        fillInside(p, box, 0.1, QColor(175, 175, 175));
        // Three streaks, each 0.08 of the box height tall and 0.7 of its width, start at 0.26,
        // 0.46 and 0.66 of the height.
        for (double y : {0.26, 0.46, 0.66})
            p.fillRect(QRectF(box.left() + box.width() * 0.15, box.top() + box.height() * y, box.width() * 0.7,
                              box.height() * 0.08),
                       kInk);
        break;
    case SheetSpec::Mark::Check:
        if (spec.variedStrokes) {
            drawVariedStroke(p, box, how, spec);
            break;
        }
        // The long arm runs out of the box, as hasty ticks do.
        stroke(p, box, spec.strokeWidth, spec.strokeReach, {{0.12, 0.5}, {0.4, 0.86}, {1.02, -0.05}});
        break;
    case SheetSpec::Mark::Cross:
        if (spec.variedStrokes) {
            drawVariedStroke(p, box, how, spec);
            break;
        }
        stroke(p, box, spec.strokeWidth, spec.strokeReach, {{0.1, 0.1}, {0.9, 0.9}});
        stroke(p, box, spec.strokeWidth, spec.strokeReach, {{0.9, 0.1}, {0.1, 0.9}});
        break;
    case SheetSpec::Mark::Dot: {
        // Somewhere inside the box, a different place for every box and sheet.
        std::mt19937 place(spec.seed * 31u + unsigned(std::lround(box.left() * 7 + box.top() * 131)));
        std::uniform_real_distribution<double> inside(0.2, 0.8);
        const double d = spec.dotSize * box.height();
        const QPointF centre(box.left() + inside(place) * box.width(), box.top() + inside(place) * box.height());
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(centre, d / 2, d / 2);
        // The brush is cleared because box outlines drawn later with drawRect would otherwise be
        // filled with ink.
        p.setBrush(Qt::NoBrush);
        break;
    }
    }
}

void drawHandMark(QPainter &p, const QRectF &box, bool red)
{
    // A filled ellipse inset by 0.1 on each side. The brush is cleared afterwards for the same
    // reason as after the dot.
    p.setPen(Qt::NoPen);
    p.setBrush(red ? kRedInk : kInk);
    p.drawEllipse(box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1));
    p.setBrush(Qt::NoBrush);
}

// Fonts need a GUI application and are only used from its thread; pages
// drawn elsewhere get their boxes without the printed labels.
bool canDrawText()
{
    // qobject_cast yields null both when no application exists and when it is only a
    // QCoreApplication. So text is drawn only with a GUI application, and only on its thread.
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication *>(app) && QThread::currentThread() == app->thread();
}

void label(QPainter &p, const QRectF &box, const QString &text, const QColor &colour = kLabel, bool bold = false,
           double size = 0.55)
{
    if (!canDrawText())
        return;
    // Starts from the painter's current font and leaves the new font and pen set on the painter;
    // callers set their own pen before the next outline. The pixel size is never below 6.
    QFont font = p.font();
    font.setPixelSize(std::max(6, int(box.height() * size)));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// A plain sans-serif glyph `size` × the box height tall with strokes
// `strokeWidth` (template units) wide, centred in the box: the font's
// outline, filled and traced with a pen that widens the font's own stems
// to that width.
void plainLetter(QPainter &p, const QRectF &box, const QString &text, const QColor &colour, double size,
                 double strokeWidth)
{
    if (!canDrawText())
        return;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(100);
    QPainterPath stem, glyph;
    stem.addText(0, 0, font, QStringLiteral("I"));
    glyph.addText(0, 0, font, text);
    const QRectF bounds = glyph.boundingRect();
    const double k = size * box.height() / stem.boundingRect().height();
    // Tracing the outline with a pen this wide adds half its width on each side of every stem,
    // bringing the I's stem to strokeWidth. When the font's stem is already that wide or wider, no
    // pen is used and the letter keeps the font's weight. The pen also grows the glyph's outer
    // size by the same amount.
    const double widening = strokeWidth - stem.boundingRect().width() * k;
    QTransform place;
    place.translate(box.center().x(), box.center().y());
    place.scale(k, k);
    // The steps apply last-first: the glyph's bounds centre moves to the origin, is scaled by k,
    // and is then moved to the box centre.
    place.translate(-bounds.center().x(), -bounds.center().y());
    p.save();
    // Antialiasing is on only between save and restore, so the rest of the page stays hard-edged.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour, widening);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(widening > 0 ? pen : QPen(Qt::NoPen));
    p.setBrush(colour);
    p.drawPath(place.map(glyph));
    p.restore();
}

// What a box prints: the card's letter, or on a judgement's box the sheet's
// own sign when it has one (cards often list A and B for a judgement and
// print T and F).
QString printedLetter(const veduzu::ObjectiveQuestion &q, int option, const SheetSpec &spec)
{
    // When the card gives no label for this option, the box prints the letter at that index
    // counting from A, so option 2 prints C.
    const QString listed = q.labels.value(option, QString(QChar('A' + option)));
    // For a question whose isJudgement() is true, judgementLetters overrides the letter by index
    // and falls back to the listed letter past its end. With T,F, option 0 prints T and option 2
    // keeps its listed letter.
    return q.isJudgement() ? spec.judgementLetters.value(option, listed) : listed;
}

void drawOptionLetter(QPainter &p, const veduzu::ObjectiveQuestion &q, int option, const QColor &colour,
                      const SheetSpec &spec)
{
    const QRectF &box = q.options[option];
    const QString letter = printedLetter(q, option, spec);
    if (spec.letterStroke > 0)
        plainLetter(p, box, letter, colour, spec.letterSize, spec.letterStroke * SheetRenderer::TemplateDpi / 25.4);
    else
        label(p, box, letter, colour, spec.boldLetters, spec.letterSize);
}

void drawBarcode(QPainter &p, const QRectF &box, const QString &text)
{
    if (text.isEmpty() || box.isEmpty())
        return;
    // Code128 is encoded with no quiet zone at height 1, so row 0 of the matrix holds one bit per
    // module. The text goes in as UTF-8 via toStdString.
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                      .setMargin(0)
                                      .encode(text.toStdString(), 0, 1);
    const int modules = bits.width();
    if (modules <= 0)
        return;
    // The module width is capped at 3 template units and at 0.85 of the box width spread over all
    // modules. For example, 60 modules in a 300-unit box give 4.25, which is capped to 3, so the
    // code is 180 wide and centred.
    const double module = std::min(3.0, box.width() * 0.85 / modules);
    const double left = box.center().x() - module * modules / 2;
    const QRectF bars(left, box.top() + box.height() * 0.1, module * modules, box.height() * 0.8);
    for (int x = 0; x < modules; ++x) {
        if (bits.get(x, 0))
            p.fillRect(QRectF(left + x * module, bars.top(), module, bars.height()), Qt::black);
    }
}

QVector<int> scoreCells(const veduzu::ScoreBar &bar, double score)
{
    QVector<double> wanted;
    // Splits a score into cells for tens, units and a half: 23.5 wants 20, 3 and 0.5; 7 wants only
    // 7; 10 wants 10 and 0. Values are matched exactly against bar.cellValues, and any value
    // without a cell is dropped.
    const int tens = int(score / 10) * 10;
    if (tens >= 10)
        wanted.append(tens);
    wanted.append(int(std::floor(score)) % 10);
    if (score - std::floor(score) >= 0.5)
        wanted.append(0.5);
    QVector<int> cells;
    for (double w : wanted) {
        const int k = bar.cellValues.indexOf(w);
        if (k >= 0)
            cells.append(k);
    }
    return cells;
}

// Two passes of a separable box filter: a cheap stand-in for a scanner's
// optical blur.
void blur(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    // For RGB32 only the first three bytes of each pixel are blurred; the fourth is left as it is.
    const int bytes = image.format() == QImage::Format_Grayscale8 ? 1 : 4;
    const int channels = bytes == 1 ? 1 : 3;
    const int w = image.width(), h = image.height();
    std::vector<int> line;
    auto pass = [&](int count, int length, auto at) {
        // Each row or column is copied into `line` first, so the running average reads unblurred
        // values while writing back in place.
        line.resize(size_t(length));
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                for (int k = 0; k < length; ++k)
                    line[size_t(k)] = *at(i, k, c);
                // The running sum starts over the window around index 0, with out-of-range indices
                // clamped so edge pixels are repeated. Each step writes the average of 2·radius+1
                // values, then adds the value entering on the right and drops the one leaving on
                // the left. Radius 2 averages 5 pixels, and integer division rounds down.
                int sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += line[size_t(std::clamp(k, 0, length - 1))];
                for (int k = 0; k < length; ++k) {
                    *at(i, k, c) = uchar(sum / (2 * radius + 1));
                    sum += line[size_t(std::min(k + radius + 1, length - 1))]
                           - line[size_t(std::max(k - radius, 0))];
                }
            }
        }
    };
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Two rounds of a horizontal then vertical box pass give a tent-shaped kernel, softer than a
    // single box.
    for (int round = 0; round < 2; ++round) {
        pass(h, w, [&](int y, int x, int c) { return bits + y * stride + x * bytes + c; });
        pass(w, h, [&](int x, int y, int c) { return bits + y * stride + x * bytes + c; });
    }
}

// Uneven lighting: the page grows darker towards its bottom edge by
// `downwards` and towards its corners by `vignette` (of the brightness).
void shade(QImage &image, double downwards, double vignette)
{
    const int bytes = image.format() == QImage::Format_Grayscale8 ? 1 : 4;
    const int channels = bytes == 1 ? 1 : 3;
    const int w = image.width(), h = image.height();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    // `corner` is the squared distance from the centre to a corner, so across + down runs from 0
    // at the centre to 1 at the corners. The floor of 1 avoids dividing by zero for a one-pixel
    // image.
    const double corner = std::max(1.0, cx * cx + cy * cy);
    std::vector<double> across(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        across[size_t(x)] = (x - cx) * (x - cx) / corner;
    for (int y = 0; y < h; ++y) {
        // Row brightness falls linearly from 1 on the top row to 1 - downwards on the bottom row.
        const double row = 1 - std::clamp(downwards, 0.0, 1.0) * y / std::max(1, h - 1);
        const double down = (y - cy) * (y - cy) / corner;
        uchar *px = image.scanLine(y);
        for (int x = 0; x < w; ++x, px += bytes) {
            // factor is in 256ths, and clamping both inputs to 0..1 keeps it from going negative.
            // With lighting 0.2 the bottom row's factor is 205, which turns white 255 into 204.
            const int factor
                = int(std::lround(256 * row * (1 - std::clamp(vignette, 0.0, 1.0) * (across[size_t(x)] + down))));
            for (int c = 0; c < channels; ++c)
                px[c] = uchar((px[c] * factor) >> 8);
        }
    }
}

// Speckle: square grains of `grain` pixels turned black or white, together
// `share` of the page.
void sprinkle(QImage &image, double share, int grain, unsigned seed)
{
    const int bytes = image.format() == QImage::Format_Grayscale8 ? 1 : 4;
    const int channels = bytes == 1 ? 1 : 3;
    const int g = std::max(1, grain);
    // w and h are the ranges a grain's top-left corner may take, so the whole g × g grain stays on
    // the image. An image smaller than one grain is left untouched.
    const int w = image.width() - g + 1, h = image.height() - g + 1;
    if (w <= 0 || h <= 0)
        return;
    std::mt19937 random(seed);
    // The grain count is chosen so their pixels add up to `share` of the page. Share 0.01 of a
    // 1000 × 1000 page with grain 2 gives 2500 grains of 4 pixels each. Grains may overlap, so
    // fewer pixels can change.
    const qint64 count = qint64(std::lround(std::clamp(share, 0.0, 1.0) * image.width() * image.height() / (g * g)));
    std::uniform_int_distribution<int> column(0, w - 1), row(0, h - 1);
    for (qint64 k = 0; k < count; ++k) {
        const int x = column(random), y = row(random);
        // Grains alternate black and white by their index, and only the colour channels are
        // written.
        const uchar value = k % 2 ? 255 : 0;
        for (int dy = 0; dy < g; ++dy) {
            uchar *px = image.scanLine(y + dy) + x * bytes;
            for (int i = 0; i < g * bytes; ++i) {
                if (i % bytes < channels)
                    px[i] = value;
            }
        }
    }
}

}

// Parses the card once; every render reads m_layout without changing it.
SheetRenderer::SheetRenderer(const QByteArray &card)
    : m_layout(CardLayout::parse(card))
{
}

QTransform SheetRenderer::pageTransform(const SheetSpec &spec) const
{
    // The transform is built from the first page's size, or from 1240 × 1754 when the layout has
    // no pages.
    const QSizeF size = m_layout.pages.isEmpty() ? QSizeF(1240, 1754) : m_layout.pages.first().size;
    // Template units map to pixels at dpi / TemplateDpi. QTransform applies the steps below to a
    // point in reverse order. It centres the page on the origin, scales by spec.scale and rotates
    // by skewDegrees about the page centre. It then moves to the centre inside the scan margin
    // plus shift, and finally scales to pixels.
    const double k = spec.dpi / TemplateDpi;
    QTransform t;
    t.scale(k, k);
    t.translate(spec.scanMargin + size.width() / 2 + spec.shift.x(),
                spec.scanMargin + size.height() / 2 + spec.shift.y());
    t.rotate(spec.skewDegrees);
    t.scale(spec.scale, spec.scale);
    t.translate(-size.width() / 2, -size.height() / 2);
    return t;
}

QVector<QImage> SheetRenderer::render(const SheetSpec &spec) const
{
    QVector<QImage> pages;
    // Pages come in the order pagesOfSheet returns, each rendered independently from the same
    // spec.
    for (int position : m_layout.pagesOfSheet(spec.sheet))
        pages.append(renderPage(spec, position));
    return pages;
}

QImage SheetRenderer::renderPage(const SheetSpec &spec, int position) const
{
    const CardPage &page = m_layout.pages[position];
    const double k = spec.dpi / TemplateDpi;
    // The image covers the page plus scanMargin on each side, at dpi. For example, a page 1240
    // units wide with margin 20 at 300 dpi is 2560 pixels wide.
    QImage image(int(std::lround((page.size.width() + 2 * spec.scanMargin) * k)),
                 int(std::lround((page.size.height() + 2 * spec.scanMargin) * k)),
                 spec.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setTransform(pageTransform(spec));
    // Drawing without antialiasing keeps boxes and fills hard-edged; only plainLetter turns it on,
    // for its glyphs.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen outline(kPrint);
    outline.setWidthF(1.0);

    QPen frame(QColor(60, 60, 60));
    frame.setWidthF(2.0);
    p.setPen(frame);
    for (const QRectF &section : page.sections)
        p.drawRect(section);
    // Bit a of droppedAnchors leaves out anchor a, so mask 5 drops anchors 0 and 2.
    for (int a = 0; a < 4; ++a) {
        if (!(spec.droppedAnchors & (1 << a)))
            p.fillRect(page.anchors[a], Qt::black);
    }
    if (!page.barCode.isNull())
        drawBarcode(p, page.barCode, spec.admissionNumber);
    if (!page.absentMark.isNull()) {
        p.setPen(outline);
        p.drawRect(page.absentMark);
        if (spec.absent)
            drawMark(p, page.absentMark, SheetSpec::Mark::Full, spec);
    }
    if (!page.pageNumber.isNull() && spec.printPageNumber) {
        const QVector<QRectF> cells = CardLayout::pageNumberCells(page.pageNumber);
        for (int c = 0; c < cells.size(); ++c) {
            // The page's code is its position plus one in binary, one cell per bit starting at bit
            // 0, so position 2 fills cells 0 and 1. Counting from one keeps the first page's code
            // from being blank.
            if ((position + 1) & (1 << c))
                p.fillRect(cells[c].adjusted(1, 1, -1, -1), Qt::black);
        }
    }

    // Option letters use letterGrey when it is above 0, and kLabel otherwise.
    const QColor letters = spec.letterGrey > 0 ? QColor(spec.letterGrey, spec.letterGrey, spec.letterGrey) : kLabel;
    for (const veduzu::ObjectiveQuestion &q : page.questions) {
        // A question without marks gets an empty map, and mark indices beyond q.options are never
        // looked at.
        const QMap<int, SheetSpec::Mark> marks = spec.marks.value(q.ix);
        for (int c = 0; c < q.options.size(); ++c) {
            p.setPen(outline);
            p.drawRect(q.options[c]);
            // The outline is drawn first, then the letter, then the mark, so a mark covers the
            // letter printed in its box.
            if (spec.optionLetters)
                drawOptionLetter(p, q, c, letters, spec);
            if (marks.contains(c))
                drawMark(p, q.options[c], marks.value(c), spec);
        }
    }
    for (const veduzu::ChoiceBox &box : page.choices) {
        p.setPen(outline);
        p.drawRect(box.rect);
        label(p, box.rect, QString::number(box.num));
        if (spec.chosenOptional.contains(box.ix))
            drawMark(p, box.rect, SheetSpec::Mark::Full, spec);
    }
    for (const veduzu::FillItem &item : page.fills) {
        p.setPen(outline);
        p.drawRect(item.judgeRect);
        label(p, item.judgeRect, QString::number(item.num));
        if (spec.rightFills.contains(item.ix))
            drawHandMark(p, item.judgeRect, spec.redInk);
    }
    for (const veduzu::ScoreBar &bar : page.scoreBars) {
        const QVector<QRectF> cells = bar.cells();
        for (int c = 0; c < cells.size(); ++c) {
            p.setPen(outline);
            p.drawRect(cells[c]);
            label(p, cells[c], QString::number(bar.cellValues[c]));
        }
        // A score is looked up under the bar's first ix and its block index, as in "12-0"; a bar
        // without ixs uses 0.
        const QString key = QString("%1-%2").arg(bar.ixs.value(0)).arg(bar.blockIndex);
        if (spec.scores.contains(key)) {
            for (int c : scoreCells(bar, spec.scores.value(key)))
                drawHandMark(p, cells[c], spec.redInk);
        }
    }
    // Ending the painter finishes all drawing before the passes below write straight into the
    // pixel buffer.
    p.end();

    // Blur comes before noise and speckle so those stay sharp. Speckle comes last so its grains
    // are pure black and white.
    if (spec.blur > 0)
        blur(image, int(std::lround(spec.blur)));
    if (spec.lighting > 0 || spec.vignette > 0)
        shade(image, spec.lighting, spec.vignette);
    if (spec.noise > 0) {
        // A table of normal deviates walked by a cheap generator: noise for a
        // whole page in a few milliseconds.
        std::mt19937 random(spec.seed * 7919u + unsigned(position));
        std::normal_distribution<double> gauss(0, spec.noise);
        // Deviates are rounded once into a 65536-entry table. The linear congruential step below
        // uses its top 16 bits as the index, so each pixel costs one multiply-add. Seeding with
        // the page position gives each page of a sheet its own noise.
        std::vector<int> table(65536);
        for (int &v : table)
            v = int(std::lround(gauss(random)));
        uint32_t state = random();
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return table[state >> 16];
        };
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y) {
            if (spec.grey) {
                uchar *line = image.scanLine(y);
                for (int x = 0; x < w; ++x)
                    line[x] = uchar(std::clamp(line[x] + next(), 0, 255));
                continue;
            }
            uchar *bytes = image.scanLine(y);
            // In colour, one deviate goes to all three channels so the noise stays grey; results
            // are clamped to 0..255.
            for (int x = 0; x < w; ++x, bytes += 4) {
                const int n = next();
                for (int c = 0; c < 3; ++c)
                    bytes[c] = uchar(std::clamp(bytes[c] + n, 0, 255));
            }
        }
    }
    if (spec.salt > 0)
        sprinkle(image, spec.salt, spec.saltGrain, spec.seed * 104729u + unsigned(position));
    return image;
}

QStringList SheetRenderer::save(const QVector<QImage> &pages, const QString &dir, const QString &baseName,
                                const QString &format, int quality)
{
    QStringList paths;
    for (int i = 0; i < pages.size(); ++i) {
        // Files are numbered from 1, so pages with baseName "sheet" in png become sheet_1.png,
        // sheet_2.png and so on.
        const QString path = QDir(dir).filePath(QString("%1_%2.%3").arg(baseName).arg(i + 1).arg(format));
        // The upper-cased format picks Qt's image writer. On the first failure an empty list is
        // returned, though pages already written stay on disk.
        if (!pages[i].save(path, format.toUpper().toLatin1().constData(), quality))
            return QStringList();
        paths.append(path);
    }
    return paths;
}
