/*
 * Checks how the first check dialog shows a page: fitting an image into the label, the wheel's
 * zoom steps, the events the label forwards, the colours and captions drawn for areas, paging on,
 * pages that cannot be loaded, and captions kept off frame lines. Each test builds a JVFirstCheck
 * with a FirstCheckTest probe, writes a card and plain-colour pages to the working folder and
 * calls ShowImage before inspecting the probe. Drawing is checked two ways: by grabbing the
 * label's pixels and looking for a colour near an area's top edge, and by painting drawAreas into
 * a PaintRecorder that keeps each outline and text. The answer sheet type is a global that several
 * tests switch between paints.
 */
#include "CardFixture.h"
#include "DeskTest.h"
#include "FirstCheckGeometry.h"
#include "FirstCheckTest.h"
#include "GlobalData.h"
#include "OptionGrid.h"
#include "PaintRecorder.h"
#include "SheetConf.h"
#include "SheetImages.h"
#include "TestFiles.h"

#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>

#include <cmath>
#include <memory>

using namespace CardFixture;

namespace {

// A page of one colour, written into the working folder.
QString page(const QString &name, QSize size, QColor colour = Qt::white)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // An empty path on a failed save, which then shows up as an unloadable page.
    return image.save(name) ? name : QString();
}

// A scan item for student 5001 whose answerInfo carries only zoomparam, the card-unit-to-pixel
// scale.
ScanItemInfo sheet(const QStringList &paths, double zoomParam = 1)
{
    ScanItemInfo item;
    item.stusysid = QStringLiteral("5001");
    item.imagePaths = paths;
    item.answerInfo = QStringLiteral("{\"zoomparam\":%1}").arg(zoomParam);
    return item;
}

// A loose match, each channel within 59, so blended pen pixels still count.
bool isColour(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 60 && std::abs(qGreen(pixel) - colour.green()) < 60
        && std::abs(qBlue(pixel) - colour.blue()) < 60;
}

// Whether a pixel of `colour` lies within 2 pixels of `at`.
bool colourNear(const QImage &image, QPoint at, QColor colour)
{
    // A 5 x 5 window centred on at; image.valid skips points off the image, so areas at the border
    // are probed without reading outside it.
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.valid(p) && isColour(image.pixel(p), colour))
                return true;
        }
    }
    return false;
}

// The point on an outline's top line used to sample its colour.
QPoint topMiddle(const QRect &r)
{
    return QPoint(r.x() + r.width() / 2, r.y());
}

} // namespace

// The page view of the first check: fitting, zoom, the label, the areas
// drawn over the page and a page that cannot be shown.
class TestFirstCheckView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitTable_data();
    void fitTable();
    void zoomSequence();
    void labelKeepsItsEventsFromTheDialog();
    void sectionsAndBoxesInTheirColours();
    void captionsPerAnswerSheetType_data();
    void captionsPerAnswerSheetType();
    void captionAndViewCarryOverToTheNextPage();
    void unloadablePageShowsTheNotice_data();
    void unloadablePageShowsTheNotice();
    void zeroZoomParamMapsNoArea();
    void decodedPageIsKeptUntilTheNextSheet();
    void captionsClearOfFrameLines_data();
    void captionsClearOfFrameLines();
    void screenshots();

private:
    // The fixture card's first page over a white A4 page at 150 dpi, card
    // units taken as pixels.
    void showFixturePage(const QByteArray &card = bytes());
    // What the label shows, including the areas painted over the page.
    QImage painted() { return m_probe->label()->grab().toImage(); }
    // The dialog's mapping: card units times zoomParam * fitScale * zoom, shifted by the pan
    // offsets.
    QRect labelRect(const PositionInfo &r) const
    {
        return FirstCheckGeometry::labelRect(r, m_probe->zoomParam * m_probe->fitScale * m_probe->zoom,
                                             m_probe->offsetX, m_probe->offsetY);
    }
    struct Drawn
    {
        QList<PaintRecorder::Outline> outlines;
        QStringList texts;
    };
    // Paints drawAreas once into a recorder and returns every outline and text it drew.
    Drawn record()
    {
        PaintRecorder recorder;
        {
            // The painter is scoped so painting ends before the recorder is read.
            QPainter painter(&recorder);
            m_probe->drawAreas(painter);
        }
        return {recorder.outlines(), recorder.textList()};
    }

    std::unique_ptr<JVFirstCheck> m_dialog;
    std::unique_ptr<FirstCheckTest> m_probe;
};

