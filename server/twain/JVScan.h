#pragma once

#include "TwainDefs.h"

#include <QList>
#include <QString>

class QObject;
class Sheetserver;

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
    void SetOwner(Sheetserver *owner);
    bool SetScanImagePath(const QString &folder);
    void SetInitialised(bool ready);
    bool GetZadeVudiList(QList<TW_IDENTITY> &sources);
    bool SelectZadeVudi(const QString &name);
    bool Start(const QString &name);

    QString ScanImagePath() const { return m_scanImagePath; }
    Sheetserver *owner() const { return m_owner; }

    // Ends the job the scanner ended: an unpaired last page cannot be
    // recognised and leaves the queue; then the scanner is released.
    void FinishJob();
    // Sends a message to the console when there is an owner.
    void Send(int type, const QString &text);

private:
    void EnsureTwain();

    static JVScan *s_instance;

    Sheetserver *m_owner = nullptr;
    QString m_scanImagePath;
    QObject *m_window = nullptr;
    bool m_twainReady = false;
};

// The image callback of the scanner interface.
void g_Proc_OnMsgProc(int reserved, unsigned code, int pendingCount, const char *text);
