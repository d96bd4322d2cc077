/*
 * Builds the fixed error box from its form, styles its button, title label and notes label, and
 * lets the frameless window be dragged. A press records where in the window it fell, and each move
 * with a button held places the window so that point stays under the cursor.
 */
#include "popupwindow.h"

#include "ui_popupwindow.h"

#include <QMouseEvent>

popupwindow::popupwindow(QWidget *)
    : QDialog(nullptr)
    , ui(new Ui::popupwindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    connect(ui->Btn_OK, &QPushButton::clicked, this, &popupwindow::OnOK);

    ui->Btn_OK->setStyleSheet(QStringLiteral(
        "QPushButton{border-color:rgb(81,167,230);border-width: 1px;border-radius: 3px;border-style: solid;"
        "color:rgb(81,167,230);font-size: 14px;font-family: 'Microsoft YaHei';}"
        "QPushButton:hover{background-color:rgb(81,167,230);color:rgb(250,250,250);border-width: 2px;}"
        "QPushButton:pressed{background-color:rgb(81,167,230);color:rgb(250,250,250);border-width: 2px;}"));
    setStyleSheet(QStringLiteral("background-color: rgb(250,250,250);border: 0px solid;"));
    ui->lable_top->setStyleSheet(QStringLiteral(
        "QLabel{color:rgb(250,250,250);font-size: 16px;padding-left:23px;font-family: 'Microsoft YaHei';"
        "background-color: rgb(56, 58, 66);}"));
    ui->label_notes->setStyleSheet(QStringLiteral(
        "QLabel{color:gray; border: 0px;font-size:14px;font-family:'Microsoft YaHei';"
        "background-color: rgb(250,250,250);}"));
    ui->label_notes->setWordWrap(true);
    ui->label_notes->setAlignment(Qt::AlignCenter);
}

popupwindow::~popupwindow()
{
    delete ui;
}

void popupwindow::OnOK()
{
    accept();
}

void popupwindow::mousePressEvent(QMouseEvent *event)
{
    m_dragOrigin = event->pos();
    QDialog::mousePressEvent(event);
}

void popupwindow::mouseMoveEvent(QMouseEvent *event)
{
    // For example, a press at (40, 10) inside the box followed by the cursor reaching (300, 150)
    // on screen puts the box's corner at (260, 140).
    if (event->buttons() != Qt::NoButton)
        move(event->globalPos() - m_dragOrigin);
    QDialog::mouseMoveEvent(event);
}