// Type 1 is restored each test because several tests change the global sheet type.
void TestFirstCheckView::init()
{
    GlobalData::g_iAnswerSheetType = 1;
    m_dialog.reset(new JVFirstCheck);
    m_probe.reset(new FirstCheckTest(*m_dialog));
}

void TestFirstCheckView::cleanup()
{
    // Probe first, since it holds a reference to the dialog.
    m_probe.reset();
    m_dialog.reset();
}

void TestFirstCheckView::showFixturePage(const QByteArray &card)
{
    QVERIFY(TestFiles::write(QStringLiteral("card.json"), card));
    m_dialog->ReadTemplate(QStringLiteral("card.json"));
    // Both sides of the fixture's first sheet; zoomparam 1 makes card units image pixels.
    m_dialog->setScanItem(sheet({page(QStringLiteral("a4-front.png"), QSize(1240, 1754)),
                                 page(QStringLiteral("a4-back.png"), QSize(1240, 1754))}));
    m_dialog->ShowImage();
}

// The label rectangle and fitScale for each orientation, checked on FirstCheckGeometry::fit and on
// the live dialog.
void TestFirstCheckView::fitTable_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<double>("fitScale");
    QTest::addColumn<QRect>("label");
    // Portrait is fitted by height: 2480 * 520 / 3508 is about 367.6, truncated to a 367 wide
    // label.
    QTest::newRow("portrait") << QSize(2480, 3508) << 520.0 / 3508 << QRect(221, 5, 367, 520);
    // Landscape is fitted by width to 730; 2480 * 730 / 3508 is about 516.07, so the label is 516
    // high.
    QTest::newRow("landscape") << QSize(3508, 2480) << 730.0 / 3508 << QRect(5, 1, 730, 516);
    // Equal sides take the portrait branch: 520 / 1000 gives 0.52 and a 520 x 520 label.
    QTest::newRow("square goes the portrait way") << QSize(1000, 1000) << 0.52 << QRect(145, 5, 520, 520);
}

void TestFirstCheckView::fitTable()
{
    QFETCH(QSize, image);
    QFETCH(double, fitScale);
    QFETCH(QRect, label);
    const FirstCheckGeometry::Fit fit = FirstCheckGeometry::fit(image.width(), image.height());
    QCOMPARE(fit.fitScale, fitScale);
    QCOMPARE(fit.label, label);

    m_dialog->setScanItem(sheet({page(QStringLiteral("fit.png"), image)}));
    m_dialog->ShowImage();
    QCOMPARE(m_probe->fitScale, fitScale);
    QCOMPARE(m_probe->label()->geometry(), label);
    QCOMPARE(QSize(m_probe->imageWidth, m_probe->imageHeight), image);
    // The pixmap is two pixels narrower than the label.
    QCOMPARE(m_probe->label()->pixmap(Qt::ReturnByValue).size(), QSize(label.width() - 2, label.height()));
}

// For a 2480 x 3508 image fitted at 520 / 3508, zoom doubles from 1 to 2 and 4, then stops at 3508
// / 520, where one image pixel is one screen pixel. Zooming out halves the zoom and the pan
// offsets, down to a floor of 1 where no pan room is left.
void TestFirstCheckView::zoomSequence()
{
    m_dialog->setScanItem(sheet({page(QStringLiteral("portrait.png"), QSize(2480, 3508))}));
    m_dialog->ShowImage();
    QList<double> zooms;
    for (int i = 0; i < 4; ++i) {
        m_probe->wheel(true);
        zooms << m_probe->zoom;
    }
    QCOMPARE(zooms, (QList<double>{2, 4, 3508.0 / 520, 3508.0 / 520}));

    m_probe->offsetX = 300;
    m_probe->offsetY = 500;
    zooms.clear();
    for (int i = 0; i < 3; ++i) {
        m_probe->wheel(false);
        zooms << m_probe->zoom;
        if (i == 0)
            QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(150, 250));
    }
    // From the cap, halving gives 1754 / 520 and 877 / 520; the next, about 0.84, is raised to 1
    // and the offsets reach 0.
    QCOMPARE(zooms, (QList<double>{1754.0 / 520, 877.0 / 520, 1}));
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(0, 0));

    // A doubling keeps the view's top-left corner on the same image point.
    m_probe->wheel(true);
    m_probe->offsetX = 30;
    m_probe->offsetY = 40;
    m_probe->wheel(true);
    QCOMPARE(m_probe->zoom, 4.0);
    // Offsets (30, 40) at zoom 2 double to (60, 80) at zoom 4.
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(60, 80));
}

