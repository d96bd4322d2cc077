/*
 * Static wrapper around a TWAIN data source manager loaded at runtime with dlopen. Init loads the
 * library, resolves DSM_Entry and opens the manager on the given window. Acquire opens the
 * selected or default source, sets its capabilities and enables it. ProcessMessage hands window
 * messages to the source and, on transfer-ready, runs the callback once per pending page. Release
 * closes everything and unloads the library. All state is static, and every manager call goes
 * through CallDSM, which holds the scanner turn for the length of the call.
 */
#include "CTwainHelper.h"

#include "GlobalData.h"
#include "GlobalMemory.h"
#include "Loggers.h"
#include "PackedDib.h"
#include "PageFile.h"
#include "RWZadeVudiConf.h"
#include "ScannerTurn.h"
#include "ServerGlobalData.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopedValueRollback>

#include <cstring>
#include <dlfcn.h>

QObject *CTwainHelper::s_window = nullptr;
void *CTwainHelper::s_library = nullptr;
DSMENTRYPROC CTwainHelper::s_entry = nullptr;
bool CTwainHelper::s_sourceSelected = false;
TW_IDENTITY CTwainHelper::s_app = {};
TW_IDENTITY CTwainHelper::s_source = {};
CTwainHelper::ImageCallback CTwainHelper::s_callback = nullptr;
int CTwainHelper::s_transferred = 0;
// None, Pending (pages announced but none taken since the last end), or Transferred (a page has
// left the source and waits for its MSG_ENDXFER). EndTransfers uses this to choose between
// MSG_ENDXFER and MSG_RESET.
CTwainHelper::Batch CTwainHelper::s_batch = CTwainHelper::Batch::None;
// True only while MSG_ENDXFER is in progress; EndTransfer sets and restores it through a scoped
// rollback.
bool CTwainHelper::s_inEndTransfer = false;
TW_UINT16 CTwainHelper::s_transferCondition = TWCC_SUCCESS;
TW_UINT16 CTwainHelper::s_startCondition = TWCC_SUCCESS;
QList<TW_IDENTITY> CTwainHelper::s_lastSources;

namespace {

// Zero-fills the field and copies at most one byte less than its size, so the text always ends in
// a terminator.
void copyText(TW_STR32 target, const char *text)
{
    std::memset(target, 0, sizeof(TW_STR32));
    std::strncpy(target, text, sizeof(TW_STR32) - 1);
}

constexpr double kDefaultScannerTimeout = 90;

} // namespace

TW_UINT32 CTwainHelper::ScannerTimeoutMs()
{
    const QJsonValue value = QJsonDocument::fromJson(RWZadeVudiConf::instance()->readConfFile())
                                 .object()
                                 .value(QLatin1String("data"))
                                 .toObject()
                                 .value(QLatin1String("ScannerTimeout"));
    // The setting may arrive as a string or a number. Seconds outside (0, 86400) fall back to 90,
    // including a missing or unparsable value that reads as 0. For example, "45" gives 45000 ms
    // and "0" gives 90000 ms.
    const double seconds = value.isString() ? value.toString().toDouble() : value.toDouble();
    return TW_UINT32(qRound((seconds > 0 && seconds < 86400 ? seconds : kDefaultScannerTimeout) * 1000));
}

TW_UINT16 CTwainHelper::CallDSM(TW_IDENTITY *dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Before Init, or after Release, every call returns TWRC_FAILURE without reaching the manager.
    if (!s_entry)
        return TWRC_FAILURE;
    // A call may wait for the scanner, serving the other programs' messages.
    const ScannerTurn::Hold turn;
    return s_entry(&s_app, dest, group, dat, msg, data);
}

