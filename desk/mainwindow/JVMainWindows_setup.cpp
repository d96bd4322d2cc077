/*
 * Sets up the main window: the corner marks, the score labels, the signal connections of the
 * exception panels and tabs, and the title-bar menu. resetCorrectionView rebuilds, for the current
 * subject, the tool-box titles, the page layout of sheet mode and one hidden page item per page
 * layout. The menu's "显示驱动" entry opens the driver dialog over a veil and writes the choice to
 * "./config.ini", the file readDriverSetting reads at startup or creates with its defaults.
 * ShowWaitForm places the window's wait form over it.
 */
#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "CustomItem.h"
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "GlobalData.h"
#include "JVPopUpScanDriver.h"
#include "JVWait.h"
#include "MainWindowStyles.h"
#include "PrivateFiles.h"
#include "RWPageItem.h"
#include "RWSubjectInfo.h"
#include "RWToolTip.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSettings>

// What the window wires for its review tabs, the title-bar menu with the
// driver choice of "./config.ini", and the window's own wait form.

namespace Styles = MainWindowStyles;

namespace {

// A relative path, resolved against the process's working directory.
const QString kConfigFile = QStringLiteral("./config.ini");
// The leading tabs are part of the title shown on the buttons.
const QString kUnreadNumberTitle = QStringLiteral("\t\t准考证号无法识别");

} // namespace

void JVMainWindows::createRectItems()
{
    // Eight items, indexed 2 × corner + page: page 0 takes the even slots and page 1 the odd ones,
    // so corner 3 of page 1 is slot 7.
    for (int page = 0; page < 2; ++page) {
        for (int corner = 0; corner < 4; ++corner)
            m_RectItems[2 * corner + page] = new CustomItem(QRect(1, 1, 80, 80));
    }
}

void JVMainWindows::initScoreWidgets()
{
    ui->labelScanTips->hide();
    ui->label_deal->hide();
    ui->label_deal_2->hide();
    ui->label_ReRec_2->setText(QString());
    ui->label_ReRec->setText(QString());
    ui->riskTitleMulti->setContentsMargins(0, 0, 0, 0);
    ui->tabWidget->setCurrentIndex(0);

    m_imgMarkWrong.load(QStringLiteral(":/Resources/img/mark_wrong.png"));
    m_imgMarkRight.load(QStringLiteral(":/Resources/img/mark_right.png"));

    const QString redScore = QStringLiteral("color:red;font-family:'Microsoft YaHei';font-size:18px;");
    // These labels have the tab widget as parent, so Qt deletes them with it. They stay hidden
    // until a score is shown.
    m_labelTotalScore = new QLabel(ui->tabWidget);
    m_labelTotalScore->setStyleSheet(redScore);
    m_labelTotalScore->hide();
    m_labelScoreLine = new QLabel(ui->tabWidget);
    m_labelScoreLine->setPixmap(QPixmap(QStringLiteral(":/Resources/img/score_line.png")));
    m_labelScoreLine->hide();
    m_labelTotalScore->move(341, 100);
    m_labelScoreLine->move(341, 125);
    m_labelScoreTips = new QLabel(ui->tabWidget);
    m_labelScoreTips->setStyleSheet(QStringLiteral("font-size:14px;font-family:'Microsoft YaHei';color:#f5a100;"));
    m_labelScoreTips->setText(
        QStringLiteral("tips:如需修改分数，客观题请修改答案，填空题请修改对错，主观题请直接修改分数"));
    m_labelScoreTips->hide();
    m_labelPageScore = new QLabel(ui->tabWidget);
    // Placed relative to where imageWidget is at this moment; later moves of imageWidget do not
    // move the label.
    m_labelPageScore->move(ui->imageWidget->x() + 20, ui->imageWidget->y() + 100);
    m_labelPageScore->setStyleSheet(redScore);
    m_labelPageScore->hide();

    m_HandPageImages.clear();
    updatePageLabel();

    // Makes the shared hint before its first real use.
    RWToolTip::showText(QPoint(0, 0), QString(), this);
    RWToolTip::hideText();

    // The group is exclusive, so checking one of the two tab buttons unchecks the other.
    m_tabButtonGroup.addButton(ui->btnTabException);
    m_tabButtonGroup.addButton(ui->btnTabNormal);
    ui->btnTabException->setCheckable(true);
    ui->btnTabNormal->setCheckable(true);
    m_tabButtonGroup.setExclusive(true);

    // The stack's earlier blocking state is restored, not simply switched off, and no
    // currentChanged handler sees this switch to page 0.
    const bool blocked = ui->stackedWidgetMulti->blockSignals(true);
    ui->stackedWidgetMulti->setCurrentIndex(0);
    ui->stackedWidgetMulti->blockSignals(blocked);
}

