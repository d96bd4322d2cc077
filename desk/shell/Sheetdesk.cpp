/*
 * Runs the login window and acts as the hub between the main window, the exam chooser, the pop-up
 * and the shared wait form, all made in the constructor and wired by signals, several of them
 * queued. A login hands the credentials to the main window and shows the wait form; its result
 * either shows a tip or swaps to the main window. Most modal steps keep one order: ShowWaitForm to
 * dim, a dialog through DeskModal::exec, then CloseWaitFrom. Clearing scan data counts pending
 * rows, may ask to confirm, then runs two deletes in one transaction with progress on the wait
 * form before the exam choice returns.
 */
#include "Sheetdesk.h"

#include "ButtonLook.h"
#include "DbConnection.h"
#include "DbTransaction.h"

#include "DeskModal.h"
#include "GlobalData.h"
#include "JVChoseExam.h"
#include "JVMainWindows.h"
#include "JVPopUpWindows.h"
#include "JVWait.h"
#include "LocalDatabase.h"
#include "Loggers.h"
#include "RememberedPassword.h"
#include "ServerSend.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"
#include "ui_MainWindows.h"
#include "ui_SheetdeskClass.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kConfigIni = QStringLiteral("./config.ini");
constexpr int kCaptionGap = 20;
constexpr int kCaptionReentry = 40;
constexpr int kCaptionStepMs = 25;
constexpr int kThroughputMs = 60000;
constexpr int kMainWidth = 1024;
constexpr int kMainHeight = 768;
const QString kLabelStyle = QStringLiteral("background:transparent;color:black;font: 75 12pt;font-family: 'Microsoft YaHei';");
const QString kTipsStyle = QStringLiteral("background:transparent;color:red;font: 75 10pt;font-family: 'Microsoft YaHei';");
}

