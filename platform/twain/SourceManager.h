#pragma once

#include "DataSource.h"
#include "SaneDevices.h"
#include "SaneSource.h"
#include "TwainDefs.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <memory>

// The data source manager: the applications that opened it, the folder
// feeders of the program folder's configuration followed by the scanners SANE
// reaches, and the routing of every triplet to itself or to an open source.
// One per loaded library. SANE ends when the last application closes the
// manager; unloading the library while the program runs (its application
// object alive) forgets everything but the files the sources keep, as that
// would. Among the process's exit handlers, where SANE's backends may be gone
// already, it touches nothing.
class SourceManager
{
public:
    static SourceManager &instance();
    ~SourceManager();

    TW_UINT16 entry(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

private:
    struct Application
    {
        TW_HANDLE window = nullptr;
        int nextSource = 0; // for MSG_GETNEXT
    };

    TW_UINT16 route(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);
    TW_UINT16 managerCall(TW_IDENTITY *origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 openManager(TW_IDENTITY *origin, TW_MEMREF data);
    TW_UINT16 closeManager(TW_IDENTITY *origin);
    TW_UINT16 fail(TW_UINT16 condition);
    // `deadline`: when the call's time-out is over.
    TW_UINT16 identity(Application &app, TW_IDENTITY *origin, TW_UINT16 msg, TW_IDENTITY *data,
                       SaneDevices::Clock::time_point deadline);
    TW_UINT16 toSource(DataSource &source, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 waitingCall(TW_UINT32 appId, DataSource &source, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                          TW_MEMREF data);
    bool windowRegistered(TW_HANDLE window) const;
    void loadSources();
    // The scanners SANE listed join the sources once it has answered,
    // waited for until `deadline` at most.
    void addSaneSources(TW_HANDLE window, SaneDevices::Clock::time_point deadline);
    void endSane(TW_HANDLE window);
    void reset();
    int findSource(const TW_IDENTITY *wanted) const;
    void describe(int index, TW_IDENTITY *identity) const;

    QString m_programDir;
    QMap<TW_UINT32, Application> m_apps;
    QMap<int, TW_UINT32> m_openBy; // source index -> application id
    // Declared before the sources: SANE ends after its devices are closed.
    std::unique_ptr<SaneDevices> m_sane;
    bool m_saneListed = false;
    std::vector<std::unique_ptr<DataSource>> m_sources;
    std::chrono::milliseconds m_timeout{SaneSource::kDefaultTimeout};
    TW_UINT16 m_condition = TWCC_SUCCESS; // of the manager's last failure
    TW_UINT32 m_nextAppId = 1;
    // A source waiting for its device inside a call serves the application's
    // events meanwhile; an application that closes the manager then is about
    // to unload the library under that call.
    int m_waiting = 0;
    TW_UINT32 m_waitingApp = 0;
    bool m_abandoned = false;
};
