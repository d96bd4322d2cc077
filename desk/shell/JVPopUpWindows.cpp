/*
 * Lays out one reusable message dialog by kind and reports the operator's answers. SetType or
 * ShowMessageBox sets the button texts and the title, shows or hides the version, radio and notes
 * parts, places OK alone or beside Cancel, and sets the height. Because one instance can be laid
 * out again, each listed kind hides the parts of the others. Each showing centres the dialog over
 * its owner's window. OnOk and OnCancle read m_iType to decide what sing_PopUpWindows carries
 * before they accept or reject.
 */
#include "JVPopUpWindows.h"
#include "ui_JVPopUpWindows.h"

#include "DeskModal.h"
#include "DialogStyles.h"
#include "RWZadeVudiConf.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QUrl>

namespace {
// Our own placeholder; the reserved domain never leads to a real page.
const QString kHomePage = QStringLiteral("https://www.marlune.example/");

const QString kVersionStyle =
    QStringLiteral("background:transparent;color:rgba(102,102,102,1);font-size:14px;font-weight:400;"
                   "line-height:39px;font-family:'Microsoft YaHei';border: 0px");
// OK's spot when Cancel is hidden.
const QRect kOkAlone(210, 160, 90, 30);
// On the line of the form's Cancel button.
const QRect kOkBesideCancel(138, 160, 90, 30);
}

// No Qt parent, so the dialog is its own top-level window; the owner is held only as a weak
// pointer and used for centring.
JVPopUpWindows::JVPopUpWindows(QWidget *parent)
    : QDialog(nullptr)
    , ui(new Ui::PopUpWindows)
    , m_pOwner(parent)
{
    ui->setupUi(this);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Only the white panel paints; the rest of the dialog is see-through, which is why the height
    // must match the panel.
    setAttribute(Qt::WA_TranslucentBackground);

    ui->lable_top->setStyleSheet(DialogStyles::titleLabel());
    setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);border: 0px solid;"));
    ui->widget->setStyleSheet(
        QStringLiteral("#widget{border-radius:3px;background-color: rgb(255,255,255);border: 0px solid;}"));
    ui->Btn_Close->setStyleSheet(DialogStyles::closeButton());
    ui->Btn_Close->setFlat(true);

    ui->label_versionbg->setStyleSheet(
        QStringLiteral("QLabel{background-image: url(:/Sheetdesk/Resources/img/version1.png)}"));
    ui->label_versionbg->setGeometry(46, 54, 410, 80);

    ui->label_version->setStyleSheet(kVersionStyle);
    ui->label_version->setGeometry(99, 60, 160, 20);
    ui->label_versionurl->setStyleSheet(kVersionStyle);

    ui->Btn_OK->setStyleSheet(DialogStyles::outlinedButton());
    ui->Btn_Ccancle->setStyleSheet(DialogStyles::outlinedButton());

    const QString radioStyle = QStringLiteral("border: 0px;font-size: 14px;font-family: 'Microsoft YaHei';");
    ui->RatioBtn_All->setStyleSheet(radioStyle);
    ui->RadioBtn_subj->setStyleSheet(radioStyle);

    ui->label_versionurl->setTextFormat(Qt::RichText);
    ui->label_versionurl->setText(QStringLiteral("<a href=\"%1\">www.marlune.example</a>").arg(kHomePage));
    ui->label_versionurl->setGeometry(100, 107, 160, 20);
    connect(ui->label_versionurl, &QLabel::linkActivated, this, &JVPopUpWindows::openUrl);

    // The ids are the answers of kind 1: OnOk sends checkedId() as text, so "0" for this subject
    // and "1" for all data.
    m_pRadioGroup = new QButtonGroup(this);
    m_pRadioGroup->addButton(ui->RadioBtn_subj, 0);
    m_pRadioGroup->addButton(ui->RatioBtn_All, 1);

    ui->label_version->setText(QStringLiteral("Marlune V ") + RWZadeVudiConf::instance()->getClientVersion());

    ui->label_notes->setStyleSheet(QStringLiteral("QLabel{color:gray; border: 0px;font-size:14px;"
                                                  "font-family:'Microsoft YaHei';background-color: rgb(255,255,255);}"));
    ui->label_notes->setWordWrap(true);
    ui->label_notes->setAlignment(Qt::AlignCenter);
}

JVPopUpWindows::~JVPopUpWindows()
{
    delete ui;
}