Sheetdesk::Sheetdesk(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::SheetdeskClass)
{
    ButtonLook::install();
    ui->setupUi(this);
    g_dovavodarLogger(1) << "[Sheetdesk::Sheetdesk]:Sheetdesk in ";
    // Runs after setupUi because it fills the user and password fields and checks the
    // save-password box.
    databaseinit();

    m_dragging = false;
    setWindowIcon(QIcon(QStringLiteral(":/Sheetdesk/Resources/img/ZUVadiDidu.ico")));
    setWindowFlags(Qt::FramelessWindowHint);

    ui->widget_ico->setStyleSheet(QStringLiteral("border-image:url(:/Sheetdesk/Resources/img/horn.png);"));
    ui->widget_ico->hide();
    ui->label->hide();
    ui->label_4->hide();
    ui->widget->hide();
    ui->lineEdit_User->setFocus();

    // The wait form's constructor ignores this parent, so it stays a top-level dialog until
    // ShowWaitForm re-parents it to the main window.
    m_pMainWindow = new JVMainWindows(this);
    m_pChoseExam = new JVChoseExam(this);
    m_pPopUp = new JVPopUpWindows(this);
    m_pWait = new JVWait(this);
    // However long the server takes to answer, the operator can leave.
    ServerSend::setCloseButton(m_pMainWindow->ui->Btn_close);

    m_throughputTimer.setInterval(kThroughputMs);
    m_throughputTimer.setSingleShot(false);
    connect(&m_throughputTimer, SIGNAL(timeout()), this, SLOT(OnTimeOut()));
    m_throughputTimer.start();

    connect(m_pMainWindow, SIGNAL(SigLogin(int, QString)), this, SLOT(OnLoginResult(int, QString)));
    connect(m_pMainWindow, SIGNAL(SigGetExamInfo(int)), this, SLOT(OnSigGetExamInfo(int)));
    connect(m_pMainWindow, SIGNAL(sing_ShowWaitForm(int, int, QString, bool)), this,
            SLOT(ShowWaitForm(int, int, QString, bool)));
    connect(m_pMainWindow, SIGNAL(sing_CloseWaitForm()), this, SLOT(CloseWaitFrom()));
    // Queued, so the exit question is asked only after the main window's emitting code has
    // returned.
    connect(m_pMainWindow, SIGNAL(sing_Exit()), this, SLOT(OnExitPrc()), Qt::QueuedConnection);
    connect(m_pMainWindow, SIGNAL(sing_ShowPopWindows(int, QString)), this, SLOT(ShowPopWindows(int, QString)),
            Qt::QueuedConnection);
    connect(m_pMainWindow, SIGNAL(sing_NetError()), this, SLOT(OnNetError()));
    connect(this, SIGNAL(sign_MainFromMsg(QString)), m_pMainWindow, SLOT(OnMainFromMsg(QString)),
            Qt::QueuedConnection);
    connect(ui->lineEdit_Password, SIGNAL(returnPressed()), this, SLOT(OnLogin()));
    connect(m_pChoseExam, SIGNAL(sing_ShowWaitForm(int, int, QString, bool)), this,
            SLOT(ShowWaitForm(int, int, QString, bool)), Qt::QueuedConnection);
    connect(m_pChoseExam, SIGNAL(sing_CloseWaitForm()), this, SLOT(OnChoseExamClose()), Qt::QueuedConnection);
    connect(m_pChoseExam, SIGNAL(sing_GetAnswerCardInfo()), this, SLOT(OnGetAnswerCardInfo()), Qt::QueuedConnection);
    connect(m_pChoseExam, SIGNAL(sing_NetError()), this, SLOT(OnNetError()));
    connect(m_pChoseExam, SIGNAL(sing_ShowExamInfo(QString, QString)), m_pMainWindow,
            SLOT(OnShowExamInfo(QString, QString)), Qt::QueuedConnection);
    connect(m_pPopUp, SIGNAL(sing_PopUpWindows(int, QString)), this, SLOT(OnShowPopWindows(int, QString)),
            Qt::QueuedConnection);

    ui->lineEdit_User->setContextMenuPolicy(Qt::NoContextMenu);
    ui->lineEdit_Password->setContextMenuPolicy(Qt::NoContextMenu);
    ui->label_tips->clear();
    ui->label_2->setStyleSheet(kLabelStyle);
    ui->label_3->setStyleSheet(kLabelStyle);
    ui->label_tips->setStyleSheet(kTipsStyle);
    ui->Btn_Login->setFlat(true);
    ui->Btn_Exit->setFlat(true);
    ui->lineEdit_Password->setEchoMode(QLineEdit::Password);

    g_dovavodarLogger(0) << "Sheetdesk out ";

    readCaption();

    // Only under its title does the console hear the server and the launcher.
    m_receiver = new WindowReceiver(this);
    // Messages arriving at the receiver are handed to this window's nativeEvent.
    m_receiver->setDispatch([this](const QByteArray &type, void *msg, long *result) {
        return nativeEvent(type, msg, result);
    });
    if (!m_receiver->listen(WindowProtocol::consoleTitle())) {
        g_dovavodarLogger(3) << "[Sheetdesk::Sheetdesk]:" << m_receiver->errorString();
        qCritical().noquote() << "[Sheetdesk::Sheetdesk]:" << m_receiver->errorString();
        // The constructor still completes; m_bStartFailed records that the console could not be
        // reached under its title.
        m_bStartFailed = true;
    }
}

Sheetdesk::~Sheetdesk()
{
    // The wait form, once ShowWaitForm has re-parented it to the main window, goes down with it.
    delete m_pMainWindow;
    delete ui;
}

void Sheetdesk::databaseinit()
{
    g_dovavodarLogger(0) << "databaseinit begin ";
    LocalDatabase::initDataBase(QStringLiteral("./") + QLatin1String(LocalDatabase::kFileName),
                                [](const QSqlError &error) {
                                    g_dovavodarLogger(3) << "[Sheetdesk::databaseinit]:" << error.text();
                                });
    g_dovavodarLogger(0) << "databaseinit end ";

    // The password is never read back from the table: only the desktop's
    // secret service keeps it.
    QSqlQuery query;
    if (!query.exec(QStringLiteral("select * from User where SavePassword = 1")))
        return;
    QString user;
    bool found = false;
    // With several saved users the last row read wins; column 0 is taken as the user name.
    while (query.next()) {
        user = query.value(0).toString();
        found = true;
    }
    if (!found)
        return;
    ui->Chk_SavePassword->setChecked(true);
    ui->lineEdit_User->setText(user);
    QString password;
    // A user whose password cannot be read back still gets the name filled and the box checked.
    if (RememberedPassword().read(user, password))
        ui->lineEdit_Password->setText(password);
}

