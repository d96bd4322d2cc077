/*
 * Renders an answer sheet with the first option of the first question marked and writes its pages
 * as PNG files named after the given prefix into a temporary folder. It then checks, through the
 * sheet's template-to-pixel transform, that the marked option is drawn dark and the next option is
 * left light.
 */
#include "DeskTest.h"
#include "SheetImages.h"

#include <QImage>
#include <QTemporaryDir>

namespace {
// Maps a template point to pixel coordinates, rounds it to the nearest pixel and returns that
// pixel's grey level, from 0 (black) to 255 (white).
int greyAt(const QImage &page, const QTransform &toPixels, const QPointF &templatePoint)
{
    return qGray(page.pixel(toPixels.map(templatePoint).toPoint()));
}
}

// The page images console tests work on: files in the test's folder, and
// template rectangles that land on what was drawn for them.
class TestSheetImages : public QObject
{
    Q_OBJECT
private slots:
    void rendersMarksWhereTheTemplateSays();
};

void TestSheetImages::rendersMarksWhereTheTemplateSays()
{
    const SheetImages images;
    QVERIFY(images.sheetCount() >= 1);
    const veduzu::ObjectiveQuestion question = images.layout().pages.first().questions.first();
    QVERIFY(question.options.size() >= 2);

    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("20260001");
    spec.mark(question.ix, 0);
    QTemporaryDir dir;
    const SheetImages::Sheet sheet = images.render(spec, dir.path(), QStringLiteral("stu1"));
    QCOMPARE(sheet.paths.size(), images.layout().pagesOfSheet(0).size());
    QCOMPARE(sheet.paths.first(), dir.filePath(QStringLiteral("stu1_1.png")));

    const QImage front(sheet.paths.first());
    QVERIFY(!front.isNull());
    // The thresholds 100 and 150 leave a gap between dark and light, so slight anti-aliasing near
    // the centre cannot make both checks pass.
    QVERIFY(greyAt(front, sheet.toPixels, question.options[0].center()) < 100);
    QVERIFY(greyAt(front, sheet.toPixels, question.options[1].center()) > 150);
}

DESK_TEST_MAIN(TestSheetImages)
#include "tst_sheetimages.moc"
