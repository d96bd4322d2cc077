/*
 * Runs a TWAIN data source over a SANE device. open takes the source from state 3 to 4: it opens
 * the device within a bounded time, wraps it in SaneOptions and prefers a simplex feeder.
 * Capability calls turn TWAIN values into SANE option settings. enable starts a SaneScan, whose
 * callback posts MSG_XFERREADY or MSG_CLOSEDSREQ from the reading thread. The transfers then take
 * pages from the scan's queue, and endTransfer waits for the next page. Any step that may have
 * timed out on the device is followed by a usable() check, and every step that ends a job goes
 * through endScan before the options or the device are released.
 */
#include "SaneSource.h"

#include "DibEncoder.h"
#include "SaneDevice.h"
#include "SaneOptions.h"
#include "SourceEvents.h"

#include <QDir>
#include <QFile>

#include <sane/saneopts.h>

namespace {

// Maps a SANE status to the condition code the application receives. Any status not listed here,
// SANE_STATUS_GOOD included, becomes TWCC_BUMMER.
TW_UINT16 conditionOf(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_JAMMED:
        return TWCC_PAPERJAM;
    case SANE_STATUS_COVER_OPEN:
        return TWCC_INTERLOCK;
    case SANE_STATUS_IO_ERROR:
        return TWCC_CHECKDEVICEONLINE;
    case SANE_STATUS_DEVICE_BUSY:
        return TWCC_MAXCONNECTIONS;
    case SANE_STATUS_ACCESS_DENIED:
        return TWCC_DENIED;
    case SANE_STATUS_NO_MEM:
        return TWCC_LOWMEMORY;
    case SANE_STATUS_NO_DOCS:
        return TWCC_NOMEDIA;
    default:
        return TWCC_BUMMER;
    }
}

// Reads the 32-bit Item as the type ItemType names. For FIX32 the low 16 bits are the signed whole
// part and the high 16 the fraction, so Item 0x8000012C gives 300 + 32768/65536 = 300.5. The
// signed types sign-extend their bits, and any type not listed is taken as an unsigned whole.
double numberOf(const TW_ONEVALUE &value)
{
    switch (value.ItemType) {
    case TWTY_FIX32:
        return qint16(value.Item & 0xffff) + (value.Item >> 16) / 65536.0;
    case TWTY_INT8:
        return qint8(value.Item & 0xff);
    case TWTY_INT16:
        return qint16(value.Item & 0xffff);
    case TWTY_INT32:
        return qint32(value.Item);
    case TWTY_UINT8:
        return value.Item & 0xff;
    case TWTY_UINT16:
    case TWTY_BOOL:
        return value.Item & 0xffff;
    default:
        return value.Item;
    }
}

// Decided by the source's name alone, so "ADF Duplex" counts as duplex.
bool isDuplexSource(const QString &source)
{
    return source.contains(QLatin1String("duplex"), Qt::CaseInsensitive);
}

bool isFeeder(const QString &source)
{
    // Every duplex source counts as a feeder too, so callers that want a simplex feeder also test
    // !isDuplexSource.
    return source.contains(QLatin1String("adf"), Qt::CaseInsensitive)
           || source.contains(QLatin1String("feeder"), Qt::CaseInsensitive) || isDuplexSource(source);
}

// Paper sizes in millimetres.
struct PaperSize
{
    TW_UINT16 size;
    double width;
    double height;
};
// For any TWSS value other than NONE and these three, setPaperSize finds no entry, keeps width and
// height at 0 and fails with TWCC_BADVALUE.
constexpr PaperSize kPaperSizes[] = {{TWSS_A4, 210, 297}, {TWSS_A3, 297, 420}, {TWSS_B4, 250, 353}};

// A device's area may fall short of a paper size by a rounding.
constexpr double kSizeTolerance = 1.0;

