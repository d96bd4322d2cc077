#pragma once

#include "FirstCheckSheets.h"
#include "ScanStopWait.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantList>

#include <array>

namespace Ui {
class SheetdeskClass;
}
class JVChoseExam;
class JVMainWindows;
class JVPopUpWindows;
class JVWait;
class WindowReceiver;

// The console's application object and its login window. It owns the main
// work window, the popup and the wait form, routes their requests, and is
// the window the server and the launcher reach under the console's title.
class Sheetdesk : public QMainWindow
{
    Q_OBJECT

public:
    explicit Sheetdesk(QWidget *parent = nullptr);
    ~Sheetdesk() override;

    // True when the console's window title could not be taken: no message
    // would reach it, so the program must end.
    bool startFailed() const { return m_bStartFailed; }

signals:
    void sign_MainFromMsg(QString zsMsg);

public slots:
    void OnGetAnswerCardInfo();

private slots:
    void OnLogin();
    void OnLoginResult(int iErrorcode, QString zsResult);
    void OnSigGetExamInfo(int iErrorcode);
    void ShowWaitForm(int x, int y, QString zsTips, bool bShowPress);
    void CloseWaitFrom();
    void OnExitPrc();
    void OnShowPopWindows(int itype, QString zsMsg);
    void ShowPopWindows(int Type, QString zsMsg);
    void OnMin();
    void OnChoseExamClose();
    void OnNetError();
    void OnTimeOut();
    void scrollCaption();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    friend class SheetdeskTest;

    void databaseinit();
    // Reads "versionDesc" of "./config.ini" into the notice strip; the strip
    // scrolls when the text is at least as wide as the strip.
    void readCaption();
    // The wait form over the main work window, only dimming it.
    void showDimmedWait();
    void centreOverMainWindow(QWidget *dialog) const;
    void showClearFailed(const char *line);
    // The rows a data clear deletes: `condition` over both scan tables with
    // its values bound; empty for every row.
    struct ClearScope
    {
        QString condition;
        QVariantList values;
    };
    struct ClearStep
    {
        const char *failure; // the Error line's text
        int progress;
    };
    // True when no row of the scope waits for its upload (State 1 to 4), or
    // the operator answered `question` with OK.
    bool pendingClearConfirmed(const ClearScope &scope, const QString &question);
    // ScanInfo's, then ScanInfoError's rows of the scope deleted in one
    // transaction, the wait form showing the steps' progress. Null when
    // committed, else the failed step's text; nothing is deleted then.
    const char *deleteScanRows(const ClearScope &scope, const std::array<ClearStep, 2> &steps);
    // The exam chooser over the main work window with the wait form behind
    // it; a failed choice opens it again, Escape does not.
    void runExamChoice();
    // After a clear, false when nothing was cleared and no choice follows.
    bool clearSubjectData();
    bool clearAllData();
    // The exception lists of the current review mode.
    void reloadModeLists();
    // The lists the records tab counts: sheet mode's, else normal mode's.
    void reloadUploadLists();
    // The server's messages that take more than a line or two.
    void onShowErrorMsg(const QString &text);
    void onStartScanResult(const QString &text);
    void onUploadFinished();
    void onScanItemComplete(const QByteArray &data, const QString &text);
    void onRecognitionDrained();
    void onReRecResult(const QString &text);
    // Message 14's check, at most one waiting or open at a time.
    void onCheckDiskSpace();
    // A student of a first check of whom only some sheets were recognised.
    void discardPartialStudent();
    // The throughput of the period so far into the log; both counts zeroed.
    void logThroughput();
    void PaserScanItemInfo(QString zsMsg);
    // A first check that cannot open: the text, the start panel again.
    void refuseFirstCheck(const QString &text);
    // Leaving during a scan: the server stops the job, and the console waits
    // with its wait form, at most m_leaveWaitMs, for the job's 4 and 13.
    void stopScanBeforeLeaving();
    // The wait form shown again, at the stopped job's stage, when a message
    // handler closed it while leaving waits.
    void keepLeavingWaitShown();

    Ui::SheetdeskClass *ui;
    JVMainWindows *m_pMainWindow = nullptr;
    JVChoseExam *m_pChoseExam = nullptr;
    JVWait *m_pWait = nullptr;
    JVPopUpWindows *m_pPopUp = nullptr;
    bool m_dragging = false;
    QPoint m_dragStart;
    int m_scanIdle = 1;
    bool m_bDiskSpaceCheckPending = false;
    // The running job stored a page (messages 3, 12); its scanner stopped
    // without one (message 4 first): the feeder was empty.
    bool m_jobStoredPages = false;
    bool m_feederEmpty = false;
    // The running job's 4 came: its scanner has stopped.
    bool m_scannerStopped = false;
    // Set while leaving waits for the stopped job's end.
    ScanStopWait *m_stopWait = nullptr;
    int m_leaveWaitMs = ScanStopWait::kBoundMs;
    // The server told why the running job stopped (message -1): no other
    // cause is guessed at its end.
    bool m_jobEndTold = false;
    FirstCheckSheets m_pendingSheets;
    QElapsedTimer m_scanClock;
    QTimer m_throughputTimer;
    QTimer *m_captionTimer = nullptr;
    QString m_versionDesc;
    int m_captionX1 = 0;
    int m_captionX2 = 0;

    WindowReceiver *m_receiver = nullptr;
    bool m_bStartFailed = false;
};