// Button texts come first: kind 6 and kinds 0, 1, 4 and 5 each set both texts, while any other
// kind keeps the texts of the previous layout. The return value is false for every kind.
bool JVPopUpWindows::SetType(int iType, QString zsMsg)
{
    m_iType = iType;
    m_strMsg = zsMsg;

    if (iType == 6) {
        ui->Btn_Ccancle->setText(QStringLiteral("处理异常"));
        ui->Btn_OK->setText(QStringLiteral("继续上传"));
    } else if (iType == 0 || iType == 1 || iType == 4 || iType == 5) {
        ui->Btn_Ccancle->setText(QStringLiteral("取消"));
        ui->Btn_OK->setText(QStringLiteral("确定"));
    }

    switch (iType) {
    case 0:
        ui->lable_top->setText(QStringLiteral("版本信息"));
        ui->Btn_Ccancle->hide();
        placeOk(true);
        // A fixed height instead of the panel's height, unlike every other kind.
        setFixedHeight(217);
        showVersionItems(true);
        showRadioButtons(false);
        ui->label_notes->hide();
        break;
    case 1:
        ui->lable_top->setText(QStringLiteral("数据清理"));
        fitToContent();
        ui->Btn_Ccancle->hide();
        placeOk(true);
        showVersionItems(false);
        showRadioButtons(true);
        // The answer defaults to 0 on each layout, whatever the last pick was.
        ui->RadioBtn_subj->setChecked(true);
        ui->label_notes->hide();
        break;
    case 4:
    case 5:
        ui->Btn_Ccancle->hide();
        placeOk(true);
        fitToContent();
        showNotice(iType == 4 ? QStringLiteral("温馨提示") : QStringLiteral("提示"), m_strMsg);
        break;
    case 6:
        fitToContent();
        showNotice(QStringLiteral("提示"), m_strMsg);
        placeOk(false);
        ui->Btn_Ccancle->show();
        break;
    default:
        break;
    }
    return false;
}

int JVPopUpWindows::ShowMessageBox(QString zsMsg, QString zsTitle, QString zsOkText, bool bOnlyOk)
{
    showNotice(zsTitle, zsMsg);
    // Kind 5 makes OnOk and OnCancle emit nothing; the answer is only the return value.
    m_iType = 5;
    ui->Btn_Ccancle->setText(QStringLiteral("取消"));
    ui->Btn_OK->setText(zsOkText);
    ui->Btn_Ccancle->setVisible(!bOnlyOk);
    placeOk(bOnlyOk);
    fitToContent();
    // Returns QDialog::Accepted (1) or Rejected (0), directly or through the test handler.
    return DeskModal::exec(this);
}

int JVPopUpWindows::ShowMessage(QString zsMsg, QString zsTitle, bool bOnlyOk)
{
    return ShowMessageBox(zsMsg, zsTitle, QStringLiteral("确定"), bOnlyOk);
}

void JVPopUpWindows::showEvent(QShowEvent *event)
{
    if (QWidget *owner = ownerWindow()) {
        const QRect frame = owner->frameGeometry();
        // Centres on the owner's frame, e.g. frame centre (960,540) and a 500×217 dialog give a
        // top-left of (710,432), since 217/2 is 108 in integer division.
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

// The owner's window while it is shown; otherwise (the owner hidden behind
// another window of the program, or none given) the largest shown window
// of the program, which is the one the operator looks at.
QWidget *JVPopUpWindows::ownerWindow() const
{
    if (m_pOwner && m_pOwner->window()->isVisible())
        return m_pOwner->window();
    QWidget *largest = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // Skips the dialog itself and tool, popup and tooltip windows, so another popup never
        // becomes the owner.
        if (w == this || !w->isVisible() || w->windowType() == Qt::Tool || w->windowType() == Qt::Popup
            || w->windowType() == Qt::ToolTip)
            continue;
        const QSize size = w->size();
        // Compares by area; on a tie the window listed first stays.
        if (!largest || size.width() * size.height() > largest->width() * largest->height())
            largest = w;
    }
    return largest;
}

void JVPopUpWindows::OnClose()
{
    close();
}

void JVPopUpWindows::openUrl(QString zsURL)
{
    QDesktopServices::openUrl(QUrl(zsURL, QUrl::TolerantMode));
}

void JVPopUpWindows::OnOk()
{
    // checkedId() is -1 when no radio button is checked, which would be sent as "-1".
    if (m_iType == 1)
        emit sing_PopUpWindows(1, QString::number(m_pRadioGroup->checkedId()));
    else if (m_iType == 6)
        emit sing_PopUpWindows(6, QStringLiteral("y"));
    // Kinds other than 1 and 6 only close with Accepted.
    accept();
}

void JVPopUpWindows::OnCancle()
{
    if (m_iType == 6)
        emit sing_PopUpWindows(6, QStringLiteral("n"));
    reject();
}

void JVPopUpWindows::showVersionItems(bool show)
{
    ui->label_versionbg->setVisible(show);
    ui->label_versionurl->setVisible(show);
    ui->label_version->setVisible(show);
}

void JVPopUpWindows::showRadioButtons(bool show)
{
    ui->RadioBtn_subj->setVisible(show);
    ui->RatioBtn_All->setVisible(show);
}

// Title and message of the notice kinds; the height stays the caller's.
void JVPopUpWindows::showNotice(const QString &zsTitle, const QString &zsMsg)
{
    ui->lable_top->setText(zsTitle);
    showVersionItems(false);
    showRadioButtons(false);
    ui->label_notes->setText(zsMsg);
    ui->label_notes->show();
}

// As high as the white panel: below it the translucent dialog would show
// black without a compositor, and a height kept from the last kind would
// move the buttons of the next popup.
void JVPopUpWindows::fitToContent()
{
    // The panel's height comes from the form, so every fitted kind ends at the same height.
    setFixedHeight(ui->widget->height());
}

void JVPopUpWindows::placeOk(bool bAlone)
{
    // kOkBesideCancel when Cancel shows, kOkAlone otherwise.
    ui->Btn_OK->setGeometry(bAlone ? kOkAlone : kOkBesideCancel);
    ui->Btn_OK->show();
}
