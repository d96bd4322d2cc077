/*
 * Runs the hidden launcher window. It ends a leftover server, resets the local database when the
 * first-run marker exists, then checks for a newer client, which may hand off to the updater and
 * end the run. Only when the check passes are the server and desk started and a one-second timer
 * set to watch them. m_bEnded, set by endRun, lets each step stop once the run has ended. The
 * console's exit command arrives as a native window message.
 */
#include "Sheetlaunch.h"

#include "LaunchConfig.h"
#include "LocalDatabase.h"
#include "ProcessControl.h"
#include "ProcessExit.h"
#include "RWZadeVudiConf.h"
#include "SecretMask.h"
#include "SyncHttp.h"
#include "VersionReply.h"
#include "VersionUpdateForm.h"
#include "WindowMessage.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"
#include "popupwindow.h"
#include "ui_Sheetlaunch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

using namespace WindowProtocol;

namespace {
const QString kServer = QStringLiteral("Sheetserver");
const QString kDesk = QStringLiteral("Sheetdesk");
const QString kUpdater = QStringLiteral("Sheetupdate");
const QString kConfigIni = QStringLiteral("./config.ini");

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString databasePath()
{
    return programFolder() + QStringLiteral("/JVData.db");
}

void discardOutput(QProcess *process)
{
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
}
}

Sheetlaunch::Sheetlaunch(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::SheetlaunchClass)
{
    ui->setupUi(this);
    setWindowTitle(launcherTitle());
    // The window stays hidden, so closing any dialog would close the last
    // visible window; only the launcher's own ends may stop it.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    m_receiver = new WindowReceiver(this);
    // Native messages the receiver gets are passed on to nativeEvent.
    m_receiver->setDispatch([this](const QByteArray &type, void *msg, long *result) {
        return nativeEvent(type, msg, result);
    });

    m_pZadeVudiConf = RWZadeVudiConf::instance();
    const QByteArray content = m_pZadeVudiConf->readConfFile();
    if (!content.isEmpty())
        m_pZadeVudiConf->setScanConfig(content);

    m_pVersionForm = new VersionUpdateForm(nullptr);

    killServer();

    const QString marker = programFolder() + QStringLiteral("/first.data");
    if (QFile::exists(marker)) {
        // The server is ended again before the database files are removed. checkDb then retries,
        // or asks the operator until they are gone, or ends the run.
        killServer();
        LocalDatabase::removeDatabaseFiles(databasePath());
        checkDb();
        if (m_bEnded)
            return;
        // The marker is deleted only after the database is gone, so an abandoned reset is tried
        // again on the next start.
        QFile::remove(marker);
    }

    if (!runVersionCheck())
        return;

    m_pPopupWindow = new popupwindow(this);

    m_pZarorProcess = new QProcess(this);
    m_pDuzeviduzProcess = new QProcess(this);
    // A program already running is not started again. Its QProcess stays unstarted, and endWatched
    // skips terminating it because its state is NotRunning.
    if (!isProcessRunning(kServer))
        startWatched(m_pZarorProcess, kServer);
    if (!isProcessRunning(kDesk))
        startWatched(m_pDuzeviduzProcess, kDesk);

    m_Timer.setInterval(1000);
    connect(&m_Timer, &QTimer::timeout, this, &Sheetlaunch::OnTimeOut);
    m_Timer.start();
}

Sheetlaunch::~Sheetlaunch()
{
    endWatched(m_pZarorProcess);
    endWatched(m_pDuzeviduzProcess);
    delete ui;
}

bool Sheetlaunch::isProcessRunning(const QString &name)
{
    return ProcessControl::isProgramRunning(name);
}

void Sheetlaunch::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    if (m_bEnded)
        return;
    // From here on the console finds the window by its title. Without it the
    // exit command never arrives: nothing started here may run on unwatched.
    if (!m_receiver->listen(launcherTitle())) {
        qCritical().noquote() << "[Sheetlaunch::setVisible]:" << m_receiver->errorString();
        endWithStarted(1);
    }
}

bool Sheetlaunch::runVersionCheck()
{
    // A configured retry count of zero or less makes no request and goes straight to the failure
    // box.
    const int attempts = m_pZadeVudiConf->getCheckUpdateRetryTime();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QByteArray body = checkUpdate();
        if (VersionReply::isSuccess(body)) {
            SlotVersionInfo(body);
            // A reply that counts as a success ends the retries even when parsing it fails later.
            // In that case the launch goes on.
            return !m_bEnded;
        }
    }
    m_pVersionForm->showInfo(QStringLiteral("获取更新失败,请检查您的网络连接！"));
    endRun(0);
    return false;
}

QByteArray Sheetlaunch::checkUpdate()
{
    const SyncHttp::Result reply = SyncHttp::get(LaunchConfig::versionUrl(m_pZadeVudiConf->getServiceUri()), {},
                                                 m_pZadeVudiConf->getGetUpgradeInfoTimeOut());
    // After a time-out this is what arrived so far, usually nothing.
    return reply.error == QNetworkReply::NoError ? reply.body : QByteArray();
}