bool CTwainHelper::Init(QObject *window, ImageCallback callback)
{
    // The application identity is rebuilt first, because every manager call passes &s_app as its
    // origin.
    std::memset(&s_app, 0, sizeof s_app);
    s_app.Id = 0;
    s_app.Version.MajorNum = 1;
    s_app.Version.MinorNum = 0;
    s_app.Version.Language = 39;
    s_app.Version.Country = TWCY_CHINA;
    copyText(s_app.Version.Info, "1.0.0.0");
    s_app.ProtocolMajor = 2;
    s_app.ProtocolMinor = 4;
    s_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copyText(s_app.Manufacturer, "Sheets");
    copyText(s_app.ProductFamily, "TwainHelper");
    copyText(s_app.ProductName, "TwainHelper");
    // A null callback keeps the one set by an earlier Init.
    if (callback)
        s_callback = callback;
    // A null window fails before the library is loaded, with the identity and callback already
    // set.
    if (!window)
        return false;
    s_window = window;

    // Loaded once: a second load would only count up, and the one unload
    // of Release would then leave the manager in memory with its state.
    if (!s_library) {
        const QString path = QDir(GlobalData::programFolder()).absoluteFilePath(libraryName());
        s_library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!s_library)
            return false;
    }
    // The entry point is looked up on every Init, also when the library stayed loaded from an
    // earlier one. Unloading on failure makes the next Init load the library anew.
    s_entry = reinterpret_cast<DSMENTRYPROC>(dlsym(s_library, "DSM_Entry"));
    if (!s_entry) {
        dlclose(s_library);
        s_library = nullptr;
        return false;
    }
    TW_HANDLE parent = s_window;
    // The manager is opened with the window as its parent. When this fails, the library and
    // s_entry stay as they are.
    if (CallDSM(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS)
        return false;
    SetManagerTimeout();
    return true;
}

void CTwainHelper::SetManagerTimeout()
{
    TW_UINT32 timeoutMs = ScannerTimeoutMs();
    // The result is not checked, so Init succeeds whatever the manager makes of the timeout.
    CallDSM(nullptr, DG_CONTROL, DAT_DEVICETIMEOUT, MSG_SET, &timeoutMs);
}

bool CTwainHelper::EnumSources(QList<TW_IDENTITY> &sources)
{
    TW_IDENTITY identity;
    std::memset(&identity, 0, sizeof identity);
    // GETFIRST and then GETNEXT run until a code other than success ends the list. The sources
    // found are also kept in s_lastSources and appended to the caller's list, not put in its
    // place. The method returns true even when no source is found.
    TW_UINT16 rc = CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    QList<TW_IDENTITY> found;
    while (rc == TWRC_SUCCESS) {
        found.append(identity);
        rc = CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    s_lastSources = found;
    sources.append(found);
    return true;
}

bool CTwainHelper::SelectDefaultSource()
{
    // On failure s_sourceSelected keeps its earlier value, so a source chosen before still counts.
    if (CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &s_source) == TWRC_SUCCESS)
        s_sourceSelected = true;
    return s_sourceSelected;
}

bool CTwainHelper::SelectSourceByName(const QByteArray &name)
{
    QList<TW_IDENTITY> sources;
    EnumSources(sources);
    for (const TW_IDENTITY &source : sources) {
        // ProductName is compared up to its first zero byte, exactly, and the first match wins.
        if (QByteArray(source.ProductName, int(strnlen(source.ProductName, sizeof source.ProductName))) == name) {
            s_source = source;
            s_sourceSelected = true;
            return true;
        }
    }
    // A name no source has is a failure, even when an earlier source stays
    // selected: scanning on with another scanner than the one asked for
    // would put the operator's pages in the wrong job.
    return false;
}

