/*
 * A frameless tool dialog with two layouts chosen by setMode: a deleting layout that shows the
 * name, action and folder labels and no button, and a failure layout that shows only the notes
 * text and the OK button, which accepts the dialog. setMode(true) overwrites the action label, so
 * setActionText only lasts when it is called after setMode. The window is centred once at
 * construction and can then be dragged with the mouse.
 */
#include "PopUpWindow.h"
#include "ui_PopUpWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace {
const char kButtonStyle[] =
    "QPushButton{border-color:rgb(81,167,230);border-width: 1px;border-radius: 3px;border-style: solid;"
    "color:rgb(81,167,230);font-size: 14px;font-family: 'Microsoft YaHei';}"
    "QPushButton:hover{background-color:rgb(81,167,230);color:rgb(255,255,255);border-width: 2px;}"
    "QPushButton:pressed{background-color:rgb(81,167,230);color:rgb(255,255,255);border-width: 2px;}";
const char kBoxStyle[] = "background-color: rgb(255,255,255);border: 0px solid;";
const char kTitleStyle[] =
    "QLabel{color:rgb(255,255,255);font-size: 16px;padding-left:23px;font-family: 'Microsoft YaHei';"
    "background-color: rgb(56, 58, 66);}";
const char kMessageStyle[] =
    "QLabel{color:gray; border: 0px;font-size:14px;font-family:'Microsoft YaHei';background-color: rgb(255,255,255);}";
const char kSmallStyle[] =
    "QLabel{color:gray; border: 0px;font-size:12px;font-family:'Microsoft YaHei';background-color: rgb(255,255,255);}";
}

PopUpWindow::PopUpWindow(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PopUpWindow)
{
    ui->setupUi(this);
    // Without a frame there is no title bar to drag, hence the mouse handlers below.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    connect(ui->Btn_OK, &QPushButton::clicked, this, &PopUpWindow::OnOK);

    ui->Btn_OK->setStyleSheet(QLatin1String(kButtonStyle));
    setStyleSheet(QLatin1String(kBoxStyle));
    ui->lable_top->setStyleSheet(QLatin1String(kTitleStyle));
    ui->label_notes->setStyleSheet(QLatin1String(kMessageStyle));
    ui->label_notes_2->setStyleSheet(QLatin1String(kMessageStyle));
    ui->label->setStyleSheet(QLatin1String(kMessageStyle));
    ui->label_Dir->setStyleSheet(QLatin1String(kSmallStyle));
    ui->label_notes->setAlignment(Qt::AlignCenter);
    ui->label_notes_2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->label_Dir->setAlignment(Qt::AlignCenter);
    ui->label_Dir->setWordWrap(true);

    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // Centres using the primary screen's full geometry and the size setupUi gave the dialog: a
    // 400x200 dialog on a 1920x1080 screen lands at (760, 440).
    move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
}

PopUpWindow::~PopUpWindow()
{
    delete ui;
}

void PopUpWindow::setMode(bool deleting)
{
    ui->Btn_OK->setVisible(!deleting);
    ui->label_notes_2->setVisible(deleting);
    ui->label_Dir->setVisible(deleting);
    ui->label->setVisible(deleting);
    // Deleting mode leaves the title text as it is; only failure mode sets it.
    if (deleting) {
        ui->label->setText(QStringLiteral("准备删除："));
        ui->label_notes->setText(QStringLiteral("为腾出更多磁盘空间，正在删除无关图片，请稍等..."));
    } else {
        ui->lable_top->setText(QStringLiteral("提示"));
        ui->label_notes->setText(QStringLiteral("下载失败，请重新打开客户端!"));
    }
}

void PopUpWindow::setNameText(const QString &text)
{
    ui->label_notes_2->setText(text);
}

void PopUpWindow::setActionText(const QString &text)
{
    ui->label->setText(text);
}

void PopUpWindow::setDirText(const QString &text)
{
    ui->label_Dir->setText(text);
}

void PopUpWindow::mousePressEvent(QMouseEvent *event)
{
    // Stored in widget coordinates: the offset of the grabbed point from the window's top-left
    // corner.
    m_dragOrigin = event->pos();
    QDialog::mousePressEvent(event);
}

void PopUpWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Any held button drags. Pressed at (10, 5) with the cursor now at (300, 200) on screen, the
    // window moves to (290, 195), keeping the grabbed point under the cursor.
    if (event->buttons() != Qt::NoButton)
        move(event->globalPos() - m_dragOrigin);
    QDialog::mouseMoveEvent(event);
}

void PopUpWindow::OnOK()
{
    accept();
}