// JVLable declares exactly six signals of its own and no slots, each passing the raw event on. A
// press on the label does not start the dialog's window move, while a press on the dialog's own
// surface does.
void TestFirstCheckView::labelKeepsItsEventsFromTheDialog()
{
    const QMetaObject &meta = JVLable::staticMetaObject;
    QStringList methods;
    // Non-signal methods are tagged " slot", so a slot added to the label breaks the comparison.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature())
                       + (meta.method(i).methodType() == QMetaMethod::Signal ? QString() : QStringLiteral(" slot"));
    QCOMPARE(methods, (QStringList{"clicked(QMouseEvent*)", "pressed(QMouseEvent*)", "doubled(QMouseEvent*)",
                                   "moved(QMouseEvent*)", "wheel(QWheelEvent*)", "paint(QPaintEvent*)"}));

    showFixturePage();
    m_probe->mouse(QEvent::MouseButtonPress, QPoint(50, 50));
    QVERIFY(!m_probe->moving);
    m_probe->mouse(QEvent::MouseButtonRelease, QPoint(50, 50));
    // The same press on the dialog itself starts moving it.
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &press);
    QVERIFY(m_probe->moving);
}

// At sheet type 1 the fill-in section is red; its option box, the objective section and the
// admission number are blue; a barcode of another page is not drawn. Types 3 and 4 then change
// what is outlined without reloading, since painted() repaints with the current type.
void TestFirstCheckView::sectionsAndBoxesInTheirColours()
{
    // The fill-in section gets two option boxes.
    QJsonObject card = CardFixture::card();
    const QVariantList block = sectionPath(0, 1) << "contents" << "branch" << 0;
    // The fill-in section's first branch gets an option area at (20, 100) with a 120 x 60 box,
    // which the dialog exposes as chooseBoxes.
    card = setAt(card, QVariantList(block) << "chooseArea", QJsonObject{{"top", 20}, {"left", 100}});
    card = setAt(card, QVariantList(block) << "choosePosition",
                 QJsonArray{QJsonObject{{"top", 0}, {"left", 0}, {"width", 120}, {"height", 60}}});
    showFixturePage(toBytes(card));
    PageInfo &front = m_probe->page.pages[0];
    // A barcode of page 1 is not drawn while page 0 is shown.
    front.barCode.pageIndex = 1;

    const QImage image = painted();
    const SectionInfo &objective = front.sections.at(0);
    const SectionInfo &fillIn = front.sections.at(1);
    QVERIFY(colourNear(image, topMiddle(labelRect(fillIn.position)), Qt::red));
    QVERIFY(colourNear(image, topMiddle(labelRect(fillIn.chooseBoxes.at(0))), Qt::blue));
    QVERIFY(colourNear(image, topMiddle(labelRect(objective.position)), Qt::blue));
    QVERIFY(colourNear(image, topMiddle(labelRect(front.ticketNum)), Qt::blue));
    QVERIFY(!colourNear(image, topMiddle(labelRect(front.barCode)), Qt::blue));

    // Type 3: the objective section is not outlined, its number labels are.
    GlobalData::g_iAnswerSheetType = 3;
    const QImage type3 = painted();
    QVERIFY(!colourNear(type3, topMiddle(labelRect(objective.position)), Qt::blue));
    QVERIFY(colourNear(type3, topMiddle(labelRect(objective.branchRects.at(1))), Qt::blue));
    QVERIFY(colourNear(type3, topMiddle(labelRect(fillIn.position)), Qt::red));

    // Type 4: frames and score bars in thin blue.
    GlobalData::g_iAnswerSheetType = 4;
    const SectionInfo &essay = front.sections.at(2);
    QVERIFY(colourNear(painted(), topMiddle(labelRect(essay.scoreBars.at(0))), Qt::blue));
    QList<QRect> thinBlue;
    // Pixels cannot tell pen width, so the recorder's outlines are searched for blue ones of width
    // 1 or less.
    for (const PaintRecorder::Outline &outline : record().outlines) {
        if (outline.colour == QColor(Qt::blue) && outline.width <= 1)
            thinBlue << outline.rect;
    }
    QVERIFY(thinBlue.contains(labelRect(essay.scoreBars.at(0))));
    QVERIFY(thinBlue.contains(labelRect(essay.topicFrames.at(0))));
}