// Qt connections are not unique here, so calling this twice would run every slot twice per signal.
// The hand panel's optional exceptions go to their own slot, while the other submit signals share
// slots across panels.
void JVMainWindows::initConnections()
{
    connect(ui->exceptionPanel, &RWExceptionPanel::submitOptionalExceptions, this,
            &JVMainWindows::onUpdateChooseException);
    connect(ui->exceptionPanelMulti, &RWExceptionPanel::submitOptionalExceptions, this,
            &JVMainWindows::onUpdateChooseException);
    connect(ui->exceptionHandPanel, &RWExceptionPanel::submitOptionalExceptions, this,
            &JVMainWindows::onUpdateHandledChooseException);
    connect(ui->exceptionPanel, &RWExceptionPanel::submitObjectExceptions, this,
            &JVMainWindows::onUpdateObjectExceptions);
    connect(ui->exceptionPanelMulti, &RWExceptionPanel::submitObjectExceptions, this,
            &JVMainWindows::onUpdateObjectExceptions);
    connect(ui->exceptionPanel, &RWExceptionPanel::ignoreObjectsExceptions, this,
            &JVMainWindows::onIgnoreObjectExceptions);
    connect(ui->exceptionPanelMulti, &RWExceptionPanel::ignoreObjectsExceptions, this,
            &JVMainWindows::onIgnoreObjectExceptions);
    connect(ui->exceptionHandPanel, &RWExceptionPanel::submitObjectExceptions, this,
            &JVMainWindows::onUpdateObjectExceptions);
    connect(ui->exceptionHandPanel, &RWExceptionPanel::ignoreObjectsExceptions, this,
            &JVMainWindows::onIgnoreObjectExceptions);
    connect(ui->btnImgPre, &QPushButton::clicked, this, &JVMainWindows::onPrePage);
    connect(ui->btnImgNext, &QPushButton::clicked, this, &JVMainWindows::onNextPage);
    connect(ui->listStuNormal, &RWStudentList::itemClicked, this, &JVMainWindows::onHandNormalStuClicked);
    connect(ui->listStuNormalMulti, &RWStudentList::itemClicked, this, &JVMainWindows::onHandNormalStuClicked);
    connect(ui->listStuNormal, &RWStudentList::itemDeleted, this, &JVMainWindows::onDeleteSudentItem);
    connect(ui->listStuNormalMulti, &RWStudentList::itemDeleted, this, &JVMainWindows::onDeleteSudentItem);
    connect(ui->exceptionHandPanel, &RWExceptionPanel::submitSubjectException, this,
            &JVMainWindows::onUpdateSubjectException);
    connect(ui->exceptionPanelMulti, &RWExceptionPanel::submitSubjectException, this,
            &JVMainWindows::onUpdateSubjectException);
    connect(ui->tabCorrection, &QTabWidget::currentChanged, this, &JVMainWindows::onCorrectionTabChanged);
    connect(ui->tabCorrection, &QTabWidget::tabBarClicked, this, &JVMainWindows::onCorrectionTabClicked);
    connect(ui->btnSaveScore, &QPushButton::clicked, this, &JVMainWindows::onSaveScore);
    connect(ui->btnReHandle, &QPushButton::clicked, this, &JVMainWindows::onResetHandExceptionState);
    connect(ui->cBtn_HandReading, &QCheckBox::clicked, this, &JVMainWindows::onRecRedMarkChanged);
    connect(ui->checkBox_FirstCheck, &QCheckBox::clicked, this, &JVMainWindows::onFirstCheckChanged);
    // The two tab buttons call the slot directly with index 1 or 0; they do not go through
    // tabCorrection.
    connect(ui->btnTabNormal, &QPushButton::clicked, this, [this] { onCorrectionTabChanged(1); });
    connect(ui->btnTabException, &QPushButton::clicked, this, [this] { onCorrectionTabChanged(0); });
}

