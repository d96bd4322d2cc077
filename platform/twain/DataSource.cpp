/*
 * Implements the part shared by every TWAIN data source. m_state becomes 4 in opened() and 5 in
 * enabled(), and 6 when an event read in state 5 is MSG_XFERREADY; the kinds of source drive the
 * other moves. Failures go through fail(), which stores a condition code for the next status()
 * call. Capability sets are read from a one-value container, journalled, and either taken here as
 * transfer settings or passed to applyCapability(). Pages leave either as a DIB in a global memory
 * block or as a BMP file.
 */
#include "DataSource.h"

#include "DibEncoder.h"
#include "GlobalMemory.h"
#include "SourceEvents.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

// Renders a one-value item for the journal according to its TWAIN type. FIX32 holds the whole part
// in the low 16 bits and the fraction in the high 16, so 0x80000001 prints as 1.5.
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

} // namespace

DataSource::DataSource(const QString &productName, const QString &programDir)
    : m_programDir(programDir), m_productName(productName)
{
}

DataSource::~DataSource() = default;

TW_UINT16 DataSource::stopFeeder(TW_PENDINGXFERS *)
{
    return fail(TWCC_BADPROTOCOL);
}

void DataSource::opened(TW_HANDLE window)
{
    m_state = 4;
    m_window = window;
    // -1 is the standard's "no fixed number"; FolderFeeder::pendingCount() treats it as no limit.
    m_xferCount = -1;
    m_xferMech = TWSX_NATIVE;
    m_fileName.clear();
    journal(QStringLiteral("open ") + m_productName);
}

void DataSource::enabled(const TW_USERINTERFACE *ui)
{
    m_showUi = ui->ShowUI != 0;
    journal(QStringLiteral("enable %1 %2").arg(ui->ShowUI).arg(ui->ModalUI));
    m_state = 5;
    // A fresh token for each enabling lets this session's events be told apart from those posted
    // by an earlier one.
    m_token = SourceEvents::newToken();
}

TW_UINT16 DataSource::processEvent(TW_EVENT *event)
{
    if (!event || m_state < 5)
        return fail(TWCC_SEQERROR);
    event->TWMessage = SourceEvents::read(event->pEvent, m_token);
    // MSG_NULL means the event is not one of this source's, so the application handles it itself.
    if (event->TWMessage == MSG_NULL)
        return TWRC_NOTDSEVENT;
    if (event->TWMessage == MSG_XFERREADY && m_state == 5)
        m_state = 6;
    return TWRC_DSEVENT;
}

TW_UINT16 DataSource::setupFileTransfer(const TW_SETUPFILEXFER *setup)
{
    if (!setup || m_state < 4 || m_state > 6)
        return fail(TWCC_SEQERROR);
    if (setup->Format != TWFF_BMP)
        return fail(TWCC_BADVALUE);
    // Bounding strnlen by the array keeps an unterminated name inside the struct.
    m_fileName = QString::fromUtf8(setup->FileName, int(strnlen(setup->FileName, sizeof setup->FileName)));
    return m_fileName.isEmpty() ? fail(TWCC_BADVALUE) : TWRC_SUCCESS;
}