void TestFirstCheckView::captionsPerAnswerSheetType_data()
{
    QTest::addColumn<int>("type");
    for (int type = 0; type <= 4; ++type)
        QTest::addRow("type %d", type) << type;
}

// The four fixed captions appear on every sheet type; number captions appear for types 0 to 3,
// including one for 13, and none on type 4.
void TestFirstCheckView::captionsPerAnswerSheetType()
{
    QFETCH(int, type);
    showFixturePage();
    GlobalData::g_iAnswerSheetType = type;
    const QStringList texts = record().texts;
    for (const char *caption : {"标题", "缺考", "页码", "准考证号"})
        QVERIFY2(texts.contains(QString::fromUtf8(caption)), caption);
    QStringList numbers;
    for (const QString &text : texts) {
        // The fixed caption with the same last character is excluded so only number captions
        // remain.
        if (text.endsWith(QStringLiteral("题")) && text != QStringLiteral("标题"))
            numbers << text;
    }
    if (type == 4)
        QVERIFY(numbers.isEmpty());
    else
        QVERIFY2(numbers.contains(QStringLiteral("13题")), qUtf8Printable(numbers.join(' ')));
}

// A card of two sheets of two pages gives four pages over two scan items; Btn_Next goes from page
// 1 to page 2 of 4 and keeps zoom 2 and the offsets (40, 60).
void TestFirstCheckView::captionAndViewCarryOverToTheNextPage()
{
    QVERIFY(TestFiles::write(QStringLiteral("card4.json"), TestFiles::fixture(QStringLiteral("answercard_sheets2.json"))));
    m_dialog->ReadTemplate(QStringLiteral("card4.json"));
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << page(QStringLiteral("p%1.png").arg(i), QSize(1240, 1754));
    ScanItemInfo first = sheet(paths.mid(0, 2));
    first.pageSheet = 1;
    ScanItemInfo second = sheet(paths.mid(2, 2));
    second.pageSheet = 2;
    m_dialog->setScanItemList({first, second});
    m_dialog->ShowImage();
    QLabel *caption = m_dialog->findChild<QLabel *>(QStringLiteral("label_PageIndex"));
    QCOMPARE(caption->text(), QStringLiteral("第1页/共4页"));
    m_probe->wheel(true);
    m_probe->offsetX = 40;
    m_probe->offsetY = 60;
    m_dialog->findChild<QPushButton *>(QStringLiteral("Btn_Next"))->click();
    QCOMPARE(caption->text(), QStringLiteral("第2页/共4页"));
    QCOMPARE(m_probe->zoom, 2.0);
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(40, 60));
}

// Index 1 is a removed file, 2 is text saved as .png, 5 lies past the three-path list; the notice
// ends with the path, empty for the out-of-range index.
void TestFirstCheckView::unloadablePageShowsTheNotice_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << 1 << "gone.png";
    QTest::newRow("not an image") << 2 << "text.png";
    QTest::newRow("index outside the list") << 5 << "";
}

void TestFirstCheckView::unloadablePageShowsTheNotice()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QVERIFY(TestFiles::write(QStringLiteral("text.png"), "not a picture"));
    QFile::remove(QStringLiteral("gone.png"));
    QVERIFY(TestFiles::write(QStringLiteral("card.json"), bytes()));
    m_dialog->ReadTemplate(QStringLiteral("card.json"));
    m_dialog->setScanItem(sheet({page(QStringLiteral("good.png"), QSize(1240, 1754)), QStringLiteral("gone.png"),
                                 QStringLiteral("text.png")}));
    m_dialog->ShowImage();
    // Page 0 loads, so the -1 below comes from the bad page and not from a failed start.
    QVERIFY(m_probe->fitScale > 0);

    m_probe->pageIndex = index;
    m_dialog->ShowImage();
    // An unloadable page sets fitScale to -1 and the image size to 0 x 0 and draws no outlines;
    // the caption shows index + 1 over 3 pages.
    QCOMPARE(m_probe->fitScale, -1.0);
    QCOMPARE(QSize(m_probe->imageWidth, m_probe->imageHeight), QSize(0, 0));
    QVERIFY(m_probe->label()->text().startsWith(QStringLiteral("图像无法加载")));
    QVERIFY(m_probe->label()->text().endsWith(name));
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("label_PageIndex"))->text(),
             QStringLiteral("第%1页/共3页").arg(index + 1));
    QVERIFY(record().outlines.isEmpty());

    // Wheel and drag do nothing on the notice: zoom stays 1, offsets 0, nothing picked and the
    // text unchanged.
    const QString before = m_probe->label()->text();
    m_probe->wheel(true);
    m_probe->drag(QPoint(1, 1), QPoint(40, 40));
    QCOMPARE(m_probe->zoom, 1.0);
    QCOMPARE(QPoint(m_probe->offsetX, m_probe->offsetY), QPoint(0, 0));
    QVERIFY(!m_probe->boxPicked);
    QCOMPARE(m_probe->label()->text(), before);
}

