#include "JVFirstCheck.h"
#include "ui_FirstCheck.h"

#include "DeskGlobalData.h"
#include "FirstCheckGeometry.h"
#include "GlobalData.h"
#include "JVLable.h"

#include <QFileInfo>
#include <QPainter>
#include <QWheelEvent>

namespace Geometry = FirstCheckGeometry;

double JVFirstCheck::areaScale() const
{
    return Geometry::scale(m_zoomParam, m_fitScale, m_zoom);
}

PageInfo *JVFirstCheck::shownPage()
{
    if (!pageShown() || !Geometry::usable(areaScale()) || m_pageIndex < 0
        || m_pageIndex >= m_template.pages.size())
        return nullptr;
    return &m_template.pages[m_pageIndex];
}

QSizeF JVFirstCheck::extent() const
{
    return QSizeF(m_imageWidth * m_fitScale * m_zoom, m_imageHeight * m_fitScale * m_zoom);
}

const QImage &JVFirstCheck::pageImage(const QString &path)
{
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
    const QImage scaled = image.scaled(static_cast<int>(m_imageWidth * m_fitScale * m_zoom),
                                       static_cast<int>(m_imageHeight * m_fitScale * m_zoom), Qt::KeepAspectRatio,
                                       Qt::FastTransformation);
    const QImage cut = scaled.copy(m_offsetX, m_offsetY, m_pImageLabel->width() - 2, m_pImageLabel->height());
    m_pImageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pImageLabel->setPixmap(QPixmap::fromImage(cut));
    m_pImageLabel->update();
}

void JVFirstCheck::ImageMouseWheelEvent(QWheelEvent *event)
{
    if (!pageShown())
        return;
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
    const auto onPage = [&](const PositionInfo &r) { return r.pageIndex == m_pageIndex; };

    painter.setPen(QPen(Qt::blue, 2));
    painter.setBrush(Qt::NoBrush);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(8);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const int th = metrics.height();
    // Outlined, with the caption's baseline at the box's bottom right.
    const auto captioned = [&](const PositionInfo &r, const QString &caption) {
        const QRect box = rect(r);
        painter.drawRect(box);
        painter.drawText(box.x() + box.width() - metrics.horizontalAdvance(caption) - 2, box.y() + box.height() - th,
                         caption);
    };

    for (const PositionInfo &title : page->titles) {
        if (onPage(title))
            captioned(title, QStringLiteral("标题"));
    }
    if (onPage(page->testmark)) {
        const QRect box = rect(page->testmark);
        painter.drawRect(box);
        painter.drawText(box.x(), box.y() + box.height() + 2 + th, QStringLiteral("缺考"));
    }
    for (const PositionInfo &number : page->pageNums) {
        if (onPage(number))
            captioned(number, QStringLiteral("页码"));
    }
    if (onPage(page->ticketNum))
        captioned(page->ticketNum, QStringLiteral("准考证号"));
    if (onPage(page->barCode)) {
        const QString caption = QStringLiteral("准考证号");
        const int tw = metrics.horizontalAdvance(caption);
        const QRect box = rect(page->barCode);
        painter.drawRect(box);
        painter.drawText(box.x() + box.width() - tw - 4, box.y() + box.height() - tw, caption);
    }

    for (const SectionInfo &section : page->sections) {
        if (onPage(section.position))
            drawSection(painter, section);
    }
}

// A section's frame, its choice boxes, score frames and question numbers.
void JVFirstCheck::drawSection(QPainter &painter, const SectionInfo &section)
{
    const double k = areaScale();
    const auto rect = [&](const PositionInfo &r) { return Geometry::labelRect(r, k, m_offsetX, m_offsetY); };
    const int sheetType = GlobalData::g_iAnswerSheetType;
    const bool objective = Geometry::isObjective(section.type);
    const QPen sectionPen(objective ? Qt::blue : Qt::red, 2);
    painter.setPen(sectionPen);
    if (DeskGlobalData::handMarking()) {
        painter.setPen(QPen(Qt::blue, 1));
        for (const PositionInfo &frame : section.topicFrames)
            painter.drawRect(rect(frame));
        for (const PositionInfo &bar : section.scoreBars)
            painter.drawRect(rect(bar));
        painter.setPen(sectionPen);
    }
    if (!(sheetType == 3 && section.type == QLatin1String("Object"))) {
        painter.drawRect(rect(section.position));
        painter.setPen(QPen(Qt::blue, 1));
        for (const PositionInfo &box : section.chooseBoxes)
            painter.drawRect(rect(box));
        painter.setPen(QPen(Qt::red, 1));
    }
    for (int n = 0; n < section.numTexts.size(); ++n) {
        const PositionInfo b = section.branchRects.value(n);
        QRect label;
        if (sheetType == 0 || sheetType == 1 || sheetType == 3) {
            label = rect(b);
        } else if (sheetType == 2) {
            PositionInfo shifted = b;
            shifted.top += section.position.top;
            shifted.left += section.position.left;
            label = rect(shifted);
        }
        if (sheetType == 3 && objective)
            painter.drawRect(label);
        // Hand mode gives the numbers no place: nothing is drawn.
        if (label.isEmpty())
            continue;
        painter.drawText(QRect(label.x(), label.y(), label.width() - 2, label.height()),
                         Qt::AlignRight | Qt::AlignBottom | Qt::TextWordWrap,
                         section.numTexts.at(n) + QStringLiteral("题"));
    }
}