TW_UINT16 CTwainHelper::SetCap(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 value)
{
    HGLOBAL container = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
    char *data = static_cast<char *>(GlobalLock(container));
    if (!data) {
        GlobalFree(container);
        return TWRC_FAILURE;
    }
    // The item type goes in the first two bytes and the value as four bytes from offset 2,
    // following TW_ONEVALUE's ItemType and Item. The container is freed after the call whatever
    // its result.
    std::memcpy(data, &itemType, sizeof itemType);
    std::memcpy(data + 2, &value, sizeof value);
    GlobalUnlock(container);
    TW_CAPABILITY cap{capability, TWON_ONEVALUE, container};
    const TW_UINT16 rc = CallDSM(&s_source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(container);
    return rc;
}

TW_UINT16 CTwainHelper::SetCapOneValue(TW_UINT16 capability, TW_UINT32 value)
{
    // CAP_XFERCOUNT is signed 16-bit so that -1 can mean all pages, the blank-page setting is
    // 32-bit, and every other capability is unsigned 16-bit.
    TW_UINT16 itemType = TWTY_UINT16;
    if (capability == CAP_XFERCOUNT)
        itemType = TWTY_INT16;
    else if (capability == ICAP_AUTODISCARDBLANKPAGES)
        itemType = TWTY_INT32;
    return SetCap(capability, itemType, value);
}

TW_UINT16 CTwainHelper::SetCapFix32(TW_UINT16 capability, TW_UINT32 value)
{
    return SetCap(capability, TWTY_FIX32, value);
}

bool CTwainHelper::Acquire(bool duplex, int paperType, int transferCount)
{
    // The result is not checked: the open below then runs with whatever identity s_source holds.
    if (!s_sourceSelected)
        SelectDefaultSource();

    TW_UINT16 rc = TWRC_FAILURE;
    s_startCondition = TWCC_SUCCESS;
    SetManagerTimeout();
    // An exception from opening the source releases everything. Condition then has no entry to
    // call, so its status stays success and s_startCondition becomes TWCC_BUMMER; Release runs
    // once more below.
    try {
        rc = CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &s_source);
    } catch (...) {
        Release();
        rc = TWRC_FAILURE;
    }
    if (rc != TWRC_SUCCESS)
        s_startCondition = Condition(nullptr);

    if (rc == TWRC_SUCCESS) {
        const int sheetType = GlobalData::g_iAnswerSheetType;
        const RWZadeVudiConf::Values conf = RWZadeVudiConf::instance()->values();
        // Every capability result is ignored; only enabling the source decides success. Colour is
        // used only for sheet type 4 with red reading on, and sheet type 3 uses ThirdDPI.
        SetCapOneValue(CAP_DUPLEXENABLED, duplex ? 1 : 0);
        SetCapOneValue(ICAP_PIXELTYPE, sheetType == 4 && GlobalData::g_bReadRed ? TWPT_RGB : TWPT_GRAY);
        // PNG pages come by native transfer, BMP pages by file transfer.
        SetCapOneValue(ICAP_XFERMECH, conf.isSupportPngImg ? TWSX_NATIVE : TWSX_FILE);
        SetCapOneValue(CAP_AUTOSCAN, 1);
        SetCapFix32(ICAP_XRESOLUTION, TW_UINT32(sheetType == 3 ? conf.ThirdDPI : conf.DPI));
        SetCapOneValue(ICAP_AUTOMATICDESKEW, 1);
        SetCapOneValue(ICAP_AUTODISCARDBLANKPAGES, TW_UINT32(TWBP_DISABLE));
        SetCapOneValue(CAP_DOUBLEFEEDDETECTION, 0);
        // Paper types 0 and 2 both ask for A3, 1 for A4 and 3 for B4; any other value leaves the
        // source's own size.
        switch (paperType) {
        case 0:
        case 2:
            SetCapOneValue(ICAP_SUPPORTEDSIZES, TWSS_A3);
            break;
        case 1:
            SetCapOneValue(ICAP_SUPPORTEDSIZES, TWSS_A4);
            break;
        case 3:
            SetCapOneValue(ICAP_SUPPORTEDSIZES, TWSS_B4);
            break;
        default:
            break;
        }
        // A transferCount of 0 means no limit and is sent as -1.
        SetCapOneValue(CAP_XFERCOUNT, TW_UINT32(transferCount != 0 ? transferCount : -1));
        // SetCap is called directly because SetCapOneValue would send this millisecond timeout as
        // a 16-bit item.
        SetCap(CAP_DEVICETIMEOUT, TWTY_UINT32, ScannerTimeoutMs());
        rc = EnableSource();
        if (rc != TWRC_SUCCESS)
            s_startCondition = Condition(&s_source);
    }

    // Any failure releases the manager and unloads the library, not only the source. Success marks
    // the scanner turn as held by the job until Release.
    if (rc != TWRC_SUCCESS)
        Release();
    else
        ScannerTurn::setJobHolds(true);
    // A cancel from enabling returns true, yet it has already gone through Release and set
    // s_startCondition like a failure.
    return rc == TWRC_SUCCESS || rc == TWRC_CANCEL;
}