// With "zoomparam" 0 every area would map onto the label's corner and a
// drag from there would write infinite card units.
void TestFirstCheckView::zeroZoomParamMapsNoArea()
{
    showFixturePage();
    m_probe->zoomParam = 0;
    // A copy of the template before the drag, to compare positions after it.
    const TemplateInfo before = m_probe->page;
    m_probe->drag(QPoint(0, 0), QPoint(30, 25));
    QVERIFY(record().outlines.isEmpty());
    const PageInfo &front = m_probe->page.pages.at(0);
    // Every box and the objective section must still hold finite positions, and the drag must not
    // have moved them.
    for (const PositionInfo &r : {front.ticketNum, front.testmark, front.barCode, front.sections.at(0).position}) {
        QVERIFY(std::isfinite(r.top) && std::isfinite(r.left));
    }
    QCOMPARE(front.ticketNum.top, before.pages.at(0).ticketNum.top);
    QCOMPARE(front.ticketNum.left, before.pages.at(0).ticketNum.left);
    QCOMPARE(front.barCode.left, before.pages.at(0).barCode.left);
    QCOMPARE(front.sections.at(0).position.top, before.pages.at(0).sections.at(0).position.top);
}

// The page is decoded once per scan item: after its file is deleted, mouse moves and a zoom in and
// out still show the same pixmap. Only setScanItem followed by ShowImage reads the file again,
// here with a new colour.
void TestFirstCheckView::decodedPageIsKeptUntilTheNextSheet()
{
    const QString path = page(QStringLiteral("kept.png"), QSize(1240, 1754), QColor(40, 160, 40));
    m_dialog->setScanItem(sheet({path}));
    m_dialog->ShowImage();
    const QImage shown = m_probe->label()->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(QFile::remove(path));
    for (int i = 0; i < 20; ++i)
        m_probe->mouse(QEvent::MouseMove, QPoint(10 + i, 20 + i));
    m_probe->wheel(true);
    m_probe->wheel(false);
    QCOMPARE(m_probe->label()->pixmap(Qt::ReturnByValue).toImage(), shown);

    // Same path, new colour, so a fresh read shows red.
    page(QStringLiteral("kept.png"), QSize(1240, 1754), QColor(200, 40, 40));
    m_dialog->setScanItem(sheet({path}));
    m_dialog->ShowImage();
    const QImage fresh = m_probe->label()->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(isColour(fresh.pixel(100, 100), QColor(200, 40, 40)));
}

void TestFirstCheckView::captionsClearOfFrameLines_data()
{
    // Cards whose blocks and option boxes stand where the page prints them;
    // on type 2 they are relative to the section, on type 3 the blocks are
    // the numbers' own outlined labels.
    QTest::addColumn<int>("type");
    QTest::newRow("type 0") << 0;
    QTest::newRow("type 1") << 1;
}

