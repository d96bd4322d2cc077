#pragma once

#include "DataSource.h"
#include "SourceConfig.h"

#include <QElapsedTimer>
#include <QImage>
#include <QStringList>

#include <future>

// The folder-feeder data source: the image files of its folder, in name
// order, are the paper in its tray. Each transferred page leaves the tray for
// good (TrayState), so the next job continues with the following page. With
// duplex on, two pages are a sheet, front and back, and a sheet leaves the
// tray whole once its front is fed, as a duplex scanner ejects the sheet it
// was feeding: a job that ends (or a process that dies) before the back is
// transferred leaves the next job to begin with the next sheet's front.
class FolderFeeder : public DataSource
{
public:
    FolderFeeder(const SourceConfig &config, const QString &programDir);

    const SourceConfig &config() const { return m_config; }
    QByteArray family() const override { return QByteArrayLiteral("Folder Feeder"); }

    TW_UINT16 open(TW_HANDLE window, std::chrono::steady_clock::time_point deadline) override;
    TW_UINT16 close() override;
    TW_UINT16 enable(const TW_USERINTERFACE *ui) override;
    TW_UINT16 disable(const TW_USERINTERFACE *ui) override;
    TW_UINT16 imageInfo(TW_IMAGEINFO *info) override;
    TW_UINT16 fileTransfer() override;
    TW_UINT16 nativeTransfer(TW_HANDLE *handle) override;
    TW_UINT16 endTransfer(TW_PENDINGXFERS *pending) override;
    TW_UINT16 resetTransfers(TW_PENDINGXFERS *pending) override;

protected:
    // Recorded only (the files decide the pixels), but for duplex.
    TW_UINT16 applyCapability(TW_UINT16 cap, const TW_ONEVALUE &value) override;

private:
    QStringList pagesInTray() const;
    bool loadPending();
    QImage decoded(const QString &name);
    void readAhead();
    void forgetPages();
    void keepPace() const;
    bool transferMayStart(TW_UINT16 mechanism);
    void pageLeftTray();
    void takeFromTray();
    bool atBackPage() const { return m_duplex && m_jobPages % 2 == 1; }
    int pendingCount() const;

    SourceConfig m_config;
    QStringList m_tray; // names still in the tray, taken at enabling
    int m_jobPages = 0; // pages transferred since enabling
    bool m_duplex = false;
    // The last page that had left the tray before the sheet being fed.
    QString m_beforeSheet;
    QElapsedTimer m_enabledAt;
    QImage m_pending;
    // The page after the pending one, decoded on a worker thread meanwhile,
    // the way a scanner's driver reads on while a page is transferred.
    QString m_aheadName;
    std::future<QImage> m_ahead;
};
