/*
 * A full-screen, application-modal viewer of one scan record's page images. ShowStuImage stores
 * the record and resets page and rotation. RefreshPage then loads the current image from its path,
 * turns it, hands it to the graphics view and fills the labels. The navigation, turn and zoom
 * buttons change the index, the rotation or the view's scale. layoutForScreen places everything
 * from the primary screen's size, once fully at construction and again for the outer parts on each
 * resize.
 */
#include "JVShowDetailImage.h"
#include "ui_JVShowDetailImage.h"

#include "BtnWidge.h"
#include "DeskGlobalData.h"
#include "DialogStyles.h"
#include "RWGraphicsView.h"
#include "ScanRecordQuery.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Wraps a resource path in the url() a style sheet expects.
QString imageUrl(const QString &resource)
{
    return QStringLiteral("url(%1)").arg(resource);
}

// A flat picture button: transparent, a border image per state.
QString pictureButtonStyle(const QString &normal, const QString &hover, const QString &pressed,
                           const QString &disabled, bool zeroBorder)
{
    // With zeroBorder, border-width:0 is added to the normal, hover and pressed rules; the
    // disabled rule appears only when an image is given.
    const QString border = zeroBorder ? QStringLiteral("border-width:0px;") : QString();
    QString style = QStringLiteral("QPushButton{background:transparent;border-image:%1;%2}"
                                   "QPushButton:hover{border-image:%3;%2}"
                                   "QPushButton:pressed{border-image:%4;%2}")
                        .arg(imageUrl(normal), border, imageUrl(hover), imageUrl(pressed));
    if (!disabled.isEmpty())
        style += QStringLiteral("QPushButton:disabled{border-image:%1;}").arg(imageUrl(disabled));
    return style;
}

// Owned by its parent; flat so only the border image shows.
QPushButton *pictureButton(QWidget *parent, const QString &name, const QString &style)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(style);
    return button;
}

} // namespace

// The parent is ignored: with no Qt parent the viewer is its own window over the primary screen.
JVShowDetailImage::JVShowDetailImage(QWidget *)
    : QDialog(nullptr)
    , ui(new Ui::ShowDetailImage)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::Tool);
    // Blocks input to the program's other windows while shown, without a nested loop of exec().
    setWindowModality(Qt::ApplicationModal);

    ui->label_top->setText(QStringLiteral("     查看原卷"));
    ui->label_top->setStyleSheet(QStringLiteral("QLabel{color:rgb(255,255,255);font-size:16px;font-family:'Microsoft "
                                                "YaHei';background-color:rgb(56,58,66);}"));
    ui->Btn_close->setStyleSheet(DialogStyles::closeButton());
    ui->label->setText(QStringLiteral("准考证号："));
    const QString captionStyle =
        QStringLiteral("QLabel{color:rgba(51,51,51,1);font-size:14px;font-family:'Microsoft YaHei';}");
    const QString valueStyle =
        QStringLiteral("QLabel{color:rgba(81, 167, 230, 1);font-size:14px;font-family:'Microsoft YaHei';}");
    for (QLabel *caption : {ui->label, ui->label_2, ui->label_3})
        caption->setStyleSheet(captionStyle);
    for (QLabel *value : {ui->label_SysNum, ui->label_StuNum, ui->label_PageState}) {
        value->setStyleSheet(valueStyle);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Empty until ShowStuImage fills them.
        value->clear();
    }
    ui->widget->setStyleSheet(
        QStringLiteral("border-width: 1px;border-style: solid;border-color: rgb(81, 167, 230);"));

    // A child of the framed widget, so its geometry is relative to that frame.
    m_view = new RWGraphicsView(ui->widget);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_previousButton =
        pictureButton(this, QStringLiteral("btnPre"),
                      pictureButtonStyle(QStringLiteral(":/Sheetdesk/Resources/img/btn_pre.png"),
                                         QStringLiteral(":/Sheetdesk/Resources/img/btn_pre_select.png"),
                                         QStringLiteral(":/Sheetdesk/Resources/img/btn_pre_select1.png"),
                                         QStringLiteral(":/Sheetdesk/Resources/img/btn_pre_select2.png"), false));
    m_nextButton =
        pictureButton(this, QStringLiteral("btnNext"),
                      pictureButtonStyle(QStringLiteral(":/Sheetdesk/Resources/img/btn_next.png"),
                                         QStringLiteral(":/Sheetdesk/Resources/img/Btn_next_select.png"),
                                         QStringLiteral(":/Sheetdesk/Resources/img/Btn_next_select1.png"), QString(),
                                         false));
    // The zoom and turn buttons are children of this strip and are placed in its coordinates.
    m_toolStrip = new BtnWidge(ui->widget);
    m_toolStrip->setObjectName(QStringLiteral("toolStrip"));
    m_toolStrip->setStyleSheet(QStringLiteral("BtnWidge{border-image:url(:/Sheetdesk/Resources/img/ShowDetal.png)}"));
    m_bigButton = pictureButton(m_toolStrip, QStringLiteral("btnBig"),
                                pictureButtonStyle(QStringLiteral(":/Sheetdesk/Resources/img/big.png"),
                                                   QStringLiteral(":/Sheetdesk/Resources/img/bigPress.png"),
                                                   QStringLiteral(":/Sheetdesk/Resources/img/bigPress1.png"), QString(),
                                                   true));
    m_smallButton = pictureButton(m_toolStrip, QStringLiteral("btnSmall"),
                                  pictureButtonStyle(QStringLiteral(":/Sheetdesk/Resources/img/Small.png"),
                                                     QStringLiteral(":/Sheetdesk/Resources/img/SmallPress.png"),
                                                     QStringLiteral(":/Sheetdesk/Resources/img/SmallPress1.png"),
                                                     QString(), true));
    m_rotateButton = pictureButton(m_toolStrip, QStringLiteral("btnRotate"),
                                   pictureButtonStyle(QStringLiteral(":/Sheetdesk/Resources/img/Rotate.png"),
                                                      QStringLiteral(":/Sheetdesk/Resources/img/RotatePress.png"),
                                                      QStringLiteral(":/Sheetdesk/Resources/img/RotatePress1.png"),
                                                      QString(), true));

    connect(ui->Btn_close, &QPushButton::clicked, this, &JVShowDetailImage::OnClose);
    connect(m_previousButton, &QPushButton::clicked, this, &JVShowDetailImage::OnPreImage);
    connect(m_nextButton, &QPushButton::clicked, this, &JVShowDetailImage::OnNextImage);
    connect(m_rotateButton, &QPushButton::clicked, this, &JVShowDetailImage::OnRotate);
    connect(m_bigButton, &QPushButton::clicked, this, &JVShowDetailImage::OnBig);
    connect(m_smallButton, &QPushButton::clicked, this, &JVShowDetailImage::OnSmall);

    // Everything is placed once; resizes later redo only the outer parts.
    layoutForScreen(true);
}

