#pragma once

#include "TwainDefs.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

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

    // What the operator is told at a scan start of the pages a killed run
    // scanned but never stored, kept in `folder`: they must be scanned again.
    static QString unstoredPagesText(int pages, const QString &folder);
    // What the operator is told at a job's end of its `sheet`-th sheet, whose
    // back never came: its front is kept in `folder`, the sheet must be
    // scanned again.
    static QString incompleteSheetText(int sheet, const QString &folder);

    // Ends the job the scanner ended: an unpaired last page cannot be
    // recognised, leaves the queue and is kept aside; the scanner is
    // released, and the operator told of that sheet before the job's end.
    void FinishJob();
    // The operator stops the job: it ends after the page being transferred,
    // or at once when no transfer is under way.
    void RequestStop();
    // The operator's stop, or the program asked to end.
    bool StopRequested() const;
    // A stop ends the job between sheets: a sheet whose front page is stored
    // is taken whole, both of its pages having gone through the scanner.
    bool StopDue() const;
    // Ends the job the operator stopped: the page under transfer is ended,
    // the pages still pending are discarded, then the job ends as the
    // scanner's own end does.
    void StopJob();
    // A page was stored: the job's pace, for how long a stop waits.
    void NotePageStored();
    // Ends the job whose page could not be stored: the unpaired front page
    // leaves the queue and is kept aside, the scanner stops (the rest of the batch reset, the
    // source disabled and closed), the operator is told why, then the job
    // ends with 13 and the recognition thread's 4 and 13.
    void FailJob();
    // Sends a message to the console when there is a link. Hold no lock
    // across it: the console's handler may take its time.
    void Send(WindowProtocol::ToConsole::Message type, const QString &text);

private:
    void EnsureTwain();
    // Answers the start as failed and tells the operator why.
    void FailStart();
    // An unpaired last page cannot be recognised: it leaves the queue and is
    // kept aside (UnstoredPages), noted as untold. Returns its name when kept.
    QStringList KeepUnpairedPage();
    // The job's whole sheets stored.
    int SheetsStored() const;
    // Tells the operator `text`, which speaks of the pages `kept` aside; once
    // the console has it, they are told.
    void TellOfKept(const QString &text, const QStringList &kept);
    // Tells the operator of the job's sheet whose front alone was `kept`.
    void TellOfIncompleteSheet(const QStringList &kept);
    // Clears the scan folder of what a killed run left, and tells the
    // operator of the pages kept aside no one was told of.
    void ClearLeftovers();
    // A stopped job whose source waits for its next page inside the
    // transfers (serving the window meanwhile) gives the page being scanned
    // about two pages' time, as the job has gone; then the source's feeder
    // is stopped, so a silent scanner does not hold the job until its
    // time-out.
    void GiveUpLater();

    static JVScan *s_instance;

    const ConsoleLink *m_console = nullptr;
    QString m_scanImagePath;
    QObject *m_window = nullptr;
    bool m_twainReady = false;
    bool m_stopRequested = false;
    // Counts the jobs, so a late give-up finds its own job over.
    int m_job = 0;
    // Since the job's start or its last stored page, and between the last two.
    QElapsedTimer m_pageClock;
    qint64 m_pageMs = -1;
};

// The image callback of the scanner interface.
void g_Proc_OnMsgProc(int reserved, unsigned code, int pendingCount, const char *text);