void Sheetdesk::readCaption()
{
    // Without config.ini the caption stays hidden, as the constructor left it.
    if (!QFile::exists(kConfigIni))
        return;
    {
        const QSettings settings(kConfigIni, QSettings::IniFormat);
        m_versionDesc = settings.value(QStringLiteral("versionDesc")).toString();
    }
    if (m_versionDesc.trimmed().isEmpty()) {
        ui->label->hide();
        ui->widget_ico->hide();
        return;
    }
    ui->label->setText(m_versionDesc);
    ui->label->adjustSize();
    ui->label_4->setText(m_versionDesc);
    ui->label_4->adjustSize();
    // Only a caption at least as wide as its strip is set scrolling here; a shorter one is shown
    // at its form position.
    if (ui->label->width() >= ui->widget->width()) {
        // label starts at the left edge and its twin label_4 follows kCaptionGap px to the right.
        // Example: a 300 px caption puts label_4 at x 320.
        m_captionX1 = 0;
        ui->label->move(m_captionX1, ui->label->y());
        m_captionX2 = ui->label->width() + kCaptionGap;
        ui->label_4->setGeometry(m_captionX2, ui->label->y(), ui->label->width(), ui->label->height());
        ui->label_4->show();
        // Made once and reused, so a later readCaption restarts the same timer instead of
        // connecting a second one.
        if (!m_captionTimer) {
            m_captionTimer = new QTimer(this);
            connect(m_captionTimer, SIGNAL(timeout()), this, SLOT(scrollCaption()));
        }
        m_captionTimer->start(kCaptionStepMs);
    }
    ui->widget->show();
    ui->label->show();
    ui->widget_ico->show();
}

void Sheetdesk::scrollCaption()
{
    --m_captionX1;
    --m_captionX2;
    // Example with a 300 px caption: after 300 ticks label reaches -300 and jumps to 340, while
    // label_4 stands at 20 and ends at 320, so label again trails its twin by a 20 px gap.
    if (-m_captionX1 >= ui->label->width())
        m_captionX1 = ui->label_4->width() + kCaptionReentry;
    if (-m_captionX2 >= ui->label->width())
        m_captionX2 = ui->label->width() + kCaptionReentry;
    const QSize size = ui->label->size();
    ui->label->setGeometry(m_captionX1, ui->label->y(), size.width(), size.height());
    ui->label_4->setGeometry(m_captionX2, ui->label->y(), size.width(), size.height());
}

// SetProgress(0) comes before ShowProgress: it puts the spinner at y 250, and ShowProgress(true)
// then moves it to 210 for the bar. x and y are not used.
void Sheetdesk::ShowWaitForm(int x, int y, QString zsTips, bool bShowPress)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    g_dovavodarLogger(0) << "[Sheetdesk::ShowWaitForm]:ShowWaitForm in";
    m_pWait->SetProgress(0);
    m_pWait->SetTips(zsTips);
    m_pWait->ShowProgress(bShowPress);
    m_pWait->setParent(m_pMainWindow);
    m_pWait->raise();
    m_pWait->show();
    // The form dims the window but never hides its close button: the operator
    // can always leave.
    m_pMainWindow->ui->Btn_close->raise();
    g_dovavodarLogger(0) << "[Sheetdesk::ShowWaitForm]:ShowWaitForm out";
}

void Sheetdesk::CloseWaitFrom()
{
    // Brings back the spinner that showDimmedWait or the exit question hid, since nothing else
    // shows it again for the next wait.
    m_pWait->SetImageVisible(true);
    m_pWait->hide();
}

// A wait form with no text, no bar and no spinner, used only to dim the main window behind a
// dialog.
void Sheetdesk::showDimmedWait()
{
    ShowWaitForm(0, 0, QString(), false);
    m_pWait->SetImageVisible(false);
}

void Sheetdesk::centreOverMainWindow(QWidget *dialog) const
{
    // Example: a main window at (100, 50), 1024 x 768, with a 400 x 300 dialog moves the dialog to
    // (412, 284).
    dialog->move(m_pMainWindow->x() + (m_pMainWindow->width() - dialog->width()) / 2,
                 m_pMainWindow->y() + (m_pMainWindow->height() - dialog->height()) / 2);
}

void Sheetdesk::OnLogin()
{
    m_pMainWindow->SetLogin(ui->lineEdit_User->text(), ui->lineEdit_Password->text(),
                            ui->Chk_SavePassword->isChecked());
    ShowWaitForm(0, 0, QStringLiteral("正在登录…"), false);
}