void Sheetlaunch::SlotVersionInfo(QByteArray &baUpdate)
{
    VersionReply reply;
    if (!reply.parse(baUpdate))
        return;

    // The description is written on every successful parse, before the version comparison, so it
    // is current even when no update follows.
    LaunchConfig::writeVersionDesc(kConfigIni, reply.versionDesc);
    if (reply.versionNo.isEmpty() || reply.versionNo == m_pZadeVudiConf->getClientVersion())
        return;

    // On disk before the operator answers: the updater reads them.
    LaunchConfig::writeVersionPackage(kConfigIni, reply.versionDownUrl, reply.secretKey);
    m_bUpdating = true;

    if (m_pVersionForm->showNewVersion(reply.versionUpdateDesc, reply.versionNo) != QDialog::Accepted) {
        endRun(0);
        return;
    }

    // The server is ended and the database cleared before the updater starts. A database that
    // cannot be removed ends the run without starting the updater.
    killServer();
    m_pUpdaterProcess = new QProcess(this);
    checkDb();
    if (m_bEnded)
        return;

    if (!isProcessRunning(kUpdater)) {
        // The updater outlives the launcher.
        m_pUpdaterProcess->setProgram(ProcessControl::programPath(kUpdater));
        discardOutput(m_pUpdaterProcess);
        // A failed start is only logged, and the run still ends below.
        if (!m_pUpdaterProcess->startDetached())
            qDebug() << "[Sheetlaunch::SlotVersionInfo]:" << kUpdater << "could not be started";
    }
    endRun(0);
}

void Sheetlaunch::checkDb()
{
    const QString path = databasePath();
    if (LocalDatabase::removeDatabaseFiles(path))
        return;

    qDebug() << "[Sheetlaunch::checkDb]:" << path << "could not be deleted";
    ProcessControl::openWithDesktop(programFolder());

    const QString text = QStringLiteral("更新失败，请删除文件（") + path.toHtmlEscaped() + QStringLiteral("）后重试！");
    // Each pass retries the removal after the operator confirms. The folder was opened beforehand
    // so the file can be deleted by hand.
    while (!LocalDatabase::removeDatabaseFiles(path)) {
        // Leaving the box gives up the run: nothing is started.
        if (m_pVersionForm->showError(text, QStringLiteral("重试")) != QDialog::Accepted) {
            endRun(0);
            return;
        }
    }
}

void Sheetlaunch::OnTimeOut()
{
    if (m_bUpdating)
        return;
    // Nothing is done while both programs run. If either is missing, both are ended and the
    // operator is asked through the popup.
    if (isProcessRunning(kDesk) && isProcessRunning(kServer))
        return;

    // The timer stops first so that no later tick opens a second box while the modal box runs its
    // own event loop.
    m_Timer.stop();
    endWatched(m_pZarorProcess);
    endWatched(m_pDuzeviduzProcess);
    // Closed any other way, the box leaves the launcher idle until the exit command.
    if (m_pPopupWindow->exec() == QDialog::Accepted)
        endRun(0);
}

bool Sheetlaunch::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    const WindowMessage *msg = WindowMessage::from(eventType, message);
    if (!msg || msg->kind != WindowMessage::CopyData)
        return QMainWindow::nativeEvent(eventType, message, result);

    switch (msg->number) {
    case ToLauncher::ExitAll:
        endWithStarted(0);
        return true;
    case ToLauncher::ScanComplete:
        qDebug() << "扫描完成";
        return true;
    case ToLauncher::AssistantNotice:
        qDebug() << "Sheetassist - " << logExcerpt(msg->data);
        return QMainWindow::nativeEvent(eventType, message, result);
    default:
        // Message numbers in the quiet range are swallowed, and other unknown ones go to the base
        // class.
        if (msg->number >= ToLauncher::FirstQuiet && msg->number <= ToLauncher::LastQuiet)
            return true;
        return QMainWindow::nativeEvent(eventType, message, result);
    }
}

void Sheetlaunch::killServer()
{
    ProcessControl::endProgram(kServer);
}

void Sheetlaunch::startWatched(QProcess *process, const QString &name)
{
    process->setProgram(ProcessControl::programPath(name));
    discardOutput(process);
    process->start(QIODevice::ReadWrite);
}

int Sheetlaunch::s_endWaitMs = Sheetlaunch::kEndWaitMs;

void Sheetlaunch::setEndWait(int ms)
{
    s_endWaitMs = ms;
}

// Taking the pointer by reference nulls the member itself. A second call, such as the destructor's
// after endWithStarted, then returns at once.
void Sheetlaunch::endWatched(QProcess *&process)
{
    if (!process)
        return;
    // Asked first: the server ends a scan under way and stores what it
    // took before it goes. What has not gone in time is killed.
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(s_endWaitMs)) {
            qWarning().noquote() << "[Sheetlaunch::endWatched]:" << process->program()
                                 << "did not end when asked, killed";
            process->kill();
            // The wait after kill is bounded by the same s_endWaitMs. The process object is
            // deleted either way.
            process->waitForFinished(s_endWaitMs);
        }
    }
    delete process;
    process = nullptr;
}

void Sheetlaunch::endWithStarted(int code)
{
    endWatched(m_pZarorProcess);
    endWatched(m_pDuzeviduzProcess);
    endRun(code);
}

void Sheetlaunch::endRun(int code)
{
    // The flag is set before ProcessExit::exit, so any code that runs after this call sees the run
    // as ended.
    m_bEnded = true;
    m_Timer.stop();
    ProcessExit::exit(code);
}
