#include "JVWait.h"
#include "ui_JVWait.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTime>
#include <QTimer>

namespace {
// Visible width of the 65 x 65 spinner at each animation step.
constexpr int kFrameWidths[] = {10, 20, 30, 40, 50, 65};
constexpr int kFrameCount = int(sizeof kFrameWidths / sizeof kFrameWidths[0]);
const QString kEstimatePattern = QStringLiteral("yyyy.MM.dd hh:mm:ss");
}

JVWait::JVWait(QWidget *parent)
    : QDialog(nullptr)
    , ui(new Ui::JVWait)
{
    Q_UNUSED(parent)
    ui->setupUi(this);

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);

    m_iFrameIndex = 0;
    m_imgLoading.load(QStringLiteral("./img/bga_refresh_loading01.png"));

    // A child of the form, so the animation ends with it.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &JVWait::MyFunction);

    ui->label->hide();
    ui->label_time->hide();
    m_iLastProgress = 0;
    ui->ProgressBar->setValue(0);
    timer->start(200);

    ui->label_Test->setAlignment(Qt::AlignCenter);
    ui->label_Test->setStyleSheet(QStringLiteral("QLabel{font-size:15px;font-family: 'Microsoft YaHei';font-weight:400;"
                                                 "color:rgba(255,255,255,1);border-width: 0px;}"));

    ui->ProgressBar->setRange(0, 1000);
    ui->ProgressBar->setAlignment(Qt::AlignCenter);
    fitRemainingTime();
}

// The remaining-time caption and its value each as wide as their text, the
// value right after the caption: at their form widths both were cut.
void JVWait::fitRemainingTime()
{
    QLabel *caption = ui->label;
    caption->resize(qMax(caption->width(), caption->sizeHint().width()), caption->height());
    QLabel *value = ui->label_time;
    const int valueWidth = value->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 4;
    value->setGeometry(caption->geometry().right() + 1, value->y(), qMax(value->width(), valueWidth), value->height());
}

JVWait::~JVWait()
{
    delete ui;
}

void JVWait::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void JVWait::MyFunction()
{
    QCoreApplication::processEvents();
    if (++m_iFrameIndex == kFrameCount)
        m_iFrameIndex = 0;
    // A missing spinner file leaves the label empty.
    if (m_imgLoading.isNull()) {
        ui->label_image->setPixmap(QPixmap());
        return;
    }
    const QImage frame = m_imgLoading.scaled(65, 65, Qt::KeepAspectRatio, Qt::FastTransformation)
                             .copy(0, 0, kFrameWidths[m_iFrameIndex], 65);
    ui->label_image->setPixmap(QPixmap::fromImage(frame));
}

void JVWait::ShowProgress(bool show)
{
    m_bProgressMode = show;
    ui->ProgressBar->setVisible(show);
    // The remaining time shows once there is an estimate: at the start it
    // would read 00:00:00, as if the work were done.
    ui->label->hide();
    ui->label_time->hide();
    if (show) {
        ui->label_image->setGeometry(507, 210, 70, 70);
        m_dtEstimateStart = m_clock();
    } else {
        ui->label_time->setText(QStringLiteral("00:00:00"));
        m_iLastProgress = 0;
    }
    update();
}

void JVWait::SetProgress(int val)
{
    if (val >= 1000) {
        hide();
        m_bProgressMode = false;
        ui->label->hide();
        ui->label_time->hide();
        ui->label_time->setText(QStringLiteral("00:00:00"));
        m_iLastProgress = 0;
    }

    // A value outside the range leaves the bar as it was.
    ui->ProgressBar->setValue(val);
    const QProgressBar *bar = ui->ProgressBar;
    const double percent = (bar->value() - bar->minimum()) * 100.0 / (bar->maximum() - bar->minimum());
    ui->ProgressBar->setFormat(QStringLiteral("%1%").arg(percent, 0, 'f', 1));

    // The pace of the last step, extrapolated to what is still missing.
    if (m_bProgressMode && val > m_iLastProgress) {
        m_dtEstimateNow = m_clock();
        const QString now = m_dtEstimateNow.toString(kEstimatePattern);
        const qint64 elapsed = m_dtEstimateStart.secsTo(m_dtEstimateNow) + 1;
        const int remaining = int(double(elapsed) / (val - m_iLastProgress) * (1000 - val));
        ui->label_time->setText(QTime(0, 0).addSecs(remaining).toString(QStringLiteral("hh:mm:ss")));
        m_dtEstimateStart = QDateTime::fromString(now, kEstimatePattern);
        m_iLastProgress = val;
        ui->label->show();
        ui->label_time->show();
    }

    ui->label_image->setGeometry(507, val == 0 ? 250 : 210, 70, 70);
    update();
}

void JVWait::SetTips(const QString &tips)
{
    ui->label_Test->setText(tips);
    update();
}

void JVWait::SetImageVisible(bool visible)
{
    ui->label_image->setVisible(visible);
    update();
}

void JVWait::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QColor veil(156, 156, 156, 180);
    painter.fillRect(rect(), veil);
    // The page shows through the veil; under the form's own text, bar and
    // spinner it would mix with them, so they stand on the veil's colour
    // made opaque.
    const QRect ground = contentRect();
    if (ground.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(veil.red(), veil.green(), veil.blue()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawRoundedRect(ground, 6, 6);
}

QRect JVWait::contentRect() const
{
    constexpr int kMargin = 16;
    QRect content;
    for (const QWidget *part : {static_cast<const QWidget *>(ui->label_image),
                                static_cast<const QWidget *>(ui->ProgressBar), static_cast<const QWidget *>(ui->label),
                                static_cast<const QWidget *>(ui->label_time)}) {
        if (part->isVisibleTo(this))
            content |= part->geometry();
    }
    // The tip line is as wide as the form; only its text counts.
    const QString tips = ui->label_Test->text();
    if (!tips.isEmpty()) {
        const QRect line = ui->label_Test->geometry();
        const int width = ui->label_Test->fontMetrics().horizontalAdvance(tips);
        content |= QRect(line.center().x() - width / 2, line.y(), width, line.height());
    }
    return content.isEmpty() ? content : content.adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

void JVWait::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Inside its owner's window (the console re-parents it there) the veil
    // covers the whole window; a dialog's own placement would centre it by
    // the window's place on the screen.
    if (!isWindow() && parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    activateWindow();
}

// Escape does not end the wait.
void JVWait::reject()
{
}
