#pragma once

#include "ConsoleLink.h"
#include "SharedSegment.h"
#include "WindowProtocol.h"

#include <QEventLoop>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <optional>

struct ScanErrorInfo;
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
    // The window title could not be taken: the program must end.
    bool startFailed() const { return m_bStartFailed; }

    // The native window the scanner interface posts its events to; null
    // while the server is inert (no velmo.cfg).
    WindowReceiver *nativeWindow() const { return m_receiver; }

public slots:
    // Posts the oldest entry of the pending-batch list; woken by the batching
    // thread's SendStuInfo.
    void OnSendStuInfo(QString zsStuInfo, QStringList StuList);
    void quitEventLoop();

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    void init();
    void initDataBase();

    void onStartScan(const QString &text);
    void onUploadStuInfo(const QString &text);
    void onUploadSheetsStuInfo(const QString &text);
    void onGetZadeVudiList();
    void onInitZaror(const QString &text);
    void onReRec(int sheets);
    void onSetScanConfig(const QByteArray &payload);
    void onChageSysId(const QString &text);
    void onSetRightAnswer(const QByteArray &payload);

    // The counted run starts with an empty pending-batch list; a failed
    // count (no value) keeps the previous total.
    void startUploadRun(std::optional<int> students);

    Ui::SheetserverClass *ui;
    ConsoleLink m_console;
    QString m_strZadeVudiName;
    QString m_strScanImagePath;
    QStringList m_curStuList;
    bool m_bPostIdle = false;
    SharedSegment m_sharedMemory;
    bool m_bUploadFailed = false;
    bool m_bStartFailed = false;
    QEventLoop m_eventLoop;
    WindowReceiver *m_receiver = nullptr;
};
