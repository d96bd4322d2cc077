#pragma once

#include "DataSource.h"
#include "SaneScan.h"

#include <QList>

#include <chrono>
#include <memory>

#include <sane/sane.h>

class SaneDevice;
class SaneOptions;

// A scanner reached through SANE. Capabilities go to the device's options by
// their standard names, each only when the device has it; a job is read on
// the thread of a SaneScan, and its first page (or its first fault) is
// announced with a posted MSG_XFERREADY, like the folder feeder's.
class SaneSource : public DataSource
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{90000};

    SaneSource(const QString &productName, const QByteArray &deviceName, const QString &programDir);
    ~SaneSource() override;

    QByteArray family() const override { return QByteArrayLiteral("SANE"); }
    void setDeviceTimeout(std::chrono::milliseconds timeout) override { m_openingTimeout = timeout; }

    TW_UINT16 open(TW_HANDLE window, std::chrono::steady_clock::time_point deadline) override;
    TW_UINT16 close() override;
    TW_UINT16 enable(const TW_USERINTERFACE *ui) override;
    TW_UINT16 disable(const TW_USERINTERFACE *ui) override;
    TW_UINT16 imageInfo(TW_IMAGEINFO *info) override;
    TW_UINT16 fileTransfer() override;
    TW_UINT16 nativeTransfer(TW_HANDLE *handle) override;
    TW_UINT16 endTransfer(TW_PENDINGXFERS *pending) override;
    TW_UINT16 resetTransfers(TW_PENDINGXFERS *pending) override;
    TW_UINT16 stopFeeder(TW_PENDINGXFERS *pending) override;

protected:
    TW_UINT16 applyCapability(TW_UINT16 cap, const TW_ONEVALUE &value) override;

private:
    TW_UINT16 transfer(TW_UINT16 mechanism, TW_HANDLE *handle);
    TW_UINT16 apply(TW_UINT16 cap, const TW_ONEVALUE &value);
    TW_UINT16 chooseSource(bool feeder, bool duplex);
    TW_UINT16 setMode(TW_UINT16 pixelType);
    TW_UINT16 setResolution(const char *axis, double dpi);
    TW_UINT16 setPaperSize(TW_UINT16 size);
    TW_UINT16 result(SANE_Status status, bool inexact);
    TW_UINT16 transferFault();
    // The device did not answer (or went with a reader left inside it): the
    // condition every call fails with until the source is opened again.
    TW_UINT16 deviceLost();
    TW_UINT16 openUnanswered();
    bool usable() const;
    void journalTook();
    void endScan();
    void closeDevice(TW_HANDLE window);

    QByteArray m_deviceName;
    std::shared_ptr<SaneDevice> m_device;
    std::unique_ptr<SaneOptions> m_options;
    std::unique_ptr<SaneScan> m_scan;
    bool m_feeder = false;
    bool m_duplex = false;
    bool m_waiting = false; // inside MSG_ENDXFER, waiting for the device
    int m_dpi = 0;
    int m_jobPages = 0;
    // How long the device may leave a call unanswered, or a page without
    // data, before its job fails; from the manager's at every opening.
    std::chrono::milliseconds m_timeout{kDefaultTimeout};
    std::chrono::milliseconds m_openingTimeout{kDefaultTimeout};
    QList<TW_UINT16> m_refused; // capabilities of this opening the device could not honour
};
