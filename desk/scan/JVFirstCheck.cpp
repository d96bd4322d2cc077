/*
 * A frameless, draggable dialog that shows the page images of the first scanned or imported answer
 * sheets so the operator can check them before the run goes on. setScanItem loads one item, and
 * setScanItemList loads several, sorted by sheet number, into one flat list of page paths. Both
 * reset the view and take the zoom factor from the item's AnswerInfo. The previous and next
 * buttons step through the pages, bounded by both the paths and the template's pages, and update
 * the sheet caption. The image label's mouse, wheel and paint signals go to this class's image
 * handlers, and network replies go to finishedSlot.
 */
#include "JVFirstCheck.h"
#include "ui_FirstCheck.h"

#include "ChineseNumerals.h"
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "GlobalData.h"
#include "JVLable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Style sheets that give the previous and next buttons one image each for the normal, hover and
// pressed states.
const char *const kPreButtonSheet =
    "QPushButton{background: transparent;border-image:url(:/Sheetdesk/Resources/img/btn_pre.png);}\t\t"
    "QPushButton:hover{background: transparent;border-image:url(:/Sheetdesk/Resources/img/btn_pre_select.png);}\t\t"
    "QPushButton:pressed{background: transparent;"
    "border-image:url(:/Sheetdesk/Resources/img/btn_pre_select1.png);}";
const char *const kNextButtonSheet =
    "QPushButton{background: transparent;border-image:url(:/Sheetdesk/Resources/img/btn_next.png);}\t\t"
    "QPushButton:hover{background: transparent;border-image:url(:/Sheetdesk/Resources/img/Btn_next_select.png);}\t\t"
    "QPushButton:pressed{background: transparent;"
    "border-image:url(:/Sheetdesk/Resources/img/Btn_next_select1.png);}";

// Which sheet of the student page `pageIndex` belongs to, two pages a sheet.
QString sheetCaption(int pageIndex)
{
    // Two pages make a sheet: page indexes 0 and 1 give sheet 1, and index 3 gives 3 / 2 + 1 = 2.
    return QStringLiteral("第") + ChineseNumerals::text(pageIndex / 2 + 1) + QStringLiteral("张");
}

} // namespace

JVFirstCheck::JVFirstCheck(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FirstCheck)
    , m_pImageLabel(nullptr)
    , m_pNetManager(nullptr)
{
    ui->setupUi(this);
    // Starts with no template pages, so OnNextImage stays on the first page until pages are set
    // (size() - 1 is -1).
    m_template.pages.clear();

    m_pNetManager = new QNetworkAccessManager(this);
    connect(m_pNetManager, &QNetworkAccessManager::finished, this, &JVFirstCheck::finishedSlot);

    m_bBoxPicked = false;
    m_bEdgePicked = false;
    m_bImagePressed = false;
    m_bMoving = false;
    m_pickedSection = -1;
    m_pickedEdge = -1;
    m_pageIndex = 0;

    setAutoFillBackground(true);
    // Frameless with a translucent background: the window's look comes from paintEvent's
    // background image, and the window is moved by the mouse handlers below.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::SubWindow | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);

    // The image is shown in a JVLable inside ui->widget, and its signals drive the image handlers.
    m_pImageLabel = new JVLable(ui->widget);
    connect(m_pImageLabel, &JVLable::wheel, this, &JVFirstCheck::ImageMouseWheelEvent);
    connect(m_pImageLabel, &JVLable::pressed, this, &JVFirstCheck::ImageMousePressEvent);
    connect(m_pImageLabel, &JVLable::clicked, this, &JVFirstCheck::ImageMouseReleaseEvent);
    connect(m_pImageLabel, &JVLable::moved, this, &JVFirstCheck::ImagemouseMoveEvent);
    connect(m_pImageLabel, &JVLable::paint, this, &JVFirstCheck::ImagePaint);

    resetView();

    ui->label_PageIndex->setText(QString());
    ui->BtnPre->setFlat(true);
    ui->BtnPre->setStyleSheet(QString::fromLatin1(kPreButtonSheet));
    ui->Btn_Next->setFlat(true);
    ui->Btn_Next->setStyleSheet(QString::fromLatin1(kNextButtonSheet));
    ui->widget->setStyleSheet(
        QStringLiteral("border-width: 1px;border-style: solid;border-color: rgb(193, 193, 193);"));
    m_pImageLabel->setStyleSheet(QStringLiteral("border-width: 0px;"));
    // The page caption in the strip between the page and the frame's bottom,
    // above the frame and wide enough for "第10页/共10页".
    ui->label_PageIndex->setGeometry(450, 634, 160, 16);
    ui->label_PageIndex->setAlignment(Qt::AlignCenter);
    ui->label_PageIndex->raise();
    ui->label_PageSheet->setStyleSheet(QStringLiteral("color:red;font-family:'Microsoft YaHei';font-size:16px;"));
    ui->label_PageSheet->setText(QStringLiteral("第一张"));
}

JVFirstCheck::~JVFirstCheck()
{
    delete ui;
}

void JVFirstCheck::resetView()
{
    // Clears the view state and forgets the shown path and image; m_zoomParam and the item fields
    // are left as they are.
    m_fitScale = -1.0;
    m_imageWidth = 0;
    m_imageHeight = 0;
    m_offsetX = 0;
    m_offsetY = 0;
    m_zoom = 1.0;
    m_strShownPath.clear();
    m_shownImage = QImage();
}

