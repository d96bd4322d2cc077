/*
 * A two-choice dialog bound to the program-wide showScanDrive setting. The constructor checks Show
 * or Hide from the stored string, OK writes "true" or "false" back and accepts, and Cancel rejects
 * without writing.
 */
#include "JVPopUpScanDriver.h"
#include "ui_JVPopUpScanDriver.h"

#include "DialogStyles.h"
#include "GlobalData.h"

JVPopUpScanDriver::JVPopUpScanDriver(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PopUpScanDriver)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);

    connect(ui->Btn_OK, &QPushButton::clicked, this, &JVPopUpScanDriver::OnOK);
    connect(ui->Btn_Cancle, &QPushButton::clicked, this, &JVPopUpScanDriver::OnCancel);

    ui->Btn_OK->setStyleSheet(DialogStyles::outlinedButton());
    ui->Btn_Cancle->setStyleSheet(DialogStyles::outlinedButton());
    ui->lable_top->setStyleSheet(DialogStyles::titleLabel());
    // Named after the menu entry that opens it, as the popups name theirs.
    ui->lable_top->setText(QStringLiteral("显示驱动"));

    // Any stored value other than exactly "true", empty included, selects Hide.
    if (GlobalData::showScanDrive() == QLatin1String("true"))
        ui->rd_btnShow->setChecked(true);
    else
        ui->rd_btnHide->setChecked(true);
}

JVPopUpScanDriver::~JVPopUpScanDriver()
{
    delete ui;
}

void JVPopUpScanDriver::OnOK()
{
    GlobalData::setShowScanDrive(ui->rd_btnShow->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    accept();
}

void JVPopUpScanDriver::OnCancel()
{
    reject();
}