void Sheetdesk::OnLoginResult(int iErrorcode, QString zsResult)
{
    // A failed login leaves the login window up, with the reason shown in the tip line.
    if (iErrorcode != 0) {
        ui->label_tips->setText(QStringLiteral("提示：") + zsResult);
        ui->label_tips->adjustSize();
    } else {
        g_dovavodarLogger(1) << "[Sheetdesk::OnLoginResult]:OnLoginResult OK ";
        m_pMainWindow->GetSchoolExam();
        // The scrolling caption belongs to the login window being hidden, so its timer stops;
        // readCaption may start it again.
        if (m_captionTimer)
            m_captionTimer->stop();
        hide();
        // The main window takes the login window's position at a fixed 1024 x 768.
        m_pMainWindow->setGeometry(x(), y(), kMainWidth, kMainHeight);
        m_pMainWindow->show();
        m_pMainWindow->GetZadeVudiList();
    }
    CloseWaitFrom();
}

void Sheetdesk::runExamChoice()
{
    centreOverMainWindow(m_pChoseExam);
    m_pChoseExam->SetParentPos(m_pMainWindow->pos());
    // Repeats until the chooser reports a choice that did not fail; each round dims the main
    // window again first.
    for (;;) {
        ShowWaitForm(0, 0, QString(), false);
        DeskModal::exec(m_pChoseExam);
        if (!m_pChoseExam->lastChoiceFailed())
            return;
        // The failed round's queued close must not hide the next round's wait form.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void Sheetdesk::OnSigGetExamInfo(int iErrorcode)
{
    Q_UNUSED(iErrorcode)
    g_dovavodarLogger(1) << "[Sheetdesk::OnSigGetExamInfo]:OnSigGetExamInfo Begin.";
    m_pChoseExam->InitExamList();
    runExamChoice();
    m_pMainWindow->resetCorrectionView();
    g_dovavodarLogger(1) << "[Sheetdesk::OnSigGetExamInfo]:OnSigGetExamInfo end";
}

void Sheetdesk::OnChoseExamClose()
{
    m_pMainWindow->UpdateDiskSpace();
    reloadModeLists();
    CloseWaitFrom();
}

void Sheetdesk::OnGetAnswerCardInfo()
{
    m_pMainWindow->GetTitleInfo(GlobalData::g_strAnswerCardPath);
    m_pMainWindow->setSchoolUserInfo();
    // The exam's 10 went out before the card was fetched, with the previous
    // card's sheet and page counts: the server gets the new card's now.
    m_pMainWindow->sendInitZaror();
}

void Sheetdesk::OnNetError()
{
    // Dims the main window only while the message is shown.
    ShowWaitForm(0, 0, QString(), false);
    m_pPopUp->ShowMessage(QStringLiteral("网络错误，请确认网络是否连接正常"), QStringLiteral("提示"), false);
    CloseWaitFrom();
}

void Sheetdesk::OnMin()
{
    showMinimized();
}

void Sheetdesk::OnExitPrc()
{
    // Already leaving: the stopped job's wait ends within its bound.
    if (m_stopWait)
        return;
    // An m_scanIdle of 0 counts as a running scan; it is checked again after the question, as the
    // scan may end while it is being asked.
    const bool scanning = m_scanIdle == 0;
    // A wait already shown (a scan, an upload) stays when the operator stays.
    const bool waiting = !m_pWait->isHidden();
    // Over a visible login window the question is centred on it; otherwise it is centred on the
    // main window, which is dimmed unless a wait is already up.
    if (isVisible()) {
        m_pPopUp->move(x() + (width() - m_pPopUp->width()) / 2, y() + (height() - m_pPopUp->height()) / 2);
    } else {
        centreOverMainWindow(m_pPopUp);
        if (!waiting)
            ShowWaitForm(0, 0, QString(), false);
    }
    m_pWait->SetImageVisible(false);
    const QString question = QStringLiteral("确定退出软件吗？");
    const int answer =
        m_pPopUp->ShowMessage(scanning ? QStringLiteral("扫描仪正在扫描，退出将停止本次扫描。\n") + question : question,
                              QStringLiteral("提示"), false);
    // Staying keeps an earlier wait as it was, only bringing its spinner back; in every other case
    // the form closes, whether the operator stays or leaves.
    if (answer != 1 && waiting) {
        m_pWait->SetImageVisible(true);
        return;
    }
    CloseWaitFrom();
    if (answer != 1)
        return;
    // The scanner stops through the server, as at its own stop, and the
    // launcher ends the programs only once every page taken is stored.
    if (scanning && m_scanIdle == 0)
        stopScanBeforeLeaving();
    // The launcher ends both programs; without it the console ends itself.
    if (!WindowMessenger::send(WindowProtocol::launcherTitle(), WindowProtocol::ToLauncher::ExitAll,
                               static_cast<quintptr>(winId()), QByteArray()))
        QCoreApplication::exit(0);
}

void Sheetdesk::stopScanBeforeLeaving()
{
    // m_stopWait is set only while run() waits, so an exit request made during it returns at once;
    // it points into this stack frame and is cleared before the frame ends.
    ScanStopWait wait(m_scannerStopped, m_leaveWaitMs);
    m_stopWait = &wait;
    ShowWaitForm(0, 0, QStringLiteral("正在停止扫描…"), false);
    const ScanStopWait::Outcome outcome = wait.run();
    m_stopWait = nullptr;
    switch (outcome) {
    case ScanStopWait::Outcome::JobEnded:
        g_dovavodarLogger(1) << "[Sheetdesk::stopScanBeforeLeaving]:scan stopped, every page taken stored";
        break;
    case ScanStopWait::Outcome::ServerGone:
        g_dovavodarLogger(2) << "[Sheetdesk::stopScanBeforeLeaving]:the scan service ended before the scan job";
        break;
    case ScanStopWait::Outcome::TimedOut:
        g_dovavodarLogger(2) << "[Sheetdesk::stopScanBeforeLeaving]:the scan job did not end within " << m_leaveWaitMs
                             << " ms";
        break;
    }
    CloseWaitFrom();
}

void Sheetdesk::ShowPopWindows(int Type, QString zsMsg)
{
    m_pPopUp->SetType(Type, zsMsg);
    // Types 0, 1, 4, 5 and 6 show a modal message over the dimmed main window, and only type 1
    // answered with 1 resets it; type 2 returns to login, and type 3 reruns the exam choice.
    switch (Type) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 6: {
        centreOverMainWindow(m_pPopUp);
        showDimmedWait();
        const int result = DeskModal::exec(m_pPopUp);
        if (Type == 1 && result == 1)
            m_pMainWindow->ResetWindow();
        CloseWaitFrom();
        break;
    }
    case 2: {
        m_pChoseExam->close();
        m_pMainWindow->close();
        // The login user is copied, its school is cleared and it is written back, so the next
        // login starts without a chosen school.
        LoginUserInfo user = GlobalData::loginUser();
        user.schoolId.clear();
        user.schoolName.clear();
        GlobalData::setLoginUser(user);
        GlobalData::g_schoolList.clear();
        readCaption();
        show();
        break;
    }
    case 3:
        runExamChoice();
        m_pMainWindow->resetCorrectionView();
        CloseWaitFrom();
        m_pMainWindow->ResetWindow(true);
        break;
    default:
        break;
    }
}

void Sheetdesk::OnShowPopWindows(int itype, QString zsMsg)
{
    if (itype == 1) {
        // "0" clears the current subject's rows and anything else clears every row; a declined or
        // failed subject clear stops here, before the exam choice.
        const bool cleared = zsMsg == QLatin1String("0") ? clearSubjectData() : clearAllData();
        if (!cleared)
            return;
        runExamChoice();
        m_pMainWindow->resetCorrectionView();
        CloseWaitFrom();
    } else if (itype == 6) {
        emit sign_MainFromMsg(zsMsg == QLatin1String("y") ? QStringLiteral("ContinueUploadStuInfo")
                                                           : QStringLiteral("ToDealError"));
    }
}

void Sheetdesk::showClearFailed(const char *line)
{
    m_pPopUp->ShowMessage(QStringLiteral("清除数据失败，请重试"), QStringLiteral("提示"), true);
    g_dovavodarLogger(3) << "[Sheetdesk::OnShowPopWindows]:" << line;
    CloseWaitFrom();
}

bool Sheetdesk::pendingClearConfirmed(const ClearScope &scope, const QString &question)
{
    QSqlQuery pending(GlobalData::g_db());
    // Counts rows with State 1 to 4 within the scope, and an empty condition counts the whole
    // table; the scope's values bind in order to its ? placeholders.
    pending.prepare(QStringLiteral("select count(*) from ScanInfo where State between 1 and 4")
                    + (scope.condition.isEmpty() ? QString() : QStringLiteral(" and ") + scope.condition));
    for (const QVariant &value : scope.values)
        pending.addBindValue(value);
    // A count that cannot be read asks too: it may hide rows not uploaded.
    const bool none = pending.exec() && pending.next() && pending.value(0).toInt() == 0;
    // Example: a count of 3 asks the question and clears only on an answer of 1; a count of 0
    // clears without asking.
    return none || m_pPopUp->ShowMessage(question, QStringLiteral("提示"), false) == 1;
}

const char *Sheetdesk::deleteScanRows(const ClearScope &scope, const std::array<ClearStep, 2> &steps)
{
    // The bar counts in per mille: each delete reports its step's progress, and the 1000 set after
    // the commit hides the form through SetProgress.
    ShowWaitForm(0, 0, QStringLiteral("正在清除数据…"), true);
    // Rows go, the tables stay: the server's open connection keeps its schema.
    DbTransaction transaction;
    // A transaction that could not start is reported as the first step's failure.
    if (!transaction.isActive())
        return steps[0].failure;
    const QString tables[] = {QStringLiteral("ScanInfo"), QStringLiteral("ScanInfoError")};
    // steps[i] pairs with tables[i]: ScanInfo first, then ScanInfoError.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        QSqlQuery query(GlobalData::g_db());
        query.prepare(QStringLiteral("delete from ") + tables[i]
                      + (scope.condition.isEmpty() ? QString() : QStringLiteral(" where ") + scope.condition));
        for (const QVariant &value : scope.values)
            query.addBindValue(value);
        // A failed delete returns its step's log text and reports no further progress.
        if (!query.exec())
            return steps[i].failure;
        m_pWait->SetProgress(steps[i].progress);
    }
    if (!transaction.commit())
        return steps[1].failure;
    m_pWait->SetProgress(1000);
    return nullptr;
}

