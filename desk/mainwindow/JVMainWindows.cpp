/*
 * Builds the main window, a fixed 1080 by 710 frameless dialog, through private steps the
 * constructor runs in one order: createForm makes the form, network managers, tool boxes, timer
 * and reset buttons, and later steps connect, place, style and fill them. Normal, sheet and hand
 * review each get a tool box filled by fillToolBox, plus search and detail panels placed against
 * the window's right edge. Network replies, the timer and form signals go to slots of the window,
 * some of them queued. The destructor waits for a running export, then takes the anchor frames off
 * the view before deleting them.
 */
#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "CustomItem.h"
#include "ExportThread.h"
#include "GlobalData.h"
#include "JVFirstCheck.h"
#include "JVPopUpScanDriver.h"
#include "JVSelectPopForm.h"
#include "JVShowDetailImage.h"
#include "JVWait.h"
#include "MainWindowStyles.h"
#include "RWGraphicsView.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QHeaderView>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace Styles = MainWindowStyles;

namespace {

// Resource folder of every picture; file names are appended directly, so it ends in a slash.
const QString kImg = QStringLiteral(":/Sheetdesk/Resources/img/");

// Style rule for a label drawn with one picture: "pic1.png" gives QLabel{border-image:
// url(:/Sheetdesk/Resources/img/pic1.png)}.
QString borderImage(const QString &picture)
{
    return QStringLiteral("QLabel{border-image: url(") + kImg + picture + QStringLiteral(")}");
}

// The category buttons of one tool box, made on its container, added in
// index order, then named and styled. The buttons are styled inside the box:
// a style sheet met when the button joins the box would be polished after
// the fixed size and its min-width would win over it.
QList<TNToolBoxItem *> fillToolBox(TNToolBox *box, Styles::ReviewMode mode)
{
    // One item is made per button description, so the box holds as many items as categoryButtons
    // returns for the mode.
    const QList<Styles::CategoryButton> buttons = Styles::categoryButtons(mode);
    const QSize itemSize = Styles::categoryItemSize(mode);
    QList<TNToolBoxItem *> items;
    for (int i = 0; i < buttons.size(); ++i) {
        auto *item = new TNToolBoxItem(box->m_pContainer);
        // An invalid size skips SetItemSize, and the item keeps its own size.
        if (itemSize.isValid())
            item->SetItemSize(itemSize.width(), itemSize.height());
        items.append(item);
    }
    for (TNToolBoxItem *item : items)
        box->AddItem(item);
    for (int i = 0; i < items.size(); ++i) {
        items.at(i)->SetBtnText(buttons.at(i).text);
        // SetBtnStyle takes the height before the width.
        items.at(i)->SetBtnStyle(Styles::categoryButtonStyle(mode), buttons.at(i).size.height(),
                                 buttons.at(i).size.width());
        items.at(i)->SetBtnObjectName(buttons.at(i).objectName);
    }
    return items;
}

// Hides, then sets the rect the widget will have when something shows it again.
template <typename Widget> void hideAt(Widget *widget, const QRect &rect)
{
    widget->hide();
    widget->setGeometry(rect);
}

void styleCaptions(std::initializer_list<QLabel *> labels)
{
    for (QLabel *label : labels) {
        label->setStyleSheet(Styles::caption());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void styleInfo(std::initializer_list<QLabel *> labels)
{
    for (QLabel *label : labels)
        label->setStyleSheet(Styles::infoLabel());
}

// The search edits of a correction panel: styled, no context menu.
void styleSearchEdits(std::initializer_list<QLineEdit *> edits)
{
    // Used for the sheet and hand search edits; the normal panel's lineEdit_2 and lineEdit_3 are
    // styled one by one in initReviewPanels.
    for (QLineEdit *edit : edits) {
        edit->setStyleSheet(Styles::edit());
        edit->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// A tool box's container at the top left of its page.
void placeToolBox(TNToolBox *box)
{
    // The sheet and hand boxes get 240 by 595 at the origin; the normal box is placed separately
    // in initToolBoxes, 220 wide and 20 down.
    box->m_pContainer->setGeometry(0, 0, 240, 595);
    box->m_pContainer->setStyleSheet(QStringLiteral("border:none;background-color:rgb(248, 248, 248);"));
}

} // namespace

// The steps depend on this order. connectForm connects the managers, timer and reset buttons that
// createForm makes, initToolBoxes fills its tool boxes, and styleButtons styles its reset buttons.
// initSheetPanel, run from initToolBoxes, and initReviewPanels place panels by width(), so
// setFixedSize must already have run.
JVMainWindows::JVMainWindows(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MainWindows)
{
    createForm();
    connectForm();
    setUpWindowAndDialogs();
    styleTabs();
    initToolBoxes();
    initNormalReviewView();
    initScanRecordTab();
    initReviewPanels();
    styleButtons();
    initMenu();
    styleSwatches();
    readDriverSetting();

    m_pPopUpScanDriver = new JVPopUpScanDriver(this);
    // With the default connection, an emit from another thread reaches ShowWaitForm queued on the
    // window's thread; from the window's own thread it is a direct call.
    connect(this, &JVMainWindows::showWaitForm, this, &JVMainWindows::ShowWaitForm);

    // The handle of the window titled WindowProtocol::serverTitle() is looked up once, here, and
    // kept in m_hZarorWnd.
    m_hZarorWnd = WindowMessenger::find(WindowProtocol::serverTitle());

    initScoreWidgets();
    initConnections();
}

// The form, the child dialogs and widgets the window owns, its timers and counters.
void JVMainWindows::createForm()
{
    // setupUi comes first because every later step reaches widgets through ui.
    ui->setupUi(this);
    // This fixed width of 1080 is the width() that later panel placement subtracts from, for
    // example w - 255 = 825.
    setFixedSize(1080, 710);
    m_bSavePassword = false;

    // The three dialogs made here and in setUpWindowAndDialogs drop the
    // parent they are given; the window takes them over, keeping their
    // window flags, so they go with it.
    m_pShowDetailImage = new JVShowDetailImage(this);
    m_pShowDetailImage->setParent(this, m_pShowDetailImage->windowFlags());

    // There is one manager per kind of request. connectForm routes each one's finished signal to
    // its own slot, so a login reply never reaches the exam or score slot.
    m_pLoginManager = new QNetworkAccessManager(this);
    m_pExamManager = new QNetworkAccessManager(this);
    m_pScoreManager = new QNetworkAccessManager(this);
    m_pScoreManager->setObjectName(QStringLiteral("scoreManager"));

    // Tool boxes of normal, sheet and hand review, matching the modes fillToolBox is later called
    // with; their containers are placed in initToolBoxes and the panel setups.
    m_pToolBox = new TNToolBox(ui->tab_2);
    m_pSheetToolBox = new TNToolBox(ui->pageExceptionMulti);
    m_pHandToolBox = new TNToolBox(ui->tab_7);

    m_pSheetTipLabel = new QLabel(ui->tab_5);
    m_pSheetTipLabel->setGeometry(780, 530, 200, 16);
    m_pSheetTipLabel->hide();
    m_pSheetTipLabel->setStyleSheet(QStringLiteral("color:red;font-family:'Microsoft YaHei';font-size:14px;"));

    m_iThisBatchScanNum = 0;
    m_iThisBatchDealNum = 0;
    // A single 10 second shot: each start gives one OnTimeOut, which connectForm connects.
    m_timer.setInterval(10000);
    m_timer.setSingleShot(true);

    setAutoFillBackground(true);
    ui->label_batchScanNum->hide();
    ui->label_batchScanNum->adjustSize();
    setWindowIcon(QIcon(kImg + QStringLiteral("ZUVadiDidu.ico")));

    m_pWaitForm = new JVWait(this);
    m_pWaitForm->setParent(this, m_pWaitForm->windowFlags());

    // Created bare here; styleButtons gives them text, style and a spot and hides them, and
    // connectForm connects their clicks.
    m_pBtnSheetLackReset = new QPushButton(ui->tab_5);
    m_pBtnLackReset = new QPushButton(ui->tab_2);
    m_pBtnReset = new QPushButton(ui->tab_2);
    m_pBtnSheetReset = new QPushButton(ui->tab_5);
}

// The form's signals, the network replies and the event filters of the search edits.
void JVMainWindows::connectForm()
{
    // String-based connections are checked only at run time, so a misspelt signal or slot fails
    // with a warning instead of a compile error.
    connect(m_pLoginManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(SlotLoginInfo(QNetworkReply*)));
    connect(m_pScoreManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(SlotGetScore(QNetworkReply*)));
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(OnTimeOut()));
    connect(m_pExamManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(SlotExam(QNetworkReply*)));
    connect(ui->tableScanInfo->verticalScrollBar(), &QScrollBar::valueChanged, this, &JVMainWindows::onMyScrollMoved);
    // The sheet edits lineEdit_9 and lineEdit_8 and the hand edits editStuNo and editStuName share
    // one number slot and one name slot.
    connect(ui->lineEdit_9, SIGNAL(textChanged(QString)), this, SLOT(OnStuNumChage(QString)));
    connect(ui->lineEdit_8, SIGNAL(textChanged(QString)), this, SLOT(OnStuNameChage(QString)));
    connect(ui->editStuNo, SIGNAL(textChanged(QString)), this, SLOT(OnStuNumChage(QString)));
    connect(ui->editStuName, SIGNAL(textChanged(QString)), this, SLOT(OnStuNameChage(QString)));
    connect(ui->btn_ChageSysid_4, SIGNAL(clicked()), this, SLOT(OnSheetChageSysId()));
    connect(ui->btn_ChageSysid_2, SIGNAL(clicked()), this, SLOT(OnHandChageSysId()));
    // Each reset slot serves the buttons of both pages.
    connect(m_pBtnLackReset, SIGNAL(clicked()), this, SLOT(ResetLackMiss()));
    connect(m_pBtnSheetLackReset, SIGNAL(clicked()), this, SLOT(ResetLackMiss()));
    connect(m_pBtnReset, SIGNAL(clicked()), this, SLOT(onResetExceptionState()));
    connect(m_pBtnSheetReset, SIGNAL(clicked()), this, SLOT(onResetExceptionState()));
    connect(ui->radioButton, SIGNAL(clicked()), this, SLOT(setRadioButtonState()));
    connect(ui->radioButton_2, SIGNAL(clicked()), this, SLOT(setRadioButtonState()));

    // Events of these edits reach this window's eventFilter before the edits themselves.
    ui->lineEdit_3->installEventFilter(this);
    ui->editStuName->installEventFilter(this);
    ui->editStuNo->installEventFilter(this);
    ui->lineEdit_8->installEventFilter(this);
}

// The frameless window, the first-check dialog and the student picker.
void JVMainWindows::setUpWindowAndDialogs()
{
    // The dialog type stays: without it a parent would take the window in
    // as a child widget.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    // Together with the frameless flag, this lets transparent areas of the window show what lies
    // behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    m_bMoving = false;

    m_pFirstCheck = new JVFirstCheck(this);
    m_pSelectPopForm = new JVSelectPopForm(this);
    m_pSelectPopForm->setParent(this, m_pSelectPopForm->windowFlags());
    // Queued: these slots run from the event loop after the emitting call in the first-check
    // dialog has returned, even on the same thread.
    connect(m_pFirstCheck, SIGNAL(StartScan(bool)), this, SLOT(OnBeginScan(bool)), Qt::QueuedConnection);
    connect(m_pFirstCheck, SIGNAL(ShowMsg(QString)), this, SLOT(OnShowMsg(QString)), Qt::QueuedConnection);
    connect(m_pFirstCheck, SIGNAL(ChangeTitleInfo(QString)), this, SLOT(OnChangeTitleInfo(QString)),
            Qt::QueuedConnection);
    connect(m_pSelectPopForm, SIGNAL(sing_OK()), this, SLOT(ChoseStu()), Qt::QueuedConnection);

    // The table's scroll bar also passes its events through the window's filter, alongside the
    // valueChanged connection in connectForm.
    ui->tableScanInfo->verticalScrollBar()->installEventFilter(this);
}

// The tabs' geometry and the pictures and captions of their pages.
void JVMainWindows::styleTabs()
{
    // Placeholders of the empty states are hidden at their final spots; widget_7 and widget_8
    // share one rect.
    hideAt(ui->label_9, QRect(432, 320, 300, 16));
    hideAt(ui->label_10, QRect(382, 320, 400, 16));
    ui->widget_7->setStyleSheet(QStringLiteral("border-image:url(:/Sheetdesk/Resources/img/noPic.png);"));
    hideAt(ui->widget_7, QRect(492, 185, 143, 116));
    ui->widget_8->setStyleSheet(QStringLiteral("border-image:url(:/Sheetdesk/Resources/img/noPic1.png);"));
    hideAt(ui->widget_8, QRect(492, 185, 143, 116));

    // With its tab bar hidden, tabWidgetScan changes page only from code.
    ui->tabWidgetScan->tabBar()->hide();
    arrangeTabs();
    ui->tabWidget->setStyleSheet(Styles::tabWidget());
    ui->tabWidget->setGeometry(1, 40, 1078, 669);
    ui->widget_5->setGeometry(420, 40, 659, 45);
    // The texts are set by looking each page up with indexOf, so they follow the pages wherever
    // the form orders them.
    ui->tabCorrection->setTabText(ui->tabCorrection->indexOf(ui->tab_7), QStringLiteral("异常数据"));
    ui->tabCorrection->setTabText(ui->tabCorrection->indexOf(ui->tabNormalStus), QStringLiteral("正常数据"));
    ui->tabCorrection->setGeometry(0, 0, 240, 651);

    ui->Btn_GetZadeVudis->setStyleSheet(Styles::linkButton());
    ui->label_deal->setStyleSheet(borderImage(QStringLiteral("pic1.png")));
    styleCaptions({ui->label_tips, ui->label_SearchTips, ui->label_InfoConfirm});
    ui->label_Text->setStyleSheet(borderImage(QStringLiteral("test.png")));
    ui->label_Text->setScaledContents(true);
    ui->label_Text_2->setStyleSheet(borderImage(QStringLiteral("test.png")));
    ui->label_Subject->setStyleSheet(borderImage(QStringLiteral("subject.png")));
    ui->label_Subject_2->setStyleSheet(borderImage(QStringLiteral("subject.png")));
    ui->label_Subject_2->setScaledContents(true);
    ui->label_line->setStyleSheet(
        QStringLiteral("QLabel{border-image: url(:/Sheetdesk/Resources/img/separator.png);background: transparent;}"));
    ui->label->setStyleSheet(borderImage(QStringLiteral("Recordthedetails.png")));
}

// The category tool boxes of the three review modes.
void JVMainWindows::initToolBoxes()
{
    connect(m_pToolBox, SIGNAL(SigToolBtnIndex(int)), this, SLOT(OnToolIndex(int)));
    connect(m_pHandToolBox, SIGNAL(SigToolBtnIndex(int)), this, SLOT(OnHandToolIndex(int)));
    connect(m_pSheetToolBox, SIGNAL(SigToolBtnIndex(int)), this, SLOT(OnSheetToolIndex(int)));

    initSheetPanel();
    initHandPanel();

    // A 20 pixel strip sits above the normal box's container, which therefore starts at y 20 and
    // is 220 wide, narrower than the 240 used by placeToolBox.
    auto *headerStrip = new QWidget(ui->tab_2);
    headerStrip->setStyleSheet(QStringLiteral("border-width: 1px;border-bottom:0px;border-style: solid;"
                                              "border-color: rgb(216, 216, 216);background-color:rgb(248, 248, 248);"));
    headerStrip->setGeometry(0, 0, 220, 20);
    m_pToolBox->m_pContainer->setGeometry(0, 20, 220, 595);
    m_pToolBox->m_pContainer->setStyleSheet(
        QStringLiteral("border-right: 1px;border-top:0px;border-left:0px;border-bottom:0px;border-style: solid;"
                       "border-color: rgb(216, 216, 216);background-color:rgb(248, 248, 248);"));
    m_ToolBoxItemList.clear();

    ui->lineEditKeyWord->setPlaceholderText(QStringLiteral("请输入姓名/准考证号"));
    ui->lineEditKeyWord->setContextMenuPolicy(Qt::NoContextMenu);
    hideAt(ui->label_erroeNum, QRect(245, 48, 28, 16));
    ui->cBtn_HandReading->hide();

    // Normal mode: the buttons get their size with the style, no item size.
    m_ToolBoxItemList = fillToolBox(m_pToolBox, Styles::ReviewMode::Normal);
}

// Normal mode's review view: the page view, its page buttons and re-recognition controls.
void JVMainWindows::initNormalReviewView()
{
    // Review state is reset before the view and page buttons exist; every list in m_ErrorInfoList
    // is emptied but kept.
    m_pCurImageItem = nullptr;
    m_strCurImagePath.clear();
    m_objectPanelItems.clear();
    m_ScanRecordList.clear();
    for (QList<StuScanInfo> &list : m_ErrorInfoList)
        list.clear();

    // The page view of normal review, parented to its tab; the destructor takes its anchor items
    // off before the frames are deleted.
    m_pImageView = new RWGraphicsView(ui->tab_2);

    m_pBtnImagePre = new QPushButton(ui->tab_2);
    m_pBtnImagePre->setObjectName(QStringLiteral("btnImagePre"));
    // The page buttons flank the view at x 229 and 879 and start disabled.
    m_pBtnImagePre->setGeometry(229, 232, 26, 150);
    m_pBtnImageNext = new QPushButton(ui->tab_2);
    m_pBtnImageNext->setObjectName(QStringLiteral("btnImageNext"));
    m_pBtnImageNext->setGeometry(879, 232, 26, 150);

    ui->btn_ReRec->hide();
    ui->label_ReRec->hide();
    ui->btn_ReRec->setGeometry(950, 450, 91, 31);
    ui->btnHandReRec->setGeometry(954, 460, 91, 31);
    createRectItems();
    connect(ui->btn_ReRec, &QPushButton::clicked, this, &JVMainWindows::onReRec);
    connect(ui->btnHandReRec, &QPushButton::clicked, this, &JVMainWindows::onHandReRec);

    m_pBtnImagePre->setFlat(true);
    m_pBtnImageNext->setFlat(true);
    m_pBtnImagePre->setStyleSheet(Styles::imagePreButton());
    m_pBtnImageNext->setStyleSheet(Styles::imageNextButton());
    m_pBtnImagePre->setEnabled(false);
    m_pBtnImageNext->setEnabled(false);
    connect(m_pBtnImagePre, SIGNAL(clicked()), this, SLOT(OnShowPreImage()));
    connect(m_pBtnImageNext, SIGNAL(clicked()), this, SLOT(OnShowNextImage()));

    m_pLablePageNum = new QLabel(ui->tab_2);
    m_pLablePageNum->setObjectName(QStringLiteral("LablePageNum"));
    hideAt(m_pLablePageNum, QRect(500, 600, 54, 12));
}

// The scan-records tab: its filter, scanner list and table.
void JVMainWindows::initScanRecordTab()
{
    ui->label_3->setStyleSheet(QStringLiteral("border-image: url(:/Sheetdesk/Resources/img/NoData.png);"));

    // The filter entries in combo index order, with index 0 meaning all records.
    const QStringList pageStates = {QStringLiteral("全部"),     QStringLiteral("正常"),
                                    QStringLiteral("缺考"),     QStringLiteral("未扫"),
                                    QStringLiteral("准考证异常"), QStringLiteral("客观题填涂异常"),
                                    QStringLiteral("选做题异常")};
    // One delegate, owned by the window, serves both combo boxes.
    auto *delegate = new QStyledItemDelegate(this);
    ui->ComBox_PageState->setItemDelegate(delegate);
    ui->ComBox_PageState->addItems(pageStates);
    ui->comBoxScanName->setItemDelegate(delegate);
    ui->ComBox_PageState->setStyleSheet(Styles::comboBox());
    ui->comBoxScanName->setStyleSheet(Styles::comboBox());

    QTableWidget *table = ui->tableScanInfo;
    // Nine columns, matching the nine labels of recordHeaders. Widths are set only for the first
    // eight, so the ninth keeps its default width.
    table->setColumnCount(9);
    table->setRowCount(0);
    ui->widget_2->show();
    ui->widget->hide();
    hideAt(ui->widget_10, QRect(60, 210, 899, 240));
    ui->Btn_ContinueScan->hide();
    ui->Btn_HandError->hide();
    table->setHorizontalHeaderLabels(recordHeaders());
    const int widths[] = {65, 120, 160, 100, 100, 120, 100, 100};
    // The loop bound 8 matches the eight entries of widths.
    for (int column = 0; column < 8; ++column)
        table->setColumnWidth(column, widths[column]);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{background:rgba(220,238,251,1);border: 1px solid rgb(210,210,210);"
                       "border-left:none;} QHeaderView::section:first{ border-left:1px solid rgb(210,210,210); }"));
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setFixedHeight(30);
    table->verticalHeader()->hide();
    // Rows are read-only; cells are never edited in place.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A light selection: the blue "查看原卷" link stays readable in a selected row.
    table->setStyleSheet(table->styleSheet()
                         + QStringLiteral("selection-background-color:rgb(220,238,251);selection-color:rgb(51,51,51);"));
    // Fixed sections cannot be resized or moved by the user, so the widths above stay.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionsMovable(false);
}

// The detail panels on the right edge of the review pages.
void JVMainWindows::initReviewPanels()
{
    // Review-page frames: panels on the right edge of the window.
    const int w = width();
    ui->widget_DetailInfo_3->setStyleSheet(Styles::panel());
    ui->widget_tips_2->setStyleSheet(Styles::frame());
    // initSheetPanel already gave widget_tips_2 this style and this same geometry.
    ui->widget_tips_2->setGeometry(w - 255, 40, 255, 640);
    ui->widget_DetailInfo_3->setGeometry(w - 166, 0, 166, 640);
    ui->exceptionHandPanel->setGeometry(w - 190, 0, 190, 640);
    // The exception panels lie under the student columns: an item of their
    // categories shows them, in place of the column.
    ui->exceptionHandPanel->hide();
    ui->widget_DetailInfo_3->setEnabled(false);
    ui->widget_DetailInfo->setStyleSheet(Styles::panel());
    ui->widget_tips->setStyleSheet(Styles::frame());
    ui->widget_tips->setGeometry(w - 255, 40, 255, 640);
    ui->widget_DetailInfo->setGeometry(w - 166, 0, 166, 640);
    ui->exceptionPanel->setGeometry(w - 190, 0, 190, 640);
    ui->exceptionPanel->hide();
    ui->widget_DetailInfo->setEnabled(false);
    ui->widget_tips->hide();
    ui->widget_6->setStyleSheet(QStringLiteral("background:rgb(255,255,255);border-width: 1px;border-style: solid;"
                                               "border-color: rgb(216, 216, 216);"));
    styleInfo({ui->label_18, ui->label_21, ui->label_20, ui->label_stuname_2, ui->label_stusysid_2, ui->label_school_2,
               ui->label_classname_2, ui->label_stuname, ui->label_stusysid, ui->label_school, ui->label_classname});
    ui->label_SysNum->setStyleSheet(Styles::numberLabel());
    ui->lineEdit_2->setStyleSheet(Styles::edit());
    ui->lineEdit_3->setStyleSheet(Styles::edit());
    const QString smallGrey =
        QStringLiteral("border-width: 0px;color:rgb(102,102,102);font: 8pt;font-family: 'Microsoft YaHei'");
    ui->label_6->setStyleSheet(smallGrey);
    ui->label_7->setStyleSheet(smallGrey);
    // The last two edits already had their menus removed in initHandPanel.
    for (QLineEdit *edit : {ui->lineEdit_2, ui->lineEdit_3, ui->editStuNo, ui->editStuName})
        edit->setContextMenuPolicy(Qt::NoContextMenu);

    // setWidget takes widgetChose into the scroll area, whose view it then fills at 255 by 350.
    m_pChoseScrollArea = new QScrollArea(ui->widget_tips);
    m_pChoseScrollArea->setWidget(ui->widgetChose);
    m_pChoseScrollArea->setGeometry(0, 150, 255, 350);
    ui->widgetChose->setGeometry(0, 150, 255, 350);
    m_pChoseScrollArea->setFrameShape(QFrame::NoFrame);
    m_pChoseScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pChoseScrollArea->setStyleSheet(QStringLiteral("QScrollArea {background-color:transparent;border-width: 0px;}"));
    // Area, viewport and content are all transparent, so the tips frame behind them shows through.
    const QString transparent = QStringLiteral("background-color:transparent;border-width: 0px;");
    m_pChoseScrollArea->viewport()->setStyleSheet(transparent);
    ui->widgetChose->setStyleSheet(transparent);
}

// The buttons of the scan, records and review pages and of the title bar.
void JVMainWindows::styleButtons()
{
    // The title picture is scaled once, to widget_3's size at this point; a later resize would not
    // rescale it.
    QPalette titlePalette = ui->widget_3->palette();
    titlePalette.setBrush(QPalette::Window,
                          QBrush(QPixmap(kImg + QStringLiteral("ScanInfoTitle.png"))
                                     .scaled(ui->widget_3->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    ui->widget_3->setPalette(titlePalette);
    ui->widget_3->setAutoFillBackground(true);

    // The icon sits beside the text, drawn as a plain button rather than an auto-raised one.
    ui->Btn_UploadStuInfo->setIcon(QIcon(kImg + QStringLiteral("UploadStuInfo.png")));
    ui->Btn_UploadStuInfo->setText(QStringLiteral("上传数据"));
    ui->Btn_UploadStuInfo->setAutoRaise(false);
    ui->Btn_UploadStuInfo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->Btn_UploadStuInfo->setStyleSheet(Styles::uploadButton());

    ui->btnChaImgPath->setStyleSheet(Styles::blueButton());
    ui->btnStartScan->setStyleSheet(Styles::blueButton());
    ui->radioButton->setChecked(false);
    ui->radioButton_2->setChecked(false);
    // Each reset button gets the same spot at 900,10 on its own tab, so the two on one tab
    // overlap; all of them start hidden.
    const QList<QPair<QPushButton *, QString>> resetButtons = {
        {m_pBtnLackReset, QStringLiteral("缺考重新处理")},
        {m_pBtnSheetLackReset, QStringLiteral("缺考重新处理")},
        {m_pBtnReset, QStringLiteral("重新处理")},
        {m_pBtnSheetReset, QStringLiteral("重新处理")},
    };
    for (const auto &button : resetButtons) {
        button.first->setStyleSheet(Styles::blueButton());
        button.first->setGeometry(900, 10, 100, 30);
        button.first->setText(button.second);
        button.first->hide();
    }
    for (QPushButton *button : {ui->btn_Search, ui->Btn_export, ui->Btn_ChangeSubj, ui->Btn_SaveTips, ui->btn_ignore,
                                ui->btn_ChageSysid})
        button->setStyleSheet(Styles::blueButton());
    ui->Btn_ContinueScan->setStyleSheet(Styles::flatBlueButton());
    ui->Btn_HandError->setStyleSheet(Styles::flatBlueButton());

    ui->Btn_close->setStyleSheet(Styles::closeButton());
    ui->Btn_Min->setStyleSheet(Styles::minButton());
    ui->Btn_More->setStyleSheet(Styles::moreButton());
    ui->label_user->setStyleSheet(
        QStringLiteral("QLabel{border-image: url(:/Sheetdesk/Resources/img/lableuser.png);}"));
    ui->label_scan->setStyleSheet(QStringLiteral("QLabel{border-image: url(:/Sheetdesk/Resources/img/sacn.png);}"));
    ui->label_userName->setStyleSheet(QStringLiteral("background:transparent; color:rgb(255, 255, 255); "
                                                     "font: 75 10pt;font-family: 'Microsoft YaHei';"));
}

// The colour swatches of the statistics and tips.
void JVMainWindows::styleSwatches()
{
    // Each widget's style sheet is looked up by its objectName. A name missing from the map gives
    // an empty string, which clears the widget's style sheet.
    const QMap<QString, QString> swatches = Styles::swatches();
    const QList<QWidget *> swatchWidgets = {
        ui->label_dealred, ui->label_dealyellow, ui->label_SID_ERROR, ui->label_SID_REPETITION, ui->label_AS_POSITION,
          ui->label_SID_LACK, ui->label_MainTips, ui->label_SID_ERROR_2, ui->label_SID_REPETITION_2,
          ui->label_AS_POSITION_2, ui->label_AS_POSITION_4, ui->label_SID_LACK_2, ui->label_MainTips_2,
          ui->label_AS_POSITION_3, ui->label_AS_POSITION_5, ui->widget, ui->widget_10, ui->labelChooseException,
          ui->label_subject};
    for (QWidget *swatch : swatchWidgets)
        swatch->setStyleSheet(swatches.value(swatch->objectName()));
}

// wait blocks the closing window until the export thread has finished; the form is deleted last.
JVMainWindows::~JVMainWindows()
{
    // A running export writes through the window.
    if (m_pExportThread)
        m_pExportThread->wait();
    clearPageItems();
    // The anchor frames have no owner but the window; no view may keep them.
    m_pImageView->removeAnchorItems();
    for (CustomItem *frame : m_RectItems)
        delete frame;
    delete ui;
}

// Column titles of the scan-record table in column order; their count matches setColumnCount(9) in
// initScanRecordTab.
QStringList JVMainWindows::recordHeaders()
{
    return {QStringLiteral("序号"),     QStringLiteral("准考证号"),  QStringLiteral("学校名称"),
            QStringLiteral("姓名"),     QStringLiteral("班级"),      QStringLiteral("错误类型"),
            QStringLiteral("答题卡状态"), QStringLiteral("上传状态"), QStringLiteral("操作")};
}

// Runs from initToolBoxes after setFixedSize, so w is 1080 and label_deal_2 sits at x 914, above
// the 166-wide detail panel.
void JVMainWindows::initSheetPanel()
{
    const int w = width();
    ui->label_deal_2->setStyleSheet(borderImage(QStringLiteral("pic1.png")));
    ui->label_deal_2->setGeometry(w - 166, 0, 166, 40);

    hideAt(ui->label_11, QRect(432, 320, 300, 16));
    hideAt(ui->label_15, QRect(432, 320, 300, 16));
    hideAt(ui->label_31, QRect(382, 320, 400, 16));
    ui->lableNoException->hide();

    ui->widget_13->setStyleSheet(QStringLiteral("border-image:url(:/Sheetdesk/Resources/img/noPic.png);"));
    const QString noPic1 = QStringLiteral("border-image:url(:/Sheetdesk/Resources/img/noPic1.png);");
    ui->widget_9->setStyleSheet(noPic1);
    ui->widgetNoException->setStyleSheet(noPic1);
    // The three empty-state pictures share one hidden spot.
    for (QWidget *placeholder : {ui->widget_13, ui->widget_9, ui->widgetNoException})
        hideAt(placeholder, QRect(492, 185, 143, 116));

    ui->btn_ReRec_2->hide();
    ui->label_ReRec_2->hide();
    ui->labelReRecTip->hide();
    ui->btn_ReRec_2->setGeometry(950, 490, 91, 31);
    // btn_ReRec_2 triggers the same onHandReRec slot as btnHandReRec.
    connect(ui->btn_ReRec_2, &QPushButton::clicked, this, &JVMainWindows::onHandReRec);

    showSheetChoice(false);

    ui->widget_DetailInfo_2->setStyleSheet(Styles::panel());
    ui->widget_tips_2->setStyleSheet(Styles::frame());
    ui->widget_tips_2->setGeometry(w - 255, 40, 255, 640);
    ui->widget_DetailInfo_2->setGeometry(w - 166, 0, 166, 640);
    ui->widget_DetailInfo_2->setEnabled(false);
    ui->widget_tips_2->hide();
    // The panel is 255 wide, so it starts 255 from the right edge.
    ui->exceptionPanelMulti->setGeometry(w - 255, 0, 255, 640);
    ui->exceptionPanelMulti->hide();

    styleInfo({ui->label_33, ui->label_34, ui->label_32, ui->label_stuname_7, ui->label_stusysid_7, ui->label_school_7,
               ui->label_classname_7, ui->label_stuname_8, ui->label_stusysid_8, ui->label_school_8,
               ui->label_classname_8});
    ui->label_SysNum_4->setStyleSheet(Styles::numberLabel());
    styleSearchEdits({ui->lineEdit_9, ui->lineEdit_8});

    styleCaptions({ui->label_SearchTips_4, ui->label_InfoConfirm_4});
    // Save and ignore of the sheet panel use the tool-box button style, while the normal panel's
    // ones get the blue style in styleButtons.
    for (QPushButton *button : {ui->Btn_SaveTips_4, ui->btn_ignore_4})
        button->setStyleSheet(Styles::toolBoxButton());
    // Starts disabled; once enabled, its click goes to OnSheetChageSysId, connected in
    // connectForm.
    ui->btn_ChageSysid_4->setEnabled(false);

    placeToolBox(m_pSheetToolBox);
    m_SheetToolBoxItemList = fillToolBox(m_pSheetToolBox, Styles::ReviewMode::Sheet);
}

// Runs from initToolBoxes. Unlike initSheetPanel it places no panels; initReviewPanels places the
// hand-mode exception panel.
void JVMainWindows::initHandPanel()
{
    styleInfo({ui->label_22, ui->label_23, ui->label_stuname_3, ui->label_stusysid_3, ui->label_school_3,
               ui->label_classname_3, ui->label_stuname_4, ui->label_stusysid_4, ui->label_school_4,
               ui->label_classname_4});
    styleSearchEdits({ui->editStuName, ui->editStuNo});

    styleCaptions({ui->label_SearchTips_2, ui->label_InfoConfirm_2});
    ui->btn_ChageSysid_2->setStyleSheet(Styles::blueButton());
    // Starts disabled; its click goes to OnHandChageSysId.
    ui->btn_ChageSysid_2->setEnabled(false);

    placeToolBox(m_pHandToolBox);
    m_HandToolBoxItemList = fillToolBox(m_pHandToolBox, Styles::ReviewMode::Hand);
}