// The options of the job's log line, in this order.
const char *const kLoggedOptions[] = {SANE_NAME_SCAN_SOURCE,       SANE_NAME_SCAN_MODE,         SANE_NAME_BIT_DEPTH,
                                      SANE_NAME_SCAN_RESOLUTION,   SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION,
                                      SANE_NAME_PAGE_WIDTH,        SANE_NAME_PAGE_HEIGHT,       SANE_NAME_SCAN_TL_X,
                                      SANE_NAME_SCAN_TL_Y,         SANE_NAME_SCAN_BR_X,         SANE_NAME_SCAN_BR_Y};

} // namespace

// Only stores the names; the device is not touched until open.
SaneSource::SaneSource(const QString &productName, const QByteArray &deviceName, const QString &programDir)
    : DataSource(productName, programDir), m_deviceName(deviceName)
{
}

SaneSource::~SaneSource()
{
    // The application's window may be gone: nothing is served meanwhile.
    closeDevice(nullptr);
}

// Does nothing when no job runs.
void SaneSource::endScan()
{
    if (!m_scan)
        return;
    // A reader left inside the device keeps it: the device is lost to this
    // opening.
    if (!m_scan->stop())
        m_device->handOver();
    // The scan is destroyed only after stop() has returned.
    m_scan.reset();
}

// The job is ended first, so no reader still uses the device while the options built on it are
// dropped and the device is closed.
void SaneSource::closeDevice(TW_HANDLE window)
{
    endScan();
    m_options.reset();
    if (m_device)
        m_device->close(window);
    m_device.reset();
}

// False when no device is held, or when the held device reports itself lost, as after a call it
// left unanswered.
bool SaneSource::usable() const
{
    return m_device && !m_device->lost();
}

// While a device object is still held, the device timed out. With none held it was never opened or
// has been closed, which is reported as offline.
TW_UINT16 SaneSource::deviceLost()
{
    return fail(m_device ? TWCC_DEVICETIMEOUT : TWCC_CHECKDEVICEONLINE);
}

