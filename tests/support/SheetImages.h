#pragma once

#include "SheetRenderer.h"
#include "SheetSpec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTransform>

// Page images of a student's answer sheet for console tests, drawn by the
// sheet renderer from tests/fixtures/answercard.json or a variant of it.
//
//   SheetImages images;
//   SheetSpec spec;
//   spec.admissionNumber = QStringLiteral("20260001");
//   spec.mark(1, 0);
//   const SheetImages::Sheet sheet = images.render(spec, dir.path(), QStringLiteral("stu1"));
class SheetImages
{
public:
    struct Sheet
    {
        QStringList paths;     // front first; empty when the pages could not be written
        QTransform toPixels;   // template coordinates -> pixels of every page
    };

    // The fixture card.
    SheetImages();
    // A card edited by the test; throws std::invalid_argument when it is not a JSON object.
    explicit SheetImages(const QByteArray &card);

    int sheetCount() const { return m_renderer.sheetCount(); }
    const veduzu::CardLayout &layout() const { return m_renderer.layout(); }

    // Writes the pages of spec.sheet as <folder>/<baseName>_<n>.png.
    Sheet render(const SheetSpec &spec, const QString &folder, const QString &baseName) const;

private:
    SheetRenderer m_renderer;
};
