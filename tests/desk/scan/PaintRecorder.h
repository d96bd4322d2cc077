/*
 * Records drawing instead of rasterising it. A QPainter opened on this device gets the nested
 * Engine, which keeps the last pen from its state updates. The Engine appends one Outline per
 * rectangle and one Text per text item, and it drops pixmaps and polygons. Tests read the lists
 * back once the painter has ended.
 */
#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRect>
#include <QStringList>
#include <QTextItem>

// A paint device that records what is drawn on it: outlined rectangles with
// their pen and texts with their position.
class PaintRecorder : public QPaintDevice
{
public:
    struct Outline
    {
        QRect rect;
        QColor colour;
        int width;
    };
    struct Text
    {
        QString text;
        QPointF at;
        // From the ascent above the baseline to the descent below it.
        QRectF box;
    };

    PaintRecorder() = default;
    // The engine is mutable so that this const override can return it.
    QPaintEngine *paintEngine() const override { return &m_engine; }

    // Returns copies, so reading them does not stop later drawing from appending.
    QList<Outline> outlines() const { return m_engine.outlines; }
    QList<Text> texts() const { return m_engine.texts; }
    QStringList textList() const
    {
        QStringList list;
        for (const Text &t : m_engine.texts)
            list << t.text;
        return list;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            // A 2000 by 2000 device, so the painter's default viewport covers drawing up to those
            // coordinates.
            return 2000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Whatever devicePixelRatioFScale() returns, cast to int.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            // Every metric not listed reports 1000.
            return 1000;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        QList<Outline> outlines;
        QList<Text> texts;
        QPen pen;

        Engine()
            : QPaintEngine(AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            // Only pen changes are tracked. Brush, font and transform updates are ignored, so
            // outlines carry the colour and width that were current when they were drawn.
            if (state.state() & DirtyPen)
                pen = state.pen();
        }
        void drawRects(const QRect *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                outlines.append({rects[i], pen.color(), pen.width()});
        }
        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                outlines.append({rects[i].toRect(), pen.color(), pen.width()});
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QFontMetricsF metrics(item.font());
            // The box starts at the baseline minus the ascent and is as wide as the text's
            // advance. For example, text at (10, 50) with ascent 12 and descent 3 gives QRectF(10,
            // 38, advance, 15).
            texts.append({item.text(), p,
                          QRectF(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                                 metrics.ascent() + metrics.descent())});
        }
        Type type() const override { return User; }
    };
    mutable Engine m_engine;
};
