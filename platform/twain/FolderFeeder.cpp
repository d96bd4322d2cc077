#include "FolderFeeder.h"

#include "DibEncoder.h"
#include "GlobalMemory.h"
#include "SourceEvents.h"
#include "TrayState.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace {

QString describeValue(TW_UINT16 itemType, TW_UINT32 item)
{
    switch (itemType) {
    case TWTY_INT8:
        return QString::number(qint8(item & 0xff));
    case TWTY_INT16:
        return QString::number(qint16(item & 0xffff));
    case TWTY_INT32:
        return QString::number(qint32(item));
    case TWTY_UINT8:
        return QString::number(item & 0xff);
    case TWTY_UINT16:
    case TWTY_BOOL:
        return QString::number(item & 0xffff);
    case TWTY_FIX32:
        return QString::number(qint16(item & 0xffff) + (item >> 16) / 65536.0);
    default:
        return QString::number(item);
    }
}

quint64 newToken()
{
    quint64 token = 0;
    while (token == 0)
        token = QRandomGenerator::system()->generate64();
    return token;
}

} // namespace

FolderFeeder::FolderFeeder(const SourceConfig &config, const QString &programDir)
    : m_config(config), m_programDir(programDir)
{
}

TW_UINT16 FolderFeeder::open(TW_HANDLE window)
{
    if (m_state != 3 || m_config.refuseOpen)
        return TWRC_FAILURE;
    m_state = 4;
    m_window = window;
    m_xferCount = -1;
    m_xferMech = TWSX_NATIVE;
    m_fileName.clear();
    journal(QStringLiteral("open ") + m_config.productName);
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::close()
{
    if (m_state != 4)
        return TWRC_FAILURE;
    m_state = 3;
    journal(QStringLiteral("close"));
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::setCapability(const TW_CAPABILITY *capability)
{
    if (!capability || m_state != 4 || capability->ConType != TWON_ONEVALUE)
        return TWRC_FAILURE;
    const void *data = GlobalLock(capability->hContainer);
    if (!data || GlobalSize(capability->hContainer) < sizeof(TW_ONEVALUE)) {
        GlobalUnlock(capability->hContainer);
        return TWRC_FAILURE;
    }
    TW_ONEVALUE value;
    std::memcpy(&value, data, sizeof value);
    GlobalUnlock(capability->hContainer);

    journal(QStringLiteral("set 0x%1 %2 %3")
                .arg(capability->Cap, 4, 16, QLatin1Char('0'))
                .arg(value.ItemType)
                .arg(describeValue(value.ItemType, value.Item)));

    if (capability->Cap == CAP_XFERCOUNT) {
        const TW_INT16 count = TW_INT16(value.Item & 0xffff);
        if (count == 0 || count < -1)
            return TWRC_FAILURE;
        m_xferCount = count;
    } else if (capability->Cap == ICAP_XFERMECH) {
        const TW_UINT16 mechanism = TW_UINT16(value.Item & 0xffff);
        if (mechanism != TWSX_NATIVE && mechanism != TWSX_FILE)
            return TWRC_FAILURE;
        m_xferMech = mechanism;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::enable(const TW_USERINTERFACE *ui)
{
    if (!ui || m_state != 4)
        return TWRC_FAILURE;
    m_showUi = ui->ShowUI != 0;
    journal(QStringLiteral("enable %1 %2").arg(ui->ShowUI).arg(ui->ModalUI));
    m_state = 5;
    m_token = newToken();
    m_tray = pagesInTray();
    m_jobPages = 0;
    m_pending = QImage();
    const bool ready = !m_config.closeRequest && !m_tray.isEmpty();
    SourceEvents::post(m_window, ready ? MSG_XFERREADY : MSG_CLOSEDSREQ, m_token);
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

TW_UINT16 FolderFeeder::processEvent(TW_EVENT *event)
{
    if (!event || m_state < 5)
        return TWRC_FAILURE;
    event->TWMessage = SourceEvents::read(event->pEvent, m_token);
    if (event->TWMessage == MSG_NULL)
        return TWRC_NOTDSEVENT;
    if (event->TWMessage == MSG_XFERREADY && m_state == 5)
        m_state = 6;
    return TWRC_DSEVENT;
}

QStringList FolderFeeder::pagesInTray() const
{
    static const QStringList patterns = {
        QStringLiteral("*.png"), QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
        QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.pbm"), QStringLiteral("*.pgm"),
        QStringLiteral("*.ppm")};
    QStringList names = QDir(m_config.folder).entryList(patterns, QDir::Files);
    std::sort(names.begin(), names.end());
    const QString last = TrayState(m_programDir).lastPage(m_config.productName);
    names.erase(names.begin(), std::upper_bound(names.begin(), names.end(), last));
    return names;
}

bool FolderFeeder::loadPending()
{
    if (m_pending.isNull() && !m_tray.isEmpty())
        m_pending = DibEncoder::normalised(QImage(QDir(m_config.folder).filePath(m_tray.first())));
    return !m_pending.isNull();
}

bool FolderFeeder::transferMayStart(TW_UINT16 mechanism)
{
    if (m_state != 6 || m_xferMech != mechanism)
        return false;
    if (m_config.failAtPage == m_jobPages + 1)
        return false;
    return loadPending();
}

TW_UINT16 FolderFeeder::imageInfo(TW_IMAGEINFO *info)
{
    if (!info || m_state != 6 || !loadPending())
        return TWRC_FAILURE;
    std::memset(info, 0, sizeof *info);
    info->XResolution.Whole = TW_INT16(m_config.resolution);
    info->YResolution.Whole = TW_INT16(m_config.resolution);
    info->ImageWidth = m_pending.width();
    info->ImageLength = m_pending.height();
    const int depth = m_pending.depth() == 1 ? 1 : m_pending.depth() == 8 ? 8 : 24;
    info->SamplesPerPixel = depth == 24 ? 3 : 1;
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = depth == 24 ? 8 : TW_INT16(depth);
    info->BitsPerPixel = TW_INT16(depth);
    info->PixelType = depth == 1 ? TWPT_BW : depth == 24 ? TWPT_RGB : m_pending.allGray() ? TWPT_GRAY : TWPT_PALETTE;
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::setupFileTransfer(const TW_SETUPFILEXFER *setup)
{
    if (!setup || m_state < 4 || m_state > 6 || setup->Format != TWFF_BMP)
        return TWRC_FAILURE;
    m_fileName = QString::fromUtf8(setup->FileName, int(strnlen(setup->FileName, sizeof setup->FileName)));
    return m_fileName.isEmpty() ? TWRC_FAILURE : TWRC_SUCCESS;
}

TW_UINT16 FolderFeeder::fileTransfer()
{
    if (m_fileName.isEmpty() || !transferMayStart(TWSX_FILE))
        return TWRC_FAILURE;
    QFile file(m_fileName);
    const QByteArray bmp = DibEncoder::bmpFile(m_pending, m_config.resolution, m_config.topDown);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bmp) != bmp.size())
        return TWRC_FAILURE;
    journal(QStringLiteral("transfer file ") + m_tray.first());
    pageLeftTray();
    return TWRC_XFERDONE;
}

TW_UINT16 FolderFeeder::nativeTransfer(TW_HANDLE *handle)
{
    if (!handle || !transferMayStart(TWSX_NATIVE))
        return TWRC_FAILURE;
    const QByteArray dib = DibEncoder::packedDib(m_pending, m_config.resolution, m_config.topDown);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size_t(dib.size()));
    void *data = GlobalLock(memory);
    if (!data) {
        GlobalFree(memory);
        return TWRC_FAILURE;
    }
    std::memcpy(data, dib.constData(), size_t(dib.size()));
    GlobalUnlock(memory);
    *handle = memory;
    journal(QStringLiteral("transfer native ") + m_tray.first());
    pageLeftTray();
    return TWRC_XFERDONE;
}

void FolderFeeder::pageLeftTray()
{
    TrayState(m_programDir).setLastPage(m_config.productName, m_tray.takeFirst());
    m_pending = QImage();
    ++m_jobPages;
    m_state = 7;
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
        TrayState(m_programDir).setLastPage(m_config.productName, m_tray.takeFirst());
        m_pending = QImage();
        ++m_jobPages;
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
        SourceEvents::post(m_window, MSG_CLOSEDSREQ, m_token);
    return TWRC_SUCCESS;
}

void FolderFeeder::journal(const QString &line) const
{
    QFile file(QDir(m_programDir).filePath(journalName()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}