void JVMainWindows::resetCorrectionView()
{
    ui->tableScanInfo->setHorizontalHeaderLabels(recordHeaders());

    // at() needs at least three sheet groups and one group in each of the other two tool boxes.
    m_SheetToolBoxItemList.at(2)->SetBtnText(kUnreadNumberTitle);
    m_ToolBoxItemList.at(0)->SetBtnText(kUnreadNumberTitle);
    m_HandToolBoxItemList.at(0)->SetBtnText(kUnreadNumberTitle);

    ui->cBtn_HandReading->setChecked(false);
    onRecRedMarkChanged(false);
    ui->checkBox_FirstCheck->setChecked(false);
    ui->lineEditKeyWord->clear();

    // With hand marking on, the buttons sit at y 510, the container at top 0 and widget_10 is 281
    // high. Without it they are at 480, 20 and 240, and the multi stack returns to page 0.
    if (DeskGlobalData::sheetMode()) {
        const bool handMarking = DeskGlobalData::handMarking();
        const int buttonsY = handMarking ? 510 : 480;
        m_pSheetToolBox->m_pContainer->setGeometry(0, handMarking ? 0 : 20, 240, 595);
        ui->widgetBtnBg->setVisible(handMarking);
        if (!handMarking)
            ui->stackedWidgetMulti->setCurrentIndex(0);
        ui->widget_10->setGeometry(60, 210, 899, handMarking ? 281 : 240);
        ui->Btn_ContinueScan->move(346, buttonsY);
        ui->Btn_HandError->move(575, buttonsY);
        // imageWidget moves to tab_5 in sheet mode and to tab_6 otherwise.
        ui->imageWidget->setParent(ui->tab_5);
    } else {
        ui->imageWidget->setParent(ui->tab_6);
    }

    // Old page items are cleared first. Each new item gets the address of its layout entry in
    // subjectInfo().layout and starts hidden.
    clearPageItems();
    const SheetConf &layout = subjectInfo().layout;
    for (const QVector<PageLayout> &sheet : layout.sheets) {
        for (const PageLayout &page : sheet) {
            auto *item = new RWPageItem(&page, true);
            item->hide();
            m_HandPageItems.append(item);
        }
    }
    // The items are connected only after all of them exist.
    connectPageItems();
}

// The title bar's menu.
void JVMainWindows::initMenu()
{
    m_pMenu = new QMenu(this);
    // trigerMenu matches actions by these exact texts, so a text changed here must also change
    // there.
    for (const QString &text : {QStringLiteral("清理数据"), QStringLiteral("切换账号"), QStringLiteral("显示驱动"),
                                QStringLiteral("版本信息")})
        m_pMenu->addAction(text);
    m_pMenu->setStyleSheet(Styles::menu());
    ui->Btn_More->setMenu(m_pMenu);
    ui->Btn_More->setToolTip(QStringLiteral("菜单"));
    ui->Btn_Min->setToolTip(QStringLiteral("最小化"));
    ui->Btn_close->setToolTip(QStringLiteral("关闭"));
    // A string-based connection: Qt checks it at run time, so trigerMenu must stay declared as a
    // slot.
    connect(m_pMenu, SIGNAL(triggered(QAction*)), this, SLOT(trigerMenu(QAction*)));
}