JVShowDetailImage::~JVShowDetailImage()
{
    delete ui;
}

// The record is moved in; RefreshPage reads paths, admission number, name and state from it.
void JVShowDetailImage::ShowStuImage(ScanRecordInfo record)
{
    m_record = std::move(record);
    m_pageIndex = 0;
    m_rotation = 0;
    RefreshPage();
}

void JVShowDetailImage::OnClose()
{
    close();
}

void JVShowDetailImage::OnPreImage()
{
    // Rotation is reset before the bounds check.
    m_rotation = 0;
    if (m_pageIndex > 0) {
        --m_pageIndex;
        RefreshPage();
    }
}

void JVShowDetailImage::OnNextImage()
{
    m_rotation = 0;
    // With an empty list size()-1 is -1, so the index stays at 0.
    if (m_pageIndex < m_record.imagePaths.size() - 1) {
        ++m_pageIndex;
        RefreshPage();
    }
}

void JVShowDetailImage::OnRotate()
{
    // Steps 0, 90, 180, 270, then back to 0.
    m_rotation += 90;
    if (m_rotation >= 360)
        m_rotation = 0;
    RefreshPage();
}

void JVShowDetailImage::OnBig()
{
    // The zoom lives in the view; a page change does not reset it here.
    m_view->zoomIn();
}

void JVShowDetailImage::OnSmall()
{
    m_view->zoomOut();
}

// Redoes only the outer layout, keeping the view's and strip buttons' geometry.
void JVShowDetailImage::resizeEvent(QResizeEvent *)
{
    layoutForScreen(false);
}

void JVShowDetailImage::RefreshPage()
{
    // An index outside the list gives an empty path and so a null image.
    const QString path = m_pageIndex >= 0 && m_pageIndex < m_record.imagePaths.size()
        ? m_record.imagePaths.at(m_pageIndex)
        : QString();
    m_image = path.isEmpty() ? QImage() : QImage(path);
    QTransform turn;
    turn.rotate(m_rotation);
    // The turn is applied each time to the freshly loaded image, so angles never add up across
    // refreshes.
    m_view->setImage(m_image.transformed(turn, Qt::FastTransformation), false);
    ui->label_SysNum->setText(m_record.stuSysId);
    ui->label_StuNum->setText(m_record.stuName);
    // e.g. index 0 of 3 paths reads page 1 of 3.
    m_pageLabel->setText(QStringLiteral("第%1页/共%2页").arg(m_pageIndex + 1).arg(m_record.imagePaths.size()));
    m_pageLabel->setVisible(true);
    // The records table's own "答题卡状态" of the row: one state in both places.
    ui->label_PageState->setText(ScanRecordQuery::tableTexts(m_record, DeskGlobalData::sheetMode()).cardState);
}

void JVShowDetailImage::layoutForScreen(bool all)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int W = screen.width();
    const int H = screen.height();
    ui->label_top->setGeometry(0, 0, W, 40);
    ui->Btn_close->setGeometry(W - 50, 10, 26, 26);
    // Centred 100-pixel label, e.g. W=1920 gives x=910, 55 pixels above the bottom.
    m_pageLabel->setGeometry((W - 100) / 2, H - 55, 100, 40);
    m_toolStrip->setGeometry(W - 225, 2, 142, 47);
    // The image frame leaves 40 pixels left and right, 90 at the top and 60 at the bottom.
    ui->widget->setGeometry(40, 90, W - 80, H - 150);
    // The arrows are centred on the screen's height, e.g. H=1080 gives y=465.
    m_previousButton->setGeometry(10, (H - 150) / 2, 26, 150);
    m_nextButton->setGeometry(W - 36, (H - 150) / 2, 26, 150);
    if (all) {
        m_bigButton->setGeometry(17, 11, 25, 25);
        m_smallButton->setGeometry(59, 11, 26, 26);
        m_rotateButton->setGeometry(101, 11, 24, 26);
        // One pixel inside each side of the frame, within its 1-pixel border: W-82 is (W-80)-2.
        m_view->setGeometry(1, 1, W - 82, H - 152);
    }
    // The dialog itself covers the whole primary screen.
    setGeometry(0, 0, W, H);
}
