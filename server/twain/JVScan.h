#pragma once

#include "TwainDefs.h"
#include "WindowProtocol.h"

#include <QList>
#include <QString>

class ConsoleLink;
class QObject;

// One scan job of the server: selects the scanner the console named, starts
// it with the job's paper type and page count, answers the start command,
// and (through g_Proc_OnMsgProc) stores each scanned page and queues it for
// recognition. Program-wide; GUI thread only.
class JVScan
{
public:
    // Made once by the main object's initialisation with its window.
    static JVScan *CreateInstance(QObject *window);
    static JVScan *Instance();

    explicit JVScan(QObject *window);

    void Init(QObject *window);
    // The link its answers and counts go through; null sends nothing.
    void SetConsoleLink(const ConsoleLink *link);
    bool SetScanImagePath(const QString &folder);
    void SetInitialised(bool ready);
    bool GetZadeVudiList(QList<TW_IDENTITY> &sources);
    bool SelectZadeVudi(const QString &name);
    bool Start(const QString &name);

    QString ScanImagePath() const { return m_scanImagePath; }

    // Ends the job the scanner ended: an unpaired last page cannot be
    // recognised and leaves the queue; then the scanner is released.
    void FinishJob();
    // The operator stops the job: it ends after the page being transferred,
    // or at once when no transfer is under way.
    void RequestStop() { m_stopRequested = true; }
    bool StopRequested() const { return m_stopRequested; }
    // Ends the job the operator stopped: the page under transfer is ended,
    // the pages still pending are discarded, then the job ends as the
    // scanner's own end does.
    void StopJob();
    // Ends the job whose page could not be stored: the unpaired front page
    // leaves the queue, the scanner stops (the rest of the batch reset, the
    // source disabled and closed), the operator is told why, then the job
    // ends with 13 and the recognition thread's 4 and 13.
    void FailJob();
    // Sends a message to the console when there is a link. Hold no lock
    // across it: the console's handler may take its time.
    void Send(WindowProtocol::ToConsole::Message type, const QString &text);

private:
    void EnsureTwain();

    static JVScan *s_instance;

    const ConsoleLink *m_console = nullptr;
    QString m_scanImagePath;
    QObject *m_window = nullptr;
    bool m_twainReady = false;
    bool m_stopRequested = false;
};

// The image callback of the scanner interface.
void g_Proc_OnMsgProc(int reserved, unsigned code, int pendingCount, const char *text);
