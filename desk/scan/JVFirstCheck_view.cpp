/*
 * Draws the shown page and the template's areas over it. ShowImage decodes the page (cached by
 * path) and fits it into the label through Geometry::fit. It then scales the page by the fit scale
 * times the zoom and shows the part that starts at the pan offset; the wheel changes zoom and
 * offset and redraws. ImagePaint paints on the label: it draws every frame of this page first,
 * then places the captions one by one so that none covers a frame's line, an option block or an
 * earlier caption. Areas are drawn only while shownPage gives a page.
 */
#include "JVFirstCheck.h"
#include "ui_FirstCheck.h"

#include "DeskGlobalData.h"
#include "FirstCheckGeometry.h"
#include "GlobalData.h"
#include "JVLable.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

namespace Geometry = FirstCheckGeometry;

namespace {

using Side = Geometry::Side;
// Frames and section boxes: above, else inside, else beside or below.
const QVector<Side> kBoxSides{Side::Above, Side::Inside, Side::Left, Side::Below, Side::Right};
// An objective block's number beside its option boxes.
const QVector<Side> kObjectiveNumberSides{Side::Right, Side::Below, Side::Above, Side::Left};
// All other question numbers: inside their own label first.
const QVector<Side> kNumberSides{Side::Inside, Side::Above, Side::Right, Side::Below, Side::Left};

} // namespace

double JVFirstCheck::areaScale() const
{
    return Geometry::scale(m_zoomParam, m_fitScale, m_zoom);
}

// The page is null also when the scale fails Geometry::usable, so hit tests, moves and drawing all
// stop together.
PageInfo *JVFirstCheck::shownPage()
{
    if (!pageShown() || !Geometry::usable(areaScale()) || m_pageIndex < 0
        || m_pageIndex >= m_template.pages.size())
        return nullptr;
    return &m_template.pages[m_pageIndex];
}

// The size of the whole scaled page in label pixels: a 2000×3000 image at fit 0.25 and zoom 2
// gives 1000×1500.
QSizeF JVFirstCheck::extent() const
{
    return QSizeF(m_imageWidth * m_fitScale * m_zoom, m_imageHeight * m_fitScale * m_zoom);
}

const QImage &JVFirstCheck::pageImage(const QString &path)
{
    // Decoding happens only when the path changes or the cached image is null, so a page that
    // failed to load is tried again on each show. An empty path gives a null image without
    // touching the disk.
    if (path != m_strShownPath || m_shownImage.isNull()) {
        m_strShownPath = path;
        m_shownImage = path.isEmpty() ? QImage() : QImage(path);
    }
    return m_shownImage;
}

// A page that gives no image: no scale is computed, and the view neither
// draws nor edits areas until a page is shown.
void JVFirstCheck::showNoImage(const QString &path)
{
    m_fitScale = -1.0;
    m_imageWidth = 0;
    m_imageHeight = 0;
    m_pImageLabel->setGeometry(5, 5, 730, 520);
    m_pImageLabel->setAlignment(Qt::AlignCenter);
    m_pImageLabel->setText(QStringLiteral("图像无法加载\n") + QFileInfo(path).fileName());
}

void JVFirstCheck::ShowImage()
{
    // value() gives an empty path for an index out of range, which leads to the no-image text.
    const QString path = m_imagePaths.value(m_pageIndex);
    const QImage &image = pageImage(path);
    setMouseTracking(true);
    m_pImageLabel->setMouseTracking(true);
    ui->label_PageIndex->setText(QStringLiteral("第%1页/共%2页").arg(m_pageIndex + 1).arg(m_imagePaths.size()));
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        showNoImage(path);
        return;
    }

    m_imageWidth = image.width();
    m_imageHeight = image.height();
    const Geometry::Fit fit = Geometry::fit(m_imageWidth, m_imageHeight);
    m_fitScale = fit.fitScale;
    m_pImageLabel->setGeometry(fit.label);
    // Both sides use the same factor as extent(), so the scaled image matches the size the area
    // mapping and panning assume.
    const QImage scaled = image.scaled(static_cast<int>(m_imageWidth * m_fitScale * m_zoom),
                                       static_cast<int>(m_imageHeight * m_fitScale * m_zoom), Qt::KeepAspectRatio,
                                       Qt::FastTransformation);
    // The cut starts at the pan offset and is the label's width less 2 by its height.
    const QImage cut = scaled.copy(m_offsetX, m_offsetY, m_pImageLabel->width() - 2, m_pImageLabel->height());
    m_pImageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pImageLabel->setPixmap(QPixmap::fromImage(cut));
    m_pImageLabel->update();
}

void JVFirstCheck::ImageMouseWheelEvent(QWheelEvent *event)
{
    if (!pageShown())
        return;
    // Only the sign of the vertical wheel delta is passed; wheelStep returns the new zoom and
    // offsets from the fit scale, image size and label size.
    const Geometry::View view =
        Geometry::wheelStep({m_zoom, m_offsetX, m_offsetY}, event->angleDelta().y() > 0, m_fitScale,
                            QSize(m_imageWidth, m_imageHeight), m_pImageLabel->size());
    m_zoom = view.zoom;
    m_offsetX = view.offsetX;
    m_offsetY = view.offsetY;
    ShowImage();
}

void JVFirstCheck::ImagePaint(QPaintEvent *)
{
    QPainter painter(m_pImageLabel);
    drawAreas(painter);
}

