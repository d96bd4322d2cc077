/*
 * Wraps a SheetRenderer built from a card's JSON, the fixture answercard.json by default. Each
 * render pairs the saved page files with the page transform for the same spec.
 */
#include "SheetImages.h"

#include "TestFiles.h"

SheetImages::SheetImages()
    : SheetImages(TestFiles::fixture(QStringLiteral("answercard.json")))
{
}

SheetImages::SheetImages(const QByteArray &card)
    : m_renderer(card)
{
}

SheetImages::Sheet SheetImages::render(const SheetSpec &spec, const QString &folder, const QString &baseName) const
{
    Sheet sheet;
    sheet.paths = SheetRenderer::save(m_renderer.render(spec), folder, baseName, QStringLiteral("png"));
    sheet.toPixels = m_renderer.pageTransform(spec);
    return sheet;
}
