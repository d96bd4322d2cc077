#pragma once

#include "SourceConfig.h"
#include "TwainDefs.h"

#include <QImage>
#include <QString>
#include <QStringList>

// The folder-feeder data source: the image files of its folder, in name
// order, are the paper in its tray. Each transferred page leaves the tray for
// good (TrayState), so the next job continues with the following page.
// Everything it is set and shown is appended to the journal file
// "twain_sources.journal" of the program folder.
class FolderFeeder
{
public:
    FolderFeeder(const SourceConfig &config, const QString &programDir);

    static QString journalName() { return QStringLiteral("twain_sources.journal"); }

    const SourceConfig &config() const { return m_config; }
    bool isOpen() const { return m_state >= 4; }

    TW_UINT16 open(TW_HANDLE window);
    TW_UINT16 close();
    TW_UINT16 setCapability(const TW_CAPABILITY *capability);
    TW_UINT16 enable(const TW_USERINTERFACE *ui);
    TW_UINT16 disable(const TW_USERINTERFACE *ui);
    TW_UINT16 processEvent(TW_EVENT *event);
    TW_UINT16 imageInfo(TW_IMAGEINFO *info);
    TW_UINT16 setupFileTransfer(const TW_SETUPFILEXFER *setup);
    TW_UINT16 fileTransfer();
    TW_UINT16 nativeTransfer(TW_HANDLE *handle);
    TW_UINT16 endTransfer(TW_PENDINGXFERS *pending);

private:
    QStringList pagesInTray() const;
    bool loadPending();
    bool transferMayStart(TW_UINT16 mechanism);
    void pageLeftTray();
    int pendingCount() const;
    void journal(const QString &line) const;

    SourceConfig m_config;
    QString m_programDir;
    int m_state = 3;          // the standard's states: 3 closed, 4 open, 5 enabled, 6 transfer ready, 7 transferring
    TW_HANDLE m_window = nullptr;
    quint64 m_token = 0;      // of the current enabled session
    bool m_showUi = false;
    TW_INT16 m_xferCount = -1;
    TW_UINT16 m_xferMech = TWSX_NATIVE;
    QString m_fileName;       // of the file transfer
    QStringList m_tray;       // names still in the tray, taken at enabling
    int m_jobPages = 0;       // pages transferred since enabling
    QImage m_pending;
};
