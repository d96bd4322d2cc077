/*
 * Sets up the version dialog from its form and runs its three modes. Each mode fills the labels,
 * text area and button, then blocks in exec() until OnOK accepts or the dialog is dismissed.
 */
#include "VersionUpdateForm.h"

#include "ui_VersionUpdateForm.h"

VersionUpdateForm::VersionUpdateForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::VersionUpdateForm)
{
    // The picture lives in a static library, where nothing registers it by itself.
    Q_INIT_RESOURCE(Sheetlaunch);
    ui->setupUi(this);
    // There is no title bar, so the panel's button or Escape closes the dialog.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    connect(ui->BtnOK, &QPushButton::clicked, this, &VersionUpdateForm::OnOK);
    setStyleSheet(QStringLiteral("background-image: url(:/Sheetlaunch/img/Updateground.png)"));
    ui->textBrowser->setContextMenuPolicy(Qt::NoContextMenu);
}

VersionUpdateForm::~VersionUpdateForm()
{
    delete ui;
}

void VersionUpdateForm::OnOK()
{
    accept();
}

int VersionUpdateForm::showNewVersion(const QString &description, const QString &version)
{
    // showNewVersion and showError hide infoDialog, and showInfo hides widget; no method shows
    // either again.
    ui->infoDialog->hide();
    m_strDescription = description;
    ui->label->setText(QStringLiteral("发现新版本"));
    ui->infoLabel->setText(QStringLiteral("已检查到新的版本V") + version + QStringLiteral(", 新版本功能如下："));
    ui->textBrowser->setText(description);
    ui->BtnOK->setText(QStringLiteral("立即更新"));
    return exec();
}

int VersionUpdateForm::showInfo(const QString &message)
{
    ui->widget->hide();
    ui->label_Info->setText(message);
    return exec();
}

int VersionUpdateForm::showError(const QString &richText, const QString &buttonText)
{
    ui->infoDialog->hide();
    ui->label->setText(QStringLiteral("警告"));
    ui->infoLabel->setText(QStringLiteral("遇到错误"));
    // setHtml always renders richText as HTML, while showNewVersion's setText guesses plain or
    // rich text from the content.
    ui->textBrowser->setHtml(richText);
    ui->BtnOK->setText(buttonText);
    return exec();
}
