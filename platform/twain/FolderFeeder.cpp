/*
 * Simulates a sheet feeder whose tray is an image folder. enable() lists the folder's files,
 * sorted by name, that come after the last page TrayState records for this product. Each transfer
 * or discarded page advances that record, so taken pages stay taken across sessions. While one
 * page is pending, the next is decoded on another thread. The configuration can pace the feed, jam
 * at a given page, refuse to open or ask at once to be closed; with duplex on, a front and its
 * back leave together.
 */
#include "FolderFeeder.h"

#include "DibEncoder.h"
#include "TrayState.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

QImage decodePage(const QString &folder, const QString &name)
{
    return DibEncoder::normalised(QImage(QDir(folder).filePath(name)));
}

} // namespace

FolderFeeder::FolderFeeder(const SourceConfig &config, const QString &programDir)
    : DataSource(config.productName, programDir), m_config(config)
{
}

TW_UINT16 FolderFeeder::open(TW_HANDLE window, std::chrono::steady_clock::time_point)
{
    if (m_state != 3)
        return fail(TWCC_SEQERROR);
    if (m_config.refuseOpen)
        return fail(TWCC_BUMMER);
    // Duplex starts off at each opening, as the transfer settings do in opened().
    m_duplex = false;
    opened(window);
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::applyCapability(TW_UINT16 cap, const TW_ONEVALUE &value)
{
    if (cap == CAP_DUPLEXENABLED)
        m_duplex = TW_BOOL(value.Item) != 0;
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::close()
{
    if (m_state != 4)
        return TWRC_FAILURE;
    m_state = 3;
    forgetPages();
    journal(QStringLiteral("close"));
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::enable(const TW_USERINTERFACE *ui)
{
    if (!ui || m_state != 4)
        return fail(TWCC_SEQERROR);
    enabled(ui);
    m_tray = pagesInTray();
    m_jobPages = 0;
    forgetPages();
    m_enabledAt.start();
    // With no pages, or when configured to, the source asks to be closed instead of offering a
    // transfer.
    const bool ready = !m_config.closeRequest && !m_tray.isEmpty();
    post(ready ? MSG_XFERREADY : MSG_CLOSEDSREQ);
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::disable(const TW_USERINTERFACE *ui)
{
    if (!ui || m_state != 5)
        return TWRC_FAILURE;
    journal(QStringLiteral("disable"));
    m_state = 4;
    m_token = 0;
    return TWRC_SUCCESS;
}

QStringList FolderFeeder::pagesInTray() const
{
    static const QStringList patterns = {
        QStringLiteral("*.png"), QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
        QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.pbm"), QStringLiteral("*.pgm"),
        QStringLiteral("*.ppm")};
    QStringList names = QDir(m_config.folder).entryList(patterns, QDir::Files);
    std::sort(names.begin(), names.end());
    const QString last = TrayState(m_programDir).lastPage(productName());
    // upper_bound on the sorted list drops every name up to and including the last page taken.
    // With a.png, b.png and c.png, and b.png recorded, only c.png remains.
    names.erase(names.begin(), std::upper_bound(names.begin(), names.end(), last));
    return names;
}

bool FolderFeeder::loadPending()
{
    if (m_pending.isNull() && !m_tray.isEmpty()) {
        // keepPace() may sleep before the page is decoded. The read-ahead of the following page
        // starts only once this one is in hand.
        keepPace();
        m_pending = decoded(m_tray.first());
        readAhead();
    }
    return !m_pending.isNull();
}

QImage FolderFeeder::decoded(const QString &name)
{
    // get() waits for a decode still running and leaves the future empty. When the name does not
    // match, the page is decoded here instead.
    if (m_ahead.valid() && m_aheadName == name)
        return m_ahead.get();
    return decodePage(m_config.folder, name);
}

void FolderFeeder::readAhead()
{
    if (m_tray.size() < 2)
        return;
    m_aheadName = m_tray.at(1);
    m_ahead = std::async(std::launch::async, decodePage, m_config.folder, m_aheadName);
}

// The folder may change between jobs: nothing read for one job serves the next.
void FolderFeeder::forgetPages()
{
    m_pending = QImage();
    // Replacing a future from std::async waits for its decode to end, so no decode outlives the
    // job it was started for.
    m_ahead = {};
    m_aheadName.clear();
}

void FolderFeeder::keepPace() const
{
    if (m_config.rate <= 0)
        return;
    // Page n of an enabling is scanned n intervals after it; a slower
    // application finds the pages it fell behind on already waiting.
    const qint64 due = qint64(m_jobPages + 1) * 60000 / m_config.rate;
    const qint64 wait = due - m_enabledAt.elapsed();
    if (wait > 0)
        QThread::msleep(quint64(wait));
}

bool FolderFeeder::transferMayStart(TW_UINT16 mechanism)
{
    if (m_state != 6 || m_xferMech != mechanism)
        return false;
    // The page jams: its sheet stays in the tray, the front of a jammed back
    // too, as the operator puts the sheet back.
    if (m_config.failAtPage == m_jobPages + 1) {
        if (atBackPage())
            TrayState(m_programDir).setLastPage(productName(), m_beforeSheet);
        fail(TWCC_PAPERJAM);
        return false;
    }
    return loadPending();
}

TW_UINT16 FolderFeeder::imageInfo(TW_IMAGEINFO *info)
{
    if (!info || m_state != 6 || !loadPending())
        return TWRC_FAILURE;
    describeImage(m_pending, m_config.resolution, info);
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::fileTransfer()
{
    if (m_fileName.isEmpty() || !transferMayStart(TWSX_FILE))
        return TWRC_FAILURE;
    // A failed write leaves the page pending and the state at 6.
    if (!writeTransferFile(DibEncoder::bmpFile(m_pending, m_config.resolution, m_config.topDown)))
        return fail(TWCC_FILEWRITEERROR);
    journal(QStringLiteral("transfer file ") + m_tray.first());
    pageLeftTray();
    return TWRC_XFERDONE;
}

TW_UINT16 FolderFeeder::nativeTransfer(TW_HANDLE *handle)
{
    if (!handle || !transferMayStart(TWSX_NATIVE))
        return TWRC_FAILURE;
    if (handOut(m_pending, m_config.resolution, m_config.topDown, handle) != TWRC_SUCCESS)
        return fail(TWCC_LOWMEMORY);
    journal(QStringLiteral("transfer native ") + m_tray.first());
    pageLeftTray();
    return TWRC_XFERDONE;
}

void FolderFeeder::pageLeftTray()
{
    takeFromTray();
    m_pending = QImage();
    m_state = 7;
}

void FolderFeeder::takeFromTray()
{
    const bool back = atBackPage();
    const QString page = m_tray.takeFirst();
    ++m_jobPages;
    TrayState tray(m_programDir);
    if (!m_duplex) {
        tray.setLastPage(productName(), page);
    } else if (!back) {
        // A front takes its back out of the tray with it.
        m_beforeSheet = tray.lastPage(productName());
        // The next name is the back, so recording it takes both sides, and a back itself records
        // nothing. m_beforeSheet keeps the earlier record so that a jam at the back can restore
        // it.
        tray.setLastPage(productName(), m_tray.isEmpty() ? page : m_tray.first());
    }
}

int FolderFeeder::pendingCount() const
{
    int count = m_tray.size();
    if (m_xferCount > 0)
        count = qMin(count, m_xferCount - m_jobPages);
    return qMax(0, count);
}

TW_UINT16 FolderFeeder::endTransfer(TW_PENDINGXFERS *pending)
{
    if (!pending || m_state < 6)
        return TWRC_FAILURE;
    // A page not transferred is discarded; it leaves the tray all the same.
    if (m_state == 6 && !m_tray.isEmpty()) {
        takeFromTray();
        m_pending = QImage();
    }
    pending->Count = TW_UINT16(pendingCount());
    pending->EOJ = 0;
    if (pending->Count > 0) {
        m_state = 6;
        return TWRC_SUCCESS;
    }
    m_state = 5;
    // Without its own dialog the source asks to be closed once the batch is done.
    if (!m_showUi)
        post(MSG_CLOSEDSREQ);
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::resetTransfers(TW_PENDINGXFERS *pending)
{
    if (!pending || m_state != 6)
        return fail(TWCC_SEQERROR);
    // The pages not transferred stay in the tray for the next job.
    forgetPages();
    return batchReset(pending);
}