void JVFirstCheck::setWording(bool import)
{
    // setScanItem passes DeskGlobalData::handMarking() here: true gives the texts for importing,
    // false the texts for scanning.
    if (import) {
        ui->label->setText(QStringLiteral("系统已为您导入第一张答题卡，请先校验系统切分位置及识别结果是否正确，"
                                          "如有不准确，您可以重新导入校验"));
        ui->btnReCheck->setText(QStringLiteral("重新导入校验"));
        ui->btnStartScan->setText(QStringLiteral("校验完成开始导入"));
    } else {
        ui->label->setText(QStringLiteral("系统已为你扫描第一张答题卡，请先校验系统切割是否准确，"
                                          "如有不准确，您可以直接拖动红色框调整切分区域"));
        ui->btnReCheck->setText(QStringLiteral("重新扫描校验"));
        ui->btnStartScan->setText(QStringLiteral("校验完成开始扫描"));
    }
}

// "zoomparam" of the sheet's AnswerInfo. The text is taken as it is; only
// when it does not parse are single quotes read as double quotes, so an
// apostrophe inside a JSON string stays.
void JVFirstCheck::takeZoom(const QString &answerInfo)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(answerInfo.toUtf8(), &error);
    // Example: {'zoomparam': 1.5} fails as JSON, becomes {"zoomparam": 1.5} and yields 1.5.
    if (error.error != QJsonParseError::NoError) {
        QString quoted = answerInfo;
        quoted.replace(QLatin1Char('\''), QLatin1Char('"'));
        doc = QJsonDocument::fromJson(quoted.toUtf8(), &error);
    }
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonValue zoom = doc.object().value(QLatin1String("zoomparam"));
    // A missing or non-numeric zoomparam leaves m_zoomParam at its previous value.
    if (zoom.isDouble())
        m_zoomParam = zoom.toDouble();
}

void JVFirstCheck::setScanItem(ScanItemInfo item)
{
    // A single item: the sheet caption is hidden, and m_items is left unchanged.
    ui->label_PageSheet->hide();
    setWording(DeskGlobalData::handMarking());
    resetView();
    m_pageIndex = 0;
    m_imagePaths = item.imagePaths;
    takeZoom(item.answerInfo);
    m_stusysid = item.stusysid;
    m_guid = item.guid;
}

void JVFirstCheck::setScanItemList(QList<ScanItemInfo> items)
{
    // Several items: the caption starts at the first sheet, and the wording is fixed to scanning
    // whatever handMarking says.
    ui->label_PageSheet->setText(sheetCaption(0));
    ui->label_PageSheet->show();
    ui->label->setText(QStringLiteral("系统已为您扫描两张答题卡，请先校验系统切分是否准确，"
                                      "如有不准确，您可以直接拖动红色框调整切分区域"));
    ui->btnReCheck->setText(QStringLiteral("重新扫描校验"));
    ui->btnStartScan->setText(QStringLiteral("校验完成开始扫描"));
    m_imagePaths.clear();
    resetView();
    m_pageIndex = 0;
    // stusysid and the zoom come from the first item as given, before sorting; an empty list keeps
    // the previous ones and leaves no pages.
    if (!items.isEmpty()) {
        m_stusysid = items.first().stusysid;
        takeZoom(items.first().answerInfo);
    }
    // Every sheet, by sheet number; equal numbers keep the order given.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScanItemInfo &a, const ScanItemInfo &b) { return a.pageSheet < b.pageSheet; });
    // Pages are laid out sheet after sheet, so page index / 2 finds the sheet when each sheet has
    // two images.
    for (const ScanItemInfo &item : items)
        m_imagePaths += item.imagePaths;
    m_items = items;
}

void JVFirstCheck::showPageSheet()
{
    ui->label_PageSheet->setText(sheetCaption(m_pageIndex));
}

void JVFirstCheck::OnNextImage()
{
    // Stops at the last page that both lists have: with four paths but two template pages, index 1
    // is the last one reachable.
    if (m_pageIndex >= m_imagePaths.size() - 1 || m_pageIndex >= m_template.pages.size() - 1)
        return;
    ++m_pageIndex;
    showPageSheet();
    ShowImage();
}

void JVFirstCheck::OnPreImage()
{
    if (m_pageIndex < 1)
        return;
    --m_pageIndex;
    showPageSheet();
    ShowImage();
}

void JVFirstCheck::tell(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    DeskModal::exec(&box);
}

void JVFirstCheck::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed so it cannot close the check dialog; every other key goes to QDialog.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void JVFirstCheck::mousePressEvent(QMouseEvent *event)
{
    m_bMoving = true;
    // The press point is in window coordinates; moving the window to the global cursor position
    // minus it keeps that point under the cursor while dragging.
    m_dragPos = event->pos();
    QDialog::mousePressEvent(event);
}

void JVFirstCheck::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bMoving)
        move(event->globalPos() - m_dragPos);
}

void JVFirstCheck::mouseReleaseEvent(QMouseEvent *event)
{
    m_bMoving = false;
    QDialog::mouseReleaseEvent(event);
}

void JVFirstCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is loaded from the resources on each paint and drawn at its own size from the
    // top-left corner.
    const QPixmap background(QStringLiteral(":/Sheetdesk/Resources/img/Main1.png"));
    painter.drawPixmap(0, 0, background.width(), background.height(), background);
}
