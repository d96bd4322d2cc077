#pragma once

#include "TwainDefs.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>

// What every data source of the manager shares: the standard's state
// machine around the transfers, the session token of its posted events, the
// transfer settings and the journal "twain_sources.journal" of the program
// folder, to which each source appends what it was asked. The kinds of
// source supply the paper.
class DataSource
{
public:
    DataSource(const QString &productName, const QString &programDir);
    virtual ~DataSource();

    static QString journalName() { return QStringLiteral("twain_sources.journal"); }

    const QString &productName() const { return m_productName; }
    virtual QByteArray family() const = 0;
    // How long the source may wait for its device, from its next opening
    // on; a source without a device has nothing to wait for.
    virtual void setDeviceTimeout(std::chrono::milliseconds) {}

    // Waits for its device until `deadline` at most.
    virtual TW_UINT16 open(TW_HANDLE window, std::chrono::steady_clock::time_point deadline) = 0;
    virtual TW_UINT16 close() = 0;
    virtual TW_UINT16 enable(const TW_USERINTERFACE *ui) = 0;
    virtual TW_UINT16 disable(const TW_USERINTERFACE *ui) = 0;
    virtual TW_UINT16 imageInfo(TW_IMAGEINFO *info) = 0;
    virtual TW_UINT16 fileTransfer() = 0;
    virtual TW_UINT16 nativeTransfer(TW_HANDLE *handle) = 0;
    virtual TW_UINT16 endTransfer(TW_PENDINGXFERS *pending) = 0;
    // MSG_RESET of the pending transfers (state 6): the rest of the batch is
    // cancelled, Count 0, and the source stays enabled with nothing to send.
    virtual TW_UINT16 resetTransfers(TW_PENDINGXFERS *pending) = 0;
    // MSG_STOPFEEDER: the source takes no more paper. A source whose
    // MSG_ENDXFER waits for the device honours it from inside that wait (the
    // application's windows are served there); others do not support it.
    virtual TW_UINT16 stopFeeder(TW_PENDINGXFERS *pending);

    // MSG_SET of a one-value container, state 4 only; journalled.
    TW_UINT16 setCapability(const TW_CAPABILITY *capability);
    TW_UINT16 processEvent(TW_EVENT *event);
    TW_UINT16 setupFileTransfer(const TW_SETUPFILEXFER *setup);
    // The condition of the last failure, cleared by reading it.
    TW_UINT16 status(TW_STATUS *status);

protected:
    // What the kind of source makes of a capability other than CAP_XFERCOUNT
    // and ICAP_XFERMECH, which every source honours the same way.
    virtual TW_UINT16 applyCapability(TW_UINT16 cap, const TW_ONEVALUE &value) = 0;
    // Open (state 4): the transfer settings start from their defaults.
    void opened(TW_HANDLE window);
    // Enabled (state 5): a new session token.
    void enabled(const TW_USERINTERFACE *ui);
    TW_UINT16 fail(TW_UINT16 condition);
    // The batch is gone (state 5, Count 0): events it posted and the
    // application has not read yet belong to it, and are refused as stale.
    TW_UINT16 batchReset(TW_PENDINGXFERS *pending);
    void post(TW_UINT16 twMessage) const;
    void journal(const QString &line) const;
    // A native transfer's memory: the page's packed DIB, written straight
    // into a movable global block.
    static TW_UINT16 handOut(const QImage &page, int dpi, bool topDown, TW_HANDLE *handle);
    // The file of a file transfer, as set with DAT_SETUPFILEXFER.
    bool writeTransferFile(const QByteArray &bytes) const;
    // The image info of a page about to be transferred as a bitmap.
    static void describeImage(const QImage &page, int dpi, TW_IMAGEINFO *info);

    QString m_programDir;
    int m_state = 3; // the standard's states: 3 closed, 4 open, 5 enabled, 6 transfer ready, 7 transferring
    TW_HANDLE m_window = nullptr;
    quint64 m_token = 0; // of the current enabled session
    bool m_showUi = false;
    TW_INT16 m_xferCount = -1;
    TW_UINT16 m_xferMech = TWSX_NATIVE;
    QString m_fileName; // of the file transfer

private:
    bool readOneValue(const TW_CAPABILITY *capability, TW_ONEVALUE *value);
    bool setTransferCapability(TW_UINT16 cap, const TW_ONEVALUE &value, TW_UINT16 *rc);

    QString m_productName;
    TW_UINT16 m_condition = TWCC_SUCCESS;
};