// On a rendered sheet every caption lies clear of every frame's line and of
// every option box the card prints, where the marks are.
void TestFirstCheckView::captionsClearOfFrameLines()
{
    QFETCH(int, type);
    SheetImages images;
    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("20260001");
    const SheetImages::Sheet rendered = images.render(spec, QDir::currentPath(), QStringLiteral("clear"));
    QVERIFY(TestFiles::write(QStringLiteral("card.json"), bytes()));
    m_dialog->ReadTemplate(QStringLiteral("card.json"));
    m_dialog->setScanItem(sheet(rendered.paths, rendered.toPixels.m11()));
    m_dialog->ShowImage();
    // The type is set after ShowImage; drawAreas reads it when it paints below.
    GlobalData::g_iAnswerSheetType = type;

    // Where the page's option boxes are, as the card lays them out.
    SheetConf conf;
    QVERIFY(conf.unserialized(bytes()));
    const PageLayout &front = conf.sheets.at(0).at(0);
    QList<QRect> marks;
    for (const SheetSection &section : front.sections) {
        for (const TopicBlock &block : section.blocks) {
            // OptionGrid lays out a block's option boxes from the card; blocks without a valid
            // grid print none and are skipped.
            const OptionGrid grid = OptionGrid::forBlock(front, section, block);
            if (!grid.isValid())
                continue;
            // The grid's box from its first option over its full size, mapped to label pixels like
            // any card rectangle.
            const QRectF area(grid.firstOption.topLeft(), grid.size());
            PositionInfo card;
            card.top = area.top();
            card.left = area.left();
            card.width = area.width();
            card.height = area.height();
            marks << labelRect(card);
        }
    }
    // At least three blocks with boxes and eight captions, so the checks below are not empty.
    QVERIFY(marks.size() >= 3);

    PaintRecorder recorder;
    {
        QPainter painter(&recorder);
        m_probe->drawAreas(painter);
    }
    QVERIFY(recorder.texts().size() >= 8);
    for (const PaintRecorder::Text &text : recorder.texts()) {
        const QRect caption = text.box.toAlignedRect();
        const QString where = QStringLiteral("%1 at %2,%3 %4x%5")
                                  .arg(text.text)
                                  .arg(caption.x())
                                  .arg(caption.y())
                                  .arg(caption.width())
                                  .arg(caption.height());
        for (const PaintRecorder::Outline &outline : recorder.outlines()) {
            // The pen's stroke over each edge of the outline.
            const int half = (outline.width + 1) / 2;
            // half is the pen's reach either side of a line, rounded up: width 1 or 2 gives 1,
            // width 3 gives 2. Each stroke is a band of that reach around one side, with x + width
            // as the right side and y + height as the bottom.
            const QRect r = outline.rect;
            const int right = r.x() + r.width();
            const int bottom = r.y() + r.height();
            const QRect strokes[] = {QRect(QPoint(r.x() - half, r.y() - half), QPoint(right + half, r.y() + half)),
                                     QRect(QPoint(r.x() - half, bottom - half), QPoint(right + half, bottom + half)),
                                     QRect(QPoint(r.x() - half, r.y() - half), QPoint(r.x() + half, bottom + half)),
                                     QRect(QPoint(right - half, r.y() - half), QPoint(right + half, bottom + half))};
            for (const QRect &stroke : strokes)
                QVERIFY2(!caption.intersects(stroke),
                         qPrintable(where + QStringLiteral(" on the line of %1,%2 %3x%4")
                                                .arg(r.x())
                                                .arg(r.y())
                                                .arg(r.width())
                                                .arg(r.height())));
        }
        // Captions must also stay off the option boxes themselves, not only outline strokes.
        for (const QRect &area : qAsConst(marks))
            QVERIFY2(!caption.intersects(area), qPrintable(where + QStringLiteral(" over option boxes")));
    }
}

// Renders a sheet with one mark, screenshots the overlay, then zooms in and drags up-left; offsets
// grow by press minus current, so both end positive.
void TestFirstCheckView::screenshots()
{
    SheetImages images;
    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("20260001");
    spec.mark(1, 0);
    const SheetImages::Sheet rendered = images.render(spec, QDir::currentPath(), QStringLiteral("stu1"));
    QVERIFY(!rendered.paths.isEmpty());
    QVERIFY(TestFiles::write(QStringLiteral("card.json"), bytes()));
    m_dialog->ReadTemplate(QStringLiteral("card.json"));
    m_dialog->setScanItem(sheet(rendered.paths, rendered.toPixels.m11()));
    m_dialog->resize(1080, 710);
    m_dialog->show();
    m_dialog->ShowImage();
    QVERIFY(DeskTest::screenshot(m_dialog.get(), QStringLiteral("scan"), QStringLiteral("firstcheck_overlay.png")));
    m_probe->wheel(true);
    m_probe->drag(QPoint(200, 200), QPoint(80, 60));
    QVERIFY(m_probe->offsetX > 0 && m_probe->offsetY > 0);
    QVERIFY(DeskTest::screenshot(m_dialog.get(), QStringLiteral("scan"), QStringLiteral("firstcheck_zoom2.png")));
    m_dialog->hide();
}

DESK_TEST_MAIN(TestFirstCheckView)
#include "tst_firstcheck_view.moc"