bool Sheetdesk::clearSubjectData()
{
    const ClearScope scope{QStringLiteral("Examid = ? and SubJectid = ? and Schoolid = ?"),
                           {GlobalData::examId(), GlobalData::subjectId(), GlobalData::schoolId()}};
    if (!pendingClearConfirmed(scope, QStringLiteral("仍有未上传的扫描数据，确定清理当前科目数据吗？")))
        return false;
    // A subject clear marks 500 after ScanInfo and 1000 after ScanInfoError, so the wait form is
    // already hidden before the commit; an all-data clear marks 100 and 500 and hides only after
    // the commit.
    if (const char *failure = deleteScanRows(scope, {{{"DealDataError1 ", 500}, {"DealDataError2 ", 1000}}})) {
        showClearFailed(failure);
        return false;
    }
    CloseWaitFrom();
    return true;
}

bool Sheetdesk::clearAllData()
{
    const ClearScope scope;
    if (!pendingClearConfirmed(scope, QStringLiteral("仍有未上传的扫描数据，确定清理全部数据吗？")))
        return false;
    // A failed clear still goes on to the exam choice.
    if (const char *failure = deleteScanRows(scope, {{{"DealDataError3 ", 100}, {"DealDataError4 ", 500}}}))
        showClearFailed(failure);
    else
        CloseWaitFrom();
    return true;
}