void JVFirstCheck::drawAreas(QPainter &painter)
{
    const PageInfo *page = shownPage();
    if (!page)
        return;
    const double k = areaScale();
    const auto rect = [&](const PositionInfo &r) { return Geometry::labelRect(r, k, m_offsetX, m_offsetY); };
    // An area is drawn only on the page its pageIndex names.
    const auto onPage = [&](const PositionInfo &r) { return r.pageIndex == m_pageIndex; };

    painter.setPen(QPen(Qt::blue, 2));
    painter.setBrush(Qt::NoBrush);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(8);
    painter.setFont(font);

    // Every frame first, then the captions where they cross no frame's line.
    AreaDrawing drawing;
    // Each frame joins frames before any caption is placed, so every caption avoids all frames,
    // including those drawn after its own.
    const auto box = [&](const PositionInfo &r, const QString &caption) {
        const QRect frame = rect(r);
        painter.drawRect(frame);
        drawing.frames << frame;
        drawing.captions.append({frame, caption, Qt::blue, kBoxSides});
    };
    for (const PositionInfo &title : page->titles) {
        if (onPage(title))
            box(title, QStringLiteral("标题"));
    }
    if (onPage(page->testmark))
        box(page->testmark, QStringLiteral("缺考"));
    for (const PositionInfo &number : page->pageNums) {
        if (onPage(number))
            box(number, QStringLiteral("页码"));
    }
    if (onPage(page->ticketNum))
        box(page->ticketNum, QStringLiteral("准考证号"));
    // The barcode box is captioned with the same text as the admission-number box.
    if (onPage(page->barCode))
        box(page->barCode, QStringLiteral("准考证号"));

    for (const SectionInfo &section : page->sections) {
        if (onPage(section.position))
            drawSection(painter, section, drawing);
    }
    drawCaptions(painter, drawing);
}

// A section's frame, its choice boxes and score frames; its question numbers
// join the captions.
void JVFirstCheck::drawSection(QPainter &painter, const SectionInfo &section, AreaDrawing &drawing)
{
    const double k = areaScale();
    const auto rect = [&](const PositionInfo &r) { return Geometry::labelRect(r, k, m_offsetX, m_offsetY); };
    const auto outline = [&](const QRect &frame) {
        painter.drawRect(frame);
        drawing.frames << frame;
    };
    const int sheetType = GlobalData::g_iAnswerSheetType;
    const bool objective = Geometry::isObjective(section.type);
    const QPen sectionPen(objective ? Qt::blue : Qt::red, 2);
    painter.setPen(sectionPen);
    // In hand-marking mode, topic frames and score bars are drawn thin and blue first, then the
    // section pen is restored.
    if (DeskGlobalData::handMarking()) {
        painter.setPen(QPen(Qt::blue, 1));
        for (const PositionInfo &frame : section.topicFrames)
            outline(rect(frame));
        for (const PositionInfo &bar : section.scoreBars)
            outline(rect(bar));
        painter.setPen(sectionPen);
    }
    // On cards of type 3, sections of type "Object" get no outline or choice boxes; their number
    // labels are outlined one by one below.
    if (!(sheetType == 3 && section.type == QLatin1String("Object"))) {
        outline(rect(section.position));
        painter.setPen(QPen(Qt::blue, 1));
        for (const PositionInfo &box : section.chooseBoxes)
            outline(rect(box));
        painter.setPen(QPen(Qt::red, 1));
    }
    // The pen left here colours the numbers: red after the outline step, otherwise the section pen
    // (blue when objective).
    const QColor numberColour = painter.pen().color();
    // Blocks are stored relative to the section on cards of type 2, and
    // option boxes on cards of type 2 and 4.
    const auto stored = [&](PositionInfo r) {
        // For example, a block at top 10, left 20 inside a section at top 300, left 50 is drawn at
        // card position 310, 70.
        if (sheetType == 2 || sheetType == 4) {
            r.top += section.position.top;
            r.left += section.position.left;
        }
        return rect(r);
    };
    // No caption covers a block's option boxes, where the marks are.
    for (const PositionInfo &marks : section.markAreas) {
        // Mark areas of zero width reserve no room.
        if (marks.width > 0)
            drawing.taken << stored(marks);
    }
    for (int n = 0; n < section.numTexts.size(); ++n) {
        const PositionInfo b = section.branchRects.value(n);
        QRect label;
        // Only sheet types 0 to 3 map the block; for any other type label stays an empty QRect and
        // the number is skipped.
        if (sheetType >= 0 && sheetType <= 3)
            label = stored(b);
        if (sheetType == 3 && objective)
            outline(label);
        // Hand mode gives the numbers no place: nothing is drawn.
        if (label.isEmpty())
            continue;
        const QString text = section.numTexts.at(n) + QStringLiteral("题");
        const PositionInfo marks = section.markAreas.value(n);
        // An objective block's number goes beside its option boxes; on cards
        // of type 3 the block is the number's own outlined label.
        if (objective && sheetType != 3 && marks.width > 0)
            drawing.captions.append({stored(marks), text, numberColour, kObjectiveNumberSides});
        else
            drawing.captions.append({label, text, numberColour, kNumberSides});
    }
}

// Captions are placed in the order they were added, and each placed one joins taken, so earlier
// captions get first choice and later ones avoid them. The painted device's full size is passed as
// the bounds, and each caption's box is its text advance by the font height.
void JVFirstCheck::drawCaptions(QPainter &painter, AreaDrawing &drawing)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect view(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()));
    for (const AreaCaption &caption : qAsConst(drawing.captions)) {
        const QSize size(metrics.horizontalAdvance(caption.text), metrics.height());
        const QRect place =
            Geometry::captionPlace(caption.frame, size, caption.sides, drawing.frames, drawing.taken, view);
        painter.setPen(caption.colour);
        painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, caption.text);
        drawing.taken << place;
    }
}