// "./config.ini": the driver choice read, or the file made with its defaults.
void JVMainWindows::readDriverSetting()
{
    // The scan server reads the driver choice from here when a scan starts.
    // The settings are the user's own: private before the first write.
    const bool configExists = QFile::exists(kConfigFile);
    // The file is restricted before either branch, so a newly created file is private before its
    // first write.
    PrivateFiles::restrictFile(kConfigFile, true);
    if (configExists) {
        const QSettings config(kConfigFile, QSettings::IniFormat);
        // When the file is new, the branch below writes defaults but does not set
        // GlobalData::setShowScanDrive.
        GlobalData::setShowScanDrive(config.value(QStringLiteral("isShowScanDrive")).toString());
    } else {
        QSettings config(kConfigFile, QSettings::IniFormat);
        config.setValue(QStringLiteral("isShowScanDrive"), QStringLiteral("false"));
        config.setValue(QStringLiteral("uploadNumber"), QStringLiteral("100"));
    }
}

void JVMainWindows::trigerMenu(QAction *act)
{
    const QString text = act->text();
    // Texts that match no entry do nothing. The three popups are types 1, 2 and 0.
    if (text == QStringLiteral("清理数据")) {
        emit sing_ShowPopWindows(1, QString());
    } else if (text == QStringLiteral("切换账号")) {
        emit sing_ShowPopWindows(2, QString());
    } else if (text == QStringLiteral("版本信息")) {
        emit sing_ShowPopWindows(0, QString());
    } else if (text == QStringLiteral("显示驱动")) {
        showScanDriverChoice();
    }
}

void JVMainWindows::showScanDriverChoice()
{
    // The popups' veil: inside the window, which shows through it as it
    // does under every popup, and without a spinner peeking out above the
    // dialog. The dialog itself is modal.
    JVWait veil;
    veil.setParent(this);
    veil.setObjectName(QStringLiteral("scanDriverVeil"));
    veil.ShowProgress(false);
    veil.SetImageVisible(false);
    veil.show();
    // Centred on the window. For a window at x 100, 1080 wide, and a dialog 400 wide, the dialog
    // goes to x 440.
    m_pPopUpScanDriver->move(x() + (width() - m_pPopUpScanDriver->width()) / 2,
                             y() + (height() - m_pPopUpScanDriver->height()) / 2);
    if (DeskModal::exec(m_pPopUpScanDriver) == QDialog::Accepted) {
        QSettings config(kConfigFile, QSettings::IniFormat);
        // The value written is whatever GlobalData::showScanDrive holds after the dialog closes,
        // and sync writes it at once so its status can be checked.
        config.setValue(QStringLiteral("isShowScanDrive"), GlobalData::showScanDrive());
        config.sync();
        // The scan server reads the choice from the file only.
        if (config.status() != QSettings::NoError)
            emit sing_ShowPopWindows(5, QStringLiteral("扫描仪驱动设置未能保存到配置文件config.ini"));
    }
    veil.hide();
}

void JVMainWindows::ShowWaitForm(const QString &zsTips, bool bShowPress, int val)
{
    m_pWaitForm->ShowProgress(bShowPress);
    m_pWaitForm->SetTips(zsTips);
    // Always covers 1080×710 from the window's position. It is made modal and shown only when it
    // is not already visible.
    m_pWaitForm->setGeometry(x(), y(), 1080, 710);
    if (!m_pWaitForm->isVisible()) {
        m_pWaitForm->setModal(true);
        m_pWaitForm->show();
    }
    // The progress value is applied only when a progress bar is shown.
    if (bShowPress)
        m_pWaitForm->SetProgress(val);
}
