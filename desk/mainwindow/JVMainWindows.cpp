#include "JVMainWindows.h"

#include "ui_MainWindows.h"

JVMainWindows::JVMainWindows(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MainWindows)
{
    ui->setupUi(this);
}

JVMainWindows::~JVMainWindows()
{
    delete ui;
}