// Only from state 3. The time for opening is the rest of the deadline, capped at m_openingTimeout
// and floored at 0: with 2 s left and a 90 s timeout it is 2000 ms, and with the deadline passed
// it is 0.
TW_UINT16 SaneSource::open(TW_HANDLE window, std::chrono::steady_clock::time_point deadline)
{
    if (m_state != 3)
        return fail(TWCC_SEQERROR);
    SaneDevice::Opened answer = SaneDevice::Opened::NoAnswer;
    SANE_Status status = SANE_STATUS_GOOD;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    m_device = SaneDevice::open(m_deviceName, window, qBound(std::chrono::milliseconds(0), left, m_openingTimeout),
                                &answer, &status);
    // No answer within that time: the open fails with TWCC_DEVICETIMEOUT and the reason is logged.
    if (answer == SaneDevice::Opened::NoAnswer)
        return openUnanswered();
    if (answer == SaneDevice::Opened::Refused) {
        journal(QStringLiteral("open failed %1: %2").arg(productName(), QString::fromUtf8(sane_strstatus(status))));
        // An invalid-argument refusal is reported as no such data source; every other status goes
        // through conditionOf.
        return fail(status == SANE_STATUS_INVAL ? TWCC_NODS : conditionOf(status));
    }
    // Each opening starts again from the manager's timeout and an empty refusal list, so a
    // CAP_DEVICETIMEOUT or a refusal from an earlier opening does not carry over.
    m_device->setTimeout(m_openingTimeout);
    m_options = std::make_unique<SaneOptions>(m_device);
    m_refused.clear();
    m_timeout = m_openingTimeout;
    // Answer sheets go through the feeder: it is the default where there is one.
    m_feeder = false;
    m_duplex = false;
    // The first simplex feeder in the device's order is chosen. A device with only a flatbed or
    // only duplex sources keeps its own default. If the device refuses, m_feeder stays false.
    for (const QString &source : m_options->choices(SANE_NAME_SCAN_SOURCE)) {
        if (isFeeder(source) && !isDuplexSource(source)) {
            chooseSource(true, false);
            break;
        }
    }
    // The option queries above may be what timed out. In that case the device is closed again and
    // the open fails as unanswered.
    if (!usable()) {
        closeDevice(window);
        return openUnanswered();
    }
    // The base is told of the opening only once the device has answered.
    DataSource::opened(window);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::openUnanswered()
{
    journal(QStringLiteral("open failed %1: no answer within %2 ms").arg(productName()).arg(m_openingTimeout.count()));
    return fail(TWCC_DEVICETIMEOUT);
}

// Only from state 4. The device is closed with the application's window before the state drops
// back to 3.
TW_UINT16 SaneSource::close()
{
    if (m_state != 4)
        return fail(TWCC_SEQERROR);
    closeDevice(m_window);
    m_state = 3;
    journal(QStringLiteral("close"));
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::applyCapability(TW_UINT16 cap, const TW_ONEVALUE &value)
{
    // Handled before the usable() check, so the timeout can be set even when no device answers. A
    // value set while the source is closed is replaced by m_openingTimeout at the next open.
    if (cap == CAP_DEVICETIMEOUT) {
        // A copy: the record is packed, and the duration takes a reference.
        const TW_UINT32 ms = value.Item;
        // Zero is refused.
        if (ms == 0)
            return fail(TWCC_BADVALUE);
        m_timeout = std::chrono::milliseconds(ms);
        if (m_device)
            m_device->setTimeout(m_timeout);
        return TWRC_SUCCESS;
    }
    if (!usable())
        return deviceLost();
    // apply may make device calls that time out, which is why usable() is checked again
    // afterwards.
    const TW_UINT16 rc = apply(cap, value);
    // A setting the device did not answer is no refusal of its own.
    if (!usable())
        return deviceLost();
    // Each capability appears at most once, with its latest result: a capability refused and then
    // accepted leaves the list. TWRC_CHECKSTATUS counts as accepted.
    m_refused.removeAll(cap);
    if (rc == TWRC_FAILURE)
        m_refused.append(cap);
    return rc;
}

// The item is converted once by numberOf. Each case returns that capability's TWAIN result, and
// fail() records the condition code.
TW_UINT16 SaneSource::apply(TW_UINT16 cap, const TW_ONEVALUE &value)
{
    const double number = numberOf(value);
    switch (cap) {
    // Turning the feeder off also turns duplex off; turning it on keeps duplex as it was.
    case CAP_FEEDERENABLED:
        return chooseSource(number != 0, m_duplex && number != 0);
    // Duplex on implies the feeder. Duplex off keeps the feeder setting: after duplex 1 then
    // duplex 0, chooseSource(true, false) selects the simplex feeder.
    case CAP_DUPLEXENABLED:
        return chooseSource(m_feeder || number != 0, number != 0);
    case ICAP_PIXELTYPE:
        return setMode(TW_UINT16(number));
    case ICAP_BITDEPTH:
        if (!m_options->has(SANE_NAME_BIT_DEPTH))
            return fail(TWCC_CAPUNSUPPORTED);
        {
            bool inexact = false;
            const SANE_Status status = m_options->setNumber(SANE_NAME_BIT_DEPTH, number, &inexact);
            return result(status, inexact);
        }
    case ICAP_XRESOLUTION:
        return setResolution(SANE_NAME_SCAN_X_RESOLUTION, number);
    case ICAP_YRESOLUTION:
        return setResolution(SANE_NAME_SCAN_Y_RESOLUTION, number);
    case ICAP_SUPPORTEDSIZES:
        return setPaperSize(TW_UINT16(number));
    // Any value is accepted.
    case CAP_AUTOSCAN:
        // Pages are read ahead of the transfers either way.
        return TWRC_SUCCESS;
    // Only the off setting is accepted.
    case ICAP_AUTOMATICDESKEW:
        return number == 0 ? TWRC_SUCCESS : fail(TWCC_CAPUNSUPPORTED);
    case ICAP_AUTODISCARDBLANKPAGES:
        // Only the disabled setting is accepted; the item is read as signed before the comparison.
        return TW_INT32(value.Item) == TWBP_DISABLE ? TWRC_SUCCESS : fail(TWCC_CAPUNSUPPORTED);
    default:
        return fail(TWCC_CAPUNSUPPORTED);
    }
}

// Turns the status of an option setting into a TWAIN return: an option the device lacks gives
// CAPUNSUPPORTED, any other failure BADVALUE, and a value the device rounded TWRC_CHECKSTATUS.
TW_UINT16 SaneSource::result(SANE_Status status, bool inexact)
{
    if (status == SANE_STATUS_UNSUPPORTED)
        return fail(TWCC_CAPUNSUPPORTED);
    if (status != SANE_STATUS_GOOD)
        return fail(TWCC_BADVALUE);
    return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// Only the first source of the wanted kind, in the device's order, is tried; if it is refused, no
// later match is tried. With no match, or no source option at all, the flags stay as they were.
TW_UINT16 SaneSource::chooseSource(bool feeder, bool duplex)
{
    const QStringList sources = m_options->choices(SANE_NAME_SCAN_SOURCE);
    if (sources.isEmpty())
        return fail(TWCC_CAPUNSUPPORTED);
    for (const QString &source : sources) {
        // Three kinds: duplex sources; feeders that are not duplex; sources that are neither.
        const bool fits = duplex ? isDuplexSource(source)
                                 : feeder ? isFeeder(source) && !isDuplexSource(source) : !isFeeder(source);
        if (!fits)
            continue;
        bool inexact = false;
        const TW_UINT16 rc = result(m_options->setText(SANE_NAME_SCAN_SOURCE, source, &inexact), inexact);
        // CHECKSTATUS still means the device took the source, so the flags follow it.
        if (rc != TWRC_FAILURE) {
            m_feeder = feeder;
            m_duplex = duplex;
        }
        return rc;
    }
    return fail(TWCC_BADVALUE);
}

// Each pixel type maps to SANE's standard mode name, with a British spelling for gray and color.
// The device's modes are compared without regard to case, and the device's own spelling is sent
// back. Any other pixel type leaves the list empty and ends in TWCC_BADVALUE.
TW_UINT16 SaneSource::setMode(TW_UINT16 pixelType)
{
    QStringList names;
    if (pixelType == TWPT_BW)
        names << QStringLiteral(SANE_VALUE_SCAN_MODE_LINEART);
    else if (pixelType == TWPT_GRAY)
        names << QStringLiteral(SANE_VALUE_SCAN_MODE_GRAY) << QStringLiteral("Grey");
    else if (pixelType == TWPT_RGB)
        names << QStringLiteral(SANE_VALUE_SCAN_MODE_COLOR) << QStringLiteral("Colour");
    const QStringList modes = m_options->choices(SANE_NAME_SCAN_MODE);
    if (modes.isEmpty())
        return fail(TWCC_CAPUNSUPPORTED);
    for (const QString &mode : modes) {
        for (const QString &name : qAsConst(names)) {
            if (mode.compare(name, Qt::CaseInsensitive) == 0) {
                bool inexact = false;
                return result(m_options->setText(SANE_NAME_SCAN_MODE, mode, &inexact), inexact);
            }
        }
    }
    return fail(TWCC_BADVALUE);
}

// On a device with only the joint option, setting either axis changes both.
TW_UINT16 SaneSource::setResolution(const char *axis, double dpi)
{
    // Devices with one resolution for both directions call it "resolution".
    const char *name = m_options->has(axis) ? axis : SANE_NAME_SCAN_RESOLUTION;
    if (!m_options->has(name))
        return fail(TWCC_CAPUNSUPPORTED);
    if (dpi <= 0)
        return fail(TWCC_BADVALUE);
    bool inexact = false;
    const SANE_Status status = m_options->setNumber(name, dpi, &inexact);
    // A device may take a value and store another without flagging it. A read-back more than 0.01
    // dpi off, such as asking 250 and getting 300, is reported as TWRC_CHECKSTATUS.
    return result(status, inexact || (status == SANE_STATUS_GOOD && qAbs(m_options->number(name) - dpi) > 0.01));
}

// Needs all four corner options, each in millimetres.
TW_UINT16 SaneSource::setPaperSize(TW_UINT16 size)
{
    const char *const corners[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
    for (const char *name : corners) {
        if (!m_options->has(name) || m_options->unit(name) != SANE_UNIT_MM)
            return fail(TWCC_CAPUNSUPPORTED);
    }
    double width = 0;
    double height = 0;
    double min = 0;
    if (size == TWSS_NONE) {
        // No size: the whole area the device can scan.
        m_options->bounds(SANE_NAME_SCAN_BR_X, &min, &width);
        m_options->bounds(SANE_NAME_SCAN_BR_Y, &min, &height);
    } else {
        for (const PaperSize &paper : kPaperSizes) {
            if (paper.size == size) {
                width = paper.width;
                height = paper.height;
            }
        }
    }
    if (width <= 0 || height <= 0)
        return fail(TWCC_BADVALUE);

    // Checked before anything is set, so a refused size leaves the area as it
    // was. Sheet-fed devices take the paper's size first, and their area
    // follows it.
    const char *const paper[] = {SANE_NAME_PAGE_WIDTH, SANE_NAME_PAGE_HEIGHT};
    const char *const far[] = {SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
    const double wanted[] = {width, height};
    // The tolerance lets a device short of the paper by a rounding pass: A4's 210 mm passes a
    // limit of 209.5 (210 ≤ 210.5), while A3's 297 mm fails a limit of 216.
    for (int i = 0; i < 2; ++i) {
        double low = 0;
        double high = 0;
        const char *limit = m_options->has(paper[i]) ? paper[i] : far[i];
        if (m_options->bounds(limit, &low, &high) && wanted[i] > high + kSizeTolerance)
            return fail(TWCC_BADVALUE);
    }
    bool inexact = false;
    // The page-size options are set first, and their failures are not reported; the corner
    // settings that follow decide the result.
    for (int i = 0; i < 2; ++i) {
        bool near = false;
        if (m_options->has(paper[i]) && m_options->setNumber(paper[i], wanted[i], &near) == SANE_STATUS_GOOD)
            inexact = inexact || near;
    }
    // The area runs from the origin to the paper's width and height, each clamped to the option's
    // bounds: A4 on a device whose bottom-right x reaches only 209.5 is set to 209.5.
    const double target[] = {0, 0, width, height};
    for (int i = 0; i < 4; ++i) {
        double value = target[i];
        double low = 0;
        double high = 0;
        if (m_options->bounds(corners[i], &low, &high))
            value = qBound(low, value, high);
        bool near = false;
        const SANE_Status status = m_options->setNumber(corners[i], value, &near);
        // A refused corner ends the call with that status; the corners already set stay set.
        if (status != SANE_STATUS_GOOD)
            return result(status, false);
        inexact = inexact || near;
    }
    return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// Writes one log line with the current values of the logged options the device has, the page count
// asked for and the refused capabilities as four hex digits, such as "took source=ADF; mode=Color;
// resolution=300; pages=-1; refused=0x0101".
void SaneSource::journalTook()
{
    QStringList took;
    for (const char *name : kLoggedOptions) {
        if (m_options->has(name))
            took << QStringLiteral("%1=%2").arg(QLatin1String(name), m_options->text(name));
    }
    took << QStringLiteral("pages=%1").arg(m_xferCount);
    QStringList refused;
    for (TW_UINT16 cap : qAsConst(m_refused))
        refused << QStringLiteral("0x%1").arg(cap, 4, 16, QLatin1Char('0'));
    if (!refused.isEmpty())
        took << QStringLiteral("refused=") + refused.join(QLatin1Char(','));
    journal(QStringLiteral("took ") + took.join(QStringLiteral("; ")));
}

// Only from state 4, with a UI record.
TW_UINT16 SaneSource::enable(const TW_USERINTERFACE *ui)
{
    if (!ui || m_state != 4)
        return fail(TWCC_SEQERROR);
    if (!usable())
        return deviceLost();
    enabled(ui);
    journalTook();
    const char *axis = m_options->has(SANE_NAME_SCAN_X_RESOLUTION) ? SANE_NAME_SCAN_X_RESOLUTION
                                                                    : SANE_NAME_SCAN_RESOLUTION;
    // This resolution is rounded and reported with every image of the job.
    m_dpi = qRound(m_options->number(axis));
    // Reading the resolution may be the call that timed out. The state and token that enabled()
    // set are put back, so the source stays in state 4.
    if (!usable()) {
        m_state = 4;
        m_token = 0;
        return deviceLost();
    }
    m_jobPages = 0;

    // The reading thread announces the job's start and its end; what it
    // captures are copies, never this source.
    const TW_HANDLE window = m_window;
    // The posted messages carry this job's token. Once disable clears m_token, SourceEvents::read
    // ignores a late message of this job.
    const quint64 token = m_token;
    const QString journalPath = QDir(m_programDir).filePath(journalName());
    // Opens, appends and closes the file for each line, from the reading thread or the watchdog.
    // It captures only the path, never the source, which may be gone by then.
    auto note = [journalPath](const QString &line) {
        QFile file(journalPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    };
    // m_xferCount is the page limit; -1 reads until the feeder is empty.
    m_scan = std::make_unique<SaneScan>(
        m_device, m_xferCount, m_timeout,
        [window, token, note, timeout = m_timeout](SaneScan::End end, SANE_Status status, int pages) {
            switch (end) {
            case SaneScan::End::Running:
                // The first page is ready: the application's first transfer can begin.
                SourceEvents::post(window, MSG_XFERREADY, token);
                break;
            // The end is only logged; a wait in endTransfer ends through the scan itself.
            case SaneScan::End::Done:
                note(QStringLiteral("end %1 pages").arg(pages));
                break;
            // The feeder was empty from the start, so no transfer is announced and the source asks
            // to be closed.
            case SaneScan::End::NoPaper:
                note(QStringLiteral("end no paper %1").arg(TWCC_NOMEDIA));
                SourceEvents::post(window, MSG_CLOSEDSREQ, token);
                break;
            case SaneScan::End::Fault:
            case SaneScan::End::Silent:
                if (end == SaneScan::End::Silent)
                    note(QStringLiteral("fault %1 no answer within %2 ms")
                             .arg(TWCC_DEVICETIMEOUT)
                             .arg(timeout.count()));
                else
                    note(QStringLiteral("fault %1 %2")
                             .arg(conditionOf(status))
                             .arg(QString::fromUtf8(sane_strstatus(status))));
                // The failed page is the next transfer: it fails with the condition.
                if (pages == 0)
                    SourceEvents::post(window, MSG_XFERREADY, token);
                break;
            // Only logged.
            case SaneScan::End::Cancelled:
                note(QStringLiteral("cancel"));
                break;
            }
        });
    return TWRC_SUCCESS;
}

// Only from state 5. The job is stopped, and the token is cleared so that messages of this job
// still in flight are ignored.
TW_UINT16 SaneSource::disable(const TW_USERINTERFACE *ui)
{
    if (!ui || m_state != 5)
        return fail(TWCC_SEQERROR);
    endScan();
    journal(QStringLiteral("disable"));
    m_state = 4;
    m_token = 0;
    return TWRC_SUCCESS;
}

// Called when the head of the queue is a fault instead of a page. A job still running, done or
// cancelled leaves no fault to report, so it gets TWCC_SEQERROR.
TW_UINT16 SaneSource::transferFault()
{
    switch (m_scan->end()) {
    case SaneScan::End::NoPaper:
        return fail(TWCC_NOMEDIA);
    case SaneScan::End::Fault:
        return fail(conditionOf(m_scan->status()));
    case SaneScan::End::Silent:
        return fail(TWCC_DEVICETIMEOUT);
    default:
        return fail(TWCC_SEQERROR);
    }
}

// Only in state 6. A null page means the head of the queue is the fault, reported through
// transferFault.
TW_UINT16 SaneSource::imageInfo(TW_IMAGEINFO *info)
{
    if (!info || m_state != 6)
        return fail(TWCC_SEQERROR);
    const QImage page = m_scan->firstPage();
    if (page.isNull())
        return transferFault();
    describeImage(page, m_dpi, info);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::fileTransfer()
{
    return transfer(TWSX_FILE, nullptr);
}

TW_UINT16 SaneSource::nativeTransfer(TW_HANDLE *handle)
{
    return handle ? transfer(TWSX_NATIVE, handle) : fail(TWCC_BADVALUE);
}

// The mechanism must be the negotiated one, and a file transfer needs a file name. The page leaves
// the queue only after it was written or handed out, so a failed transfer keeps it at the head.
TW_UINT16 SaneSource::transfer(TW_UINT16 mechanism, TW_HANDLE *handle)
{
    if (m_state != 6 || m_xferMech != mechanism || (mechanism == TWSX_FILE && m_fileName.isEmpty()))
        return fail(TWCC_SEQERROR);
    const QImage page = m_scan->firstPage();
    if (page.isNull())
        return transferFault();
    if (mechanism == TWSX_FILE) {
        if (!writeTransferFile(DibEncoder::bmpFile(page, m_dpi, false)))
            return fail(TWCC_FILEWRITEERROR);
    } else if (handOut(page, m_dpi, false, handle) != TWRC_SUCCESS) {
        return fail(TWCC_LOWMEMORY);
    }
    m_scan->dropFirst();
    journal(QStringLiteral("transfer %1 page %2")
                .arg(mechanism == TWSX_FILE ? QStringLiteral("file") : QStringLiteral("native"))
                .arg(++m_jobPages));
    // The transfer is done; endTransfer moves on from state 7.
    m_state = 7;
    return TWRC_XFERDONE;
}

// m_waiting refuses a nested call, since waitForPageOrEnd serves the calling thread's events and
// the application may call again during the wait.
TW_UINT16 SaneSource::endTransfer(TW_PENDINGXFERS *pending)
{
    if (!pending || m_state < 6 || m_waiting)
        return fail(TWCC_SEQERROR);
    // A page (or fault) not transferred is discarded.
    if (m_state == 6)
        m_scan->dropFirst();
    m_waiting = true;
    m_scan->waitForPageOrEnd();
    m_waiting = false;
    // pending() gives -1 while the device may deliver more; as TW_UINT16 that is 65535, TWAIN's
    // unknown count.
    const int count = m_scan->pending();
    pending->Count = TW_UINT16(count);
    pending->EOJ = 0;
    // Any count, the unknown one included, leads to state 6 for the next transfer; zero returns
    // the source to state 5.
    if (count != 0) {
        m_state = 6;
        return TWRC_SUCCESS;
    }
    m_state = 5;
    // No dialog of its own: the source asks to be closed once the batch is done.
    post(MSG_CLOSEDSREQ);
    return TWRC_SUCCESS;
}

// Also allowed during the endTransfer wait, since that wait serves the application's events;
// stopFeeding then ends the wait at once.
TW_UINT16 SaneSource::stopFeeder(TW_PENDINGXFERS *pending)
{
    // From inside the wait of MSG_ENDXFER, or between transfers.
    if (!pending || !m_scan || (m_state != 6 && !m_waiting))
        return fail(TWCC_SEQERROR);
    journal(QStringLiteral("stop feeder"));
    m_scan->stopFeeding();
    const int count = m_scan->pending();
    // A negative count is reported as 0.
    pending->Count = TW_UINT16(qMax(0, count));
    pending->EOJ = 0;
    return TWRC_SUCCESS;
}

// Only between transfers in state 6. endScan drops every page read ahead, and batchReset fills in
// the counts.
TW_UINT16 SaneSource::resetTransfers(TW_PENDINGXFERS *pending)
{
    // Not from inside a wait of MSG_ENDXFER: that wait still reads the job.
    if (!pending || m_state != 6 || m_waiting)
        return fail(TWCC_SEQERROR);
    // The device stops feeding; the pages read ahead are dropped.
    endScan();
    return batchReset(pending);
}
