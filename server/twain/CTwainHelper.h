#pragma once

#include "TwainDefs.h"

#include <QList>
#include <QString>

class QObject;
struct WindowMessage;

// The application side of the scanner interface: loads the source manager
// from the program folder, selects and configures a source, and turns the
// source's events into image callbacks (1001 an image is ready, 1002 no more
// images, 1003 the source asked to close). Process-wide; GUI thread only.
class CTwainHelper
{
public:
    using ImageCallback = void (*)(int reserved, unsigned code, int pendingCount, const char *text);

    // The window is the receiver that gets the source's events (our HWND).
    static bool Init(QObject *window, ImageCallback callback);
    static bool EnumSources(QList<TW_IDENTITY> &sources);
    // The sources the last EnumSources found.
    static QList<TW_IDENTITY> LastSources() { return s_lastSources; }
    static bool SelectDefaultSource();
    // True when a source has exactly this ProductName; it becomes current.
    static bool SelectSourceByName(const QByteArray &name);
    static bool Acquire(bool duplex, int paperType, int transferCount);
    static TW_UINT16 SetCapOneValue(TW_UINT16 capability, TW_UINT32 value);
    static TW_UINT16 SetCapFix32(TW_UINT16 capability, TW_UINT32 value);
    static TW_UINT16 EnableSource();
    static TW_UINT16 DisableSource();
    // Non-zero when `msg` was a source event and has been handled.
    static int ProcessMessage(WindowMessage *msg);
    static bool TransferToFile(const QString &path);
    static bool TransferNativeToPng(const QByteArray &utf8Path);
    // Ends the transfer of the page just taken and discards the transfers
    // still pending (MSG_ENDXFER, then MSG_RESET while any are left): what an
    // application does before it disables a source in the middle of a batch.
    static void EndTransfers();
    // True while the source's MSG_ENDXFER waits for its next page; a source
    // serves the program's windows meanwhile, so a handler may run here.
    static bool InEndTransfer() { return s_inEndTransfer; }
    // MSG_STOPFEEDER: the source takes no more paper. From inside its wait
    // for the next page, the wait ends with the pages already read.
    static void StopFeeder();
    // Why the last transfer stored no page: the source's condition
    // (TWCC_PAPERJAM, TWCC_DEVICETIMEOUT, ...), TWCC_FILEWRITEERROR when the
    // page came but could not be written, TWCC_SUCCESS when it was stored or
    // the source cancelled it.
    static TW_UINT16 TransferCondition() { return s_transferCondition; }
    // Why the last Acquire did not start the scanner: the condition of the
    // source's opening (from the manager) or of its enabling.
    static TW_UINT16 StartCondition() { return s_startCondition; }
    // How long a scanner may leave the source unanswered before its job
    // fails: "ScannerTimeout" (seconds) under "data" of conf/conf.json.
    static TW_UINT32 ScannerTimeoutMs();
    static int Release();

    static TW_UINT16 CallDSM(TW_IDENTITY *dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // The library's file name in the program folder.
    static QString libraryName() { return QStringLiteral("libTWAIN_32.so"); }
    static bool isBound() { return s_entry != nullptr; }
    static TW_IDENTITY currentSource() { return s_source; }

private:
    // Where the source's batch stands, as this side last left it: nothing
    // pending (state 5 or below), transfers pending (6), a page taken (7).
    enum class Batch { None, Pending, Transferred };

    // MSG_SET of a one-value container.
    static TW_UINT16 SetCap(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 value);
    // MSG_ENDXFER of the page taken or offered.
    static TW_UINT16 EndTransfer(TW_PENDINGXFERS *pending);
    static void NoteTransfer(TW_UINT16 rc);
    // The condition of a transfer call that gave `rc` and no page.
    static TW_UINT16 FailedTransfer(TW_UINT16 rc);
    // DAT_STATUS of the source, or of the manager (`dest` null).
    static TW_UINT16 Condition(TW_IDENTITY *dest);
    // How long the manager waits for a scanner outside a job.
    static void SetManagerTimeout();

    static QObject *s_window;
    static void *s_library;
    static DSMENTRYPROC s_entry;
    static bool s_sourceSelected;
    static TW_IDENTITY s_app;
    static TW_IDENTITY s_source;
    static ImageCallback s_callback;
    static int s_transferred;
    static Batch s_batch;
    static bool s_inEndTransfer;
    static TW_UINT16 s_transferCondition;
    static TW_UINT16 s_startCondition;
    static QList<TW_IDENTITY> s_lastSources;
};