TW_UINT16 DataSource::status(TW_STATUS *status)
{
    if (!status)
        return TWRC_FAILURE;
    status->ConditionCode = m_condition;
    status->Data = 0;
    // Reading clears the condition, so a second status() call reports success.
    m_condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 DataSource::setCapability(const TW_CAPABILITY *capability)
{
    if (!capability || m_state != 4)
        return fail(TWCC_SEQERROR);
    TW_ONEVALUE value;
    if (!readOneValue(capability, &value))
        return fail(TWCC_BADVALUE);
    TW_UINT16 rc = TWRC_SUCCESS;
    // Every source handles the transfer settings here. Only when setTransferCapability() declines
    // the cap does the source's own applyCapability() decide.
    if (!setTransferCapability(capability->Cap, value, &rc))
        rc = applyCapability(capability->Cap, value);
    return rc;
}

bool DataSource::readOneValue(const TW_CAPABILITY *capability, TW_ONEVALUE *value)
{
    if (capability->ConType != TWON_ONEVALUE)
        return false;
    const void *data = GlobalLock(capability->hContainer);
    // The block must hold a whole TW_ONEVALUE before it is copied; a smaller container is refused
    // as a bad value.
    if (!data || GlobalSize(capability->hContainer) < sizeof(TW_ONEVALUE)) {
        GlobalUnlock(capability->hContainer);
        return false;
    }
    std::memcpy(value, data, sizeof *value);
    GlobalUnlock(capability->hContainer);
    journal(QStringLiteral("set 0x%1 %2 %3")
                .arg(capability->Cap, 4, 16, QLatin1Char('0'))
                .arg(value->ItemType)
                .arg(describeValue(value->ItemType, value->Item)));
    return true;
}

bool DataSource::setTransferCapability(TW_UINT16 cap, const TW_ONEVALUE &value, TW_UINT16 *rc)
{
    if (cap == CAP_XFERCOUNT) {
        // The item's low 16 bits are read as signed, so 0xFFFF gives -1 (no limit). 0 and anything
        // below -1 are refused.
        const TW_INT16 count = TW_INT16(value.Item & 0xffff);
        if (count == 0 || count < -1) {
            *rc = fail(TWCC_BADVALUE);
        } else {
            m_xferCount = count;
            *rc = TWRC_SUCCESS;
        }
        return true;
    }
    if (cap == ICAP_XFERMECH) {
        const TW_UINT16 mechanism = TW_UINT16(value.Item & 0xffff);
        if (mechanism != TWSX_NATIVE && mechanism != TWSX_FILE) {
            *rc = fail(TWCC_BADVALUE);
        } else {
            m_xferMech = mechanism;
            *rc = TWRC_SUCCESS;
        }
        return true;
    }
    return false;
}

TW_UINT16 DataSource::fail(TW_UINT16 condition)
{
    m_condition = condition;
    return TWRC_FAILURE;
}

TW_UINT16 DataSource::batchReset(TW_PENDINGXFERS *pending)
{
    pending->Count = 0;
    pending->EOJ = 0;
    m_state = 5;
    m_token = SourceEvents::newToken();
    journal(QStringLiteral("reset"));
    return TWRC_SUCCESS;
}

void DataSource::post(TW_UINT16 twMessage) const
{
    SourceEvents::post(m_window, twMessage, m_token);
}

void DataSource::journal(const QString &line) const
{
    // The file is reopened in append mode for each line, so lines from every source and session
    // accumulate. A line is dropped when the file cannot be opened.
    QFile file(QDir(m_programDir).filePath(journalName()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

TW_UINT16 DataSource::handOut(const QImage &page, int dpi, bool topDown, TW_HANDLE *handle)
{
    const QImage image = DibEncoder::normalised(page);
    // writeDib() fills every byte of the block, so the block needs no zeroing.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size_t(DibEncoder::dibSize(image)));
    void *data = GlobalLock(memory);
    if (!data) {
        GlobalFree(memory);
        return TWRC_FAILURE;
    }
    DibEncoder::writeDib(image, dpi, topDown, static_cast<char *>(data));
    GlobalUnlock(memory);
    *handle = memory;
    return TWRC_SUCCESS;
}

bool DataSource::writeTransferFile(const QByteArray &bytes) const
{
    QFile file(m_fileName);
    return !m_fileName.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

void DataSource::describeImage(const QImage &page, int dpi, TW_IMAGEINFO *info)
{
    std::memset(info, 0, sizeof *info);
    info->XResolution.Whole = TW_INT16(dpi);
    info->YResolution.Whole = TW_INT16(dpi);
    info->ImageWidth = page.width();
    info->ImageLength = page.height();
    // Uses the same depth mapping as DibEncoder, so the info matches the DIB that follows. An
    // 8-bit page counts as grey only when all its colours are grey. A 300 dpi page reports a Whole
    // of 300, with the fraction left zero by the memset.
    const int depth = page.depth() == 1 ? 1 : page.depth() == 8 ? 8 : 24;
    info->SamplesPerPixel = depth == 24 ? 3 : 1;
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = depth == 24 ? 8 : TW_INT16(depth);
    info->BitsPerPixel = TW_INT16(depth);
    info->PixelType = depth == 1 ? TWPT_BW : depth == 24 ? TWPT_RGB : page.allGray() ? TWPT_GRAY : TWPT_PALETTE;
    info->Compression = TWCP_NONE;
}
