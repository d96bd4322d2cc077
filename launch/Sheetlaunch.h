#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QTimer>

class QProcess;
class RWZadeVudiConf;
class VersionUpdateForm;
class WindowReceiver;
class popupwindow;

namespace Ui {
class SheetlaunchClass;
}

// The launcher's one object. Its window stays hidden; other programs find it
// by its title, WindowProtocol::launcherTitle(). The constructor runs the
// client's start-up: it ends a running scan server, resets the database on
// the first run, checks the published client version (and hands a new one to
// the updater), then starts Sheetserver and Sheetdesk from the program folder
// and watches both once a second. Every end the launcher causes itself goes
// through ProcessExit, with code 0, or 1 when showing the window cannot take
// the title (the programs it started are ended first).
class Sheetlaunch : public QMainWindow
{
    Q_OBJECT
public:
    explicit Sheetlaunch(QWidget *parent = nullptr);
    // Ends the watched programs this object started.
    ~Sheetlaunch() override;

    // Whether a process with exactly this executable name runs.
    bool isProcessRunning(const QString &name);

    void setVisible(bool visible) override;

    // How long a watched program may take to end once asked (SIGTERM)
    // before it is killed.
    static constexpr int kEndWaitMs = 30000;
    static void setEndWait(int ms);

public slots:
    void SlotVersionInfo(QByteArray &baUpdate);
    QByteArray checkUpdate();
    void OnTimeOut();
    void checkDb();

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    // False when the run ended during the check.
    bool runVersionCheck();
    void killServer();
    void startWatched(QProcess *process, const QString &name);
    // Asks the program to end, waits for it at most the end wait, then
    // kills it; the process object goes.
    static void endWatched(QProcess *&process);
    // Ends the watched programs this object started, then the run.
    void endWithStarted(int code);
    void endRun(int code);

    Ui::SheetlaunchClass *ui;
    QProcess *m_pZarorProcess = nullptr;
    QProcess *m_pDuzeviduzProcess = nullptr;
    QProcess *m_pUpdaterProcess = nullptr;
    VersionUpdateForm *m_pVersionForm = nullptr;
    bool m_bUpdating = false;
    QTimer m_Timer;
    RWZadeVudiConf *m_pZadeVudiConf = nullptr;
    popupwindow *m_pPopupWindow = nullptr;
    WindowReceiver *m_receiver = nullptr;
    // Set once an end of the run was asked for; only a test's replaced
    // process exit lets the code go on afterwards.
    bool m_bEnded = false;
    static int s_endWaitMs;
};