TW_UINT16 CTwainHelper::EnableSource()
{
    // The source's own interface is shown only when showScanDrive() gives exactly "true"; it is
    // always modal.
    TW_USERINTERFACE ui{TW_BOOL(GlobalData::showScanDrive() == QLatin1String("true") ? 1 : 0), 1, s_window};
    return CallDSM(&s_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
}

TW_UINT16 CTwainHelper::DisableSource()
{
    TW_USERINTERFACE ui{0, 1, s_window};
    return CallDSM(&s_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
}

int CTwainHelper::ProcessMessage(WindowMessage *msg)
{
    if (!s_entry)
        return 0;
    TW_EVENT event{msg, MSG_NULL};
    // A message the source does not claim returns 0, so the caller handles it as a normal window
    // message.
    if (CallDSM(&s_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) != TWRC_DSEVENT)
        return 0;
    g_zarorLogger(1) << "[CTwainHelper::ProcessMessage]:CTwainHelper: Type:" << int(event.TWMessage);

    if (event.TWMessage == MSG_XFERREADY) {
        s_batch = Batch::Pending;
        TW_PENDINGXFERS pending{0, 0};
        TW_UINT16 rc = TWRC_SUCCESS;
        // Each pass calls the callback with 1001 and the current pending count so the owner can
        // take one page. If nothing was transferred, or Release ran meanwhile, the method returns
        // 0 at once, without ending the page and without the 1002 call. s_batch then stays as set,
        // for EndTransfers. The loop ends when no pages are pending or MSG_ENDXFER fails.
        do {
            if (s_entry && s_callback)
                s_callback(0, 1001, pending.Count, "");
            if (s_transferred == 0 || !s_entry)
                return 0;
            rc = EndTransfer(&pending);
        } while (pending.Count != 0 && rc != TWRC_FAILURE);
        if (s_callback)
            s_callback(0, 1002, 0, "");
    } else if (event.TWMessage == MSG_CLOSEDSREQ || event.TWMessage == MSG_CLOSEDSOK) {
        if (s_callback)
            s_callback(0, 1003, 0, "");
    }
    // Returns 1 for every event the source claims, including ones not handled above.
    return 1;
}

bool CTwainHelper::TransferToFile(const QString &path)
{
    // Both values start out as "nothing transferred" and "file write error", so every early return
    // below reports them unless a later step says otherwise.
    s_transferred = 0;
    s_transferCondition = TWCC_FILEWRITEERROR;
    if (path.isNull())
        return false;
    TW_SETUPFILEXFER setup;
    std::memset(&setup, 0, sizeof setup);
    // The source writes to the temporary name; a longer name would be cut
    // and the page written somewhere else.
    const QByteArray local = QFile::encodeName(PageFile::temporaryPath(path));
    // A name of up to 255 bytes fits the zeroed FileName with a terminator left after it.
    if (local.size() > 255)
        return false;
    std::memcpy(setup.FileName, local.constData(), size_t(local.size()));
    setup.Format = TWFF_BMP;
    setup.VRefNum = 0;
    const TW_UINT16 setupRc = CallDSM(&s_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    if (setupRc != TWRC_SUCCESS) {
        s_transferCondition = FailedTransfer(setupRc);
        return false;
    }
    const TW_UINT16 rc = CallDSM(&s_source, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    NoteTransfer(rc);
    // Any other code goes on to commit the temporary file to `path`. A cancel reports TWCC_SUCCESS
    // through FailedTransfer, but the method still returns false.
    if (rc == TWRC_CANCEL || rc == TWRC_FAILURE) {
        s_transferCondition = FailedTransfer(rc);
        QFile::remove(PageFile::temporaryPath(path));
        return false;
    }
    // A failed commit keeps the file-write condition and zero transferred set at the start.
    if (!PageFile::commit(path))
        return false;
    s_transferred = 1;
    s_transferCondition = TWCC_SUCCESS;
    return true;
}

bool CTwainHelper::TransferNativeToPng(const QByteArray &utf8Path)
{
    TW_IMAGEINFO info;
    std::memset(&info, 0, sizeof info);
    // A failure here ends before any native transfer, with the source's own condition.
    const TW_UINT16 infoRc = CallDSM(&s_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    if (infoRc != TWRC_SUCCESS) {
        s_transferred = 0;
        s_transferCondition = FailedTransfer(infoRc);
        return false;
    }
    TW_HANDLE handle = nullptr;
    const TW_UINT16 rc = CallDSM(&s_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    NoteTransfer(rc);
    // Only XFERDONE or SUCCESS with a non-null handle gives memory to lock; any other case lands
    // in the branch below.
    const char *dib = (rc == TWRC_XFERDONE || rc == TWRC_SUCCESS) && handle
                          ? static_cast<const char *>(GlobalLock(handle))
                          : nullptr;
    if (!dib) {
        if (handle)
            GlobalFree(handle);
        s_transferred = 0;
        // Done without memory to read is the source's shortage.
        s_transferCondition = rc == TWRC_XFERDONE || rc == TWRC_SUCCESS ? TWCC_LOWMEMORY : FailedTransfer(rc);
        return false;
    }
    // The handle is unlocked and freed after the write, whatever the write's result.
    const bool saved = PageFile::writeDib(PackedDib(dib, GlobalSize(handle)), QString::fromUtf8(utf8Path));
    GlobalUnlock(handle);
    GlobalFree(handle);
    s_transferred = saved ? 1 : 0;
    s_transferCondition = saved ? TWCC_SUCCESS : TWCC_FILEWRITEERROR;
    return saved;
}

void CTwainHelper::NoteTransfer(TW_UINT16 rc)
{
    // Done or cancelled, the page has left the source: it waits for its MSG_ENDXFER.
    if (rc != TWRC_FAILURE)
        s_batch = Batch::Transferred;
}

TW_UINT16 CTwainHelper::FailedTransfer(TW_UINT16 rc)
{
    // A cancel is reported as TWCC_SUCCESS, so callers can tell a cancel from a failure by the
    // condition.
    return rc == TWRC_CANCEL ? TWCC_SUCCESS : Condition(&s_source);
}

TW_UINT16 CTwainHelper::Condition(TW_IDENTITY *dest)
{
    TW_STATUS status{TWCC_SUCCESS, 0};
    // The status starts as success, so a call that fails or goes unanswered also ends as
    // TWCC_BUMMER below.
    CallDSM(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    // A failure the source gives no reason for is a general one.
    return status.ConditionCode != TWCC_SUCCESS ? status.ConditionCode : TWCC_BUMMER;
}

TW_UINT16 CTwainHelper::EndTransfer(TW_PENDINGXFERS *pending)
{
    TW_UINT16 rc;
    {
        // QScopedValueRollback restores the flag when the block ends, also if the call throws.
        const QScopedValueRollback<bool> waiting(s_inEndTransfer, true);
        rc = CallDSM(&s_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, pending);
    }
    // Pending only when more pages wait; a failed MSG_ENDXFER also leaves None.
    s_batch = rc == TWRC_SUCCESS && pending->Count != 0 ? Batch::Pending : Batch::None;
    return rc;
}

void CTwainHelper::StopFeeder()
{
    TW_PENDINGXFERS pending{0, 0};
    CallDSM(&s_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_STOPFEEDER, &pending);
}

void CTwainHelper::EndTransfers()
{
    TW_PENDINGXFERS pending{0, 0};
    // A transferred page is ended first. If that leaves pages pending, MSG_RESET drops them. For
    // example, Transferred with 2 more pages gives ENDXFER, then Pending, then RESET. In every
    // case the batch is None afterwards.
    if (s_batch == Batch::Transferred)
        EndTransfer(&pending);
    if (s_batch == Batch::Pending)
        CallDSM(&s_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    s_batch = Batch::None;
}

int CTwainHelper::Release()
{
    s_batch = Batch::None;
    // Disable, close the source, then close the manager: each step needs the one before it, and
    // their results are ignored. Clearing s_entry makes every later CallDSM fail until the next
    // Init.
    if (s_entry) {
        DisableSource();
        CallDSM(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s_source);
        TW_HANDLE parent = s_window;
        CallDSM(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        s_entry = nullptr;
    }
    if (s_library) {
        dlclose(s_library);
        s_library = nullptr;
    }
    // The job hold is cleared even when nothing was open, and Release always returns 0.
    ScannerTurn::setJobHolds(false);
    return 0;
}