void Sheetdesk::keyPressEvent(QKeyEvent *event)
{
    // The password field passes its Return on after its own returnPressed
    // has logged in: one key press, one login.
    if (event->key() == Qt::Key_Return && focusWidget() != ui->lineEdit_Password)
        OnLogin();
}

void Sheetdesk::mousePressEvent(QMouseEvent *event)
{
    // Pressing anywhere in the frameless window starts a drag; m_dragStart is the press point
    // inside the window.
    m_dragging = true;
    m_dragStart = event->pos();
    QMainWindow::mousePressEvent(event);
}

void Sheetdesk::mouseMoveEvent(QMouseEvent *event)
{
    // Keeps the pressed point under the cursor. Example: a press at (30, 10) and the cursor at
    // (500, 300) move the window to (470, 290).
    if (m_dragging)
        move(event->globalPos() - m_dragStart);
}

void Sheetdesk::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}

void Sheetdesk::showEvent(QShowEvent *event)
{
    // Unless the password is saved, each showing clears both fields, so a return from the main
    // window asks for them again; the tip line always clears.
    if (!ui->Chk_SavePassword->isChecked()) {
        ui->lineEdit_User->clear();
        ui->lineEdit_Password->clear();
        ui->lineEdit_User->setFocus();
    }
    ui->label_tips->clear();
    QMainWindow::showEvent(event);
}
