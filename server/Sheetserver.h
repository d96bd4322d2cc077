#pragma once

#include "ConsoleLink.h"
#include "GlobalData.h"
#include "SharedSegment.h"
#include "WindowProtocol.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct ScanErrorInfo;
struct WindowMessage;
struct StuInfoBatch;
class QTimer;
class WindowReceiver;

namespace Ui {
class SheetserverClass;
}

// The server's one window. It is never shown: the console finds it by its
// title and sends it the commands of the window-message protocol, and the
// scanner interface posts its events to it. Its construction opens the
// database and starts every worker; nothing stops them again.
class Sheetserver : public QMainWindow
{
    Q_OBJECT
public:
    explicit Sheetserver(QWidget *parent = nullptr);
    ~Sheetserver() override;

    // Sends one message to the console through the console link and waits
    // until it has handled it. Callable from the GUI thread and the workers.
    void JVSendMessage(WindowProtocol::ToConsole::Message type, const QString &text);

    // Applies the keys of a scan-parameter JSON object that carry the
    // expected type; anything else leaves the scan context as it was.
    void ParseScanParam(const QString &text);

    // The page of message 17: ErrorType, ScanImagePath, StuSysId and Sheets
    // where they carry the expected type, defaults elsewhere.
    static ScanErrorInfo chageSysIdRecord(const QString &text);

    QString zadeVudiName() const { return m_strZadeVudiName; }
    QString scanImagePath() const { return m_strScanImagePath; }
    bool uploadFailed() const { return m_bUploadFailed; }
    bool postIdle() const { return m_bPostIdle; }
    // The window title could not be taken: the program must end.
    bool startFailed() const { return m_bStartFailed; }

    // Posts `body` as JSON with the session headers and waits for the reply
    // in m_eventLoop, at most the post time-out. The reply body; empty on a
    // network error or when the time-out ended the wait.
    QByteArray QHttpPost(const QString &url, const QByteArray &body);
    static constexpr int kPostTimeoutMs = 30000;
    void setPostTimeout(int ms) { m_postTimeoutMs = ms; }

    // The native window the scanner interface posts its events to; null
    // while the server is inert (no velmo.cfg).
    WindowReceiver *nativeWindow() const { return m_receiver; }

    // The launcher asks the server to end: a scan job under way is stopped,
    // and the event loop is left once the job's end has been reported.
    void endInOrder();

public slots:
    // Posts the entries of the pending-batch list, oldest first, one at a
    // time; woken by the batching thread's SendStuInfo. Does nothing while
    // a batch is on its way.
    void OnSendStuInfo(QString zsStuInfo, QStringList StuList);
    // The admission numbers of the students an 888 reply refuses, matched
    // by "studentId" against the batch being posted. A refused student that
    // matches nobody there marks the run as partly failed.
    QVector<QString> getUnsuccessfullStu(QJsonObject retObj);
    void quitEventLoop();

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    void init();
    void initDataBase();

    // The scanner interface's posted events, handled in the scanner's turn.
    void onScannerEvent(WindowMessage *msg);
    // A start needs the scanner: while it is taken, or others wait for it
    // already, `msg` waits its turn (held) and true is returned.
    bool waitsForScanner(WindowMessage *msg);
    void onStartScan(const QString &text);
    void onUploadStuInfo(const QString &text);
    void onUploadSheetsStuInfo(const QString &text);
    void onGetZadeVudiList();
    void onInitZaror(const QString &text);
    // Messages 15 (one sheet) and 19 (several): the sheet is read again on
    // the operator's frames.
    void onReRec(WindowProtocol::ToServer::Message number, const QByteArray &payload);
    void onSetScanConfig(const QByteArray &payload);
    void onChageSysId(const QString &text);
    void onSetRightAnswer(const QByteArray &payload);
    void onStopScan();
    // Asks the scan job under way to stop (JVScan::StopJob).
    void stopJob();

    // The counted run starts with an empty pending-batch list; a failed
    // count (no value) keeps the previous total.
    void startUploadRun(std::optional<int> students);
    // Rows at State 4 of `context` go back to 3, except those of the batch
    // being posted.
    void resetUploadingRows(const GlobalData::ExamContext &context);

    // The end tags: message 8 or -1 at "single", 5 or -1 at "cpmpulate".
    void reportRunEnd(bool complete);
    // Posts one batch and writes its outcome; `runId` is the run it was
    // taken in. A failed batch stops that run with message -1, but not a
    // newer one.
    void postBatch(const StuInfoBatch &batch, int runId);
    struct PostOutcome;
    PostOutcome readReply(const QByteArray &reply, const QByteArray &body);

    Ui::SheetserverClass *ui;
    ConsoleLink m_console;
    QString m_strZadeVudiName;
    QString m_strScanImagePath;
    QStringList m_curStuList;
    // The batch being posted: its "StudyID" and admission number pairs, and
    // the exam, subject and school it was taken for.
    QList<QPair<QString, QString>> m_curStudyIds;
    GlobalData::ExamContext m_curContext;
    bool m_bPostIdle = false;
    int m_postTimeoutMs = kPostTimeoutMs;
    SharedSegment m_sharedMemory;
    bool m_bUploadFailed = false;
    bool m_bStartFailed = false;
    QEventLoop m_eventLoop;
    WindowReceiver *m_receiver = nullptr;
    // Looks for the job's end once the server was asked to end.
    QTimer *m_endTimer = nullptr;
    static constexpr int kEndPollMs = 50;
};
