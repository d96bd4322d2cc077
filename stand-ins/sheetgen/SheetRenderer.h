#ifndef SHEETGEN_SHEETRENDERER_H
#define SHEETGEN_SHEETRENDERER_H

#include "CardLayout.h"
#include "SheetSpec.h"

#include <QImage>
#include <QStringList>
#include <QTransform>
#include <QVector>

// Draws the pages of one answer sheet from an answer-card template, in the
// conventions the veduzu engine reads (anchors, bar code, page-number code,
// absent mark, option boxes, choice boxes, score bars).
class SheetRenderer
{
public:
    // Throws std::invalid_argument when the card is not a JSON object.
    explicit SheetRenderer(const QByteArray &card);

    int sheetCount() const { return m_layout.sheetCount(); }
    const veduzu::CardLayout &layout() const { return m_layout; }

    // The pages of spec.sheet, front first. Safe to call from several threads.
    QVector<QImage> render(const SheetSpec &spec) const;
    // Template coordinates -> pixels of a rendered page.
    QTransform pageTransform(const SheetSpec &spec) const;

    // Writes the pages as <dir>/<baseName>_<n>.<format> ("png", "bmp" or
    // "jpg"). `quality`: JPEG quality, or the PNG compression as Qt takes it
    // (the default compresses lightly: noisy pages take long to squeeze and
    // gain little).
    static QStringList save(const QVector<QImage> &pages, const QString &dir, const QString &baseName,
                            const QString &format, int quality = 80);

    static constexpr double TemplateDpi = 150.0;

private:
    QImage renderPage(const SheetSpec &spec, int position) const;

    veduzu::CardLayout m_layout;
};

#endif
