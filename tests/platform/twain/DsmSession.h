/*
 * Helpers shared by the TWAIN tests. Session plays the application: it loads the source manager
 * library with dlopen, resolves DSM_Entry, and wraps the triplets a test sends, addressing the
 * manager with a null destination and the open source through m_source. Its WindowReceiver's
 * address serves as the parent window; messages it receives are queued in m_events, and nextEvent
 * hands each one to the source as MSG_PROCESSEVENT. The manager must be opened before a source,
 * and the source enabled before events or transfers are asked for. decodeDib turns a native
 * transfer's packed DIB into a QImage.
 */
#pragma once

#include "GlobalMemory.h"
#include "TwainDefs.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <dlfcn.h>

// What a packed DIB shows, read by Qt's own BMP reader behind a correct file header.
inline QImage decodeDib(const QByteArray &dib)
{
    // In the 40-byte BITMAPINFOHEADER that starts the DIB, the bit count lies at offset 14 and the
    // number of colours used at offset 32.
    const quint32 bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
    quint32 colours = qFromLittleEndian<quint32>(dib.constData() + 32);
    // Zero colours with 8 bits or fewer means a full palette: an 8-bit grey page has 256 entries.
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + dib.size()), file.data() + 2);
    // Pixel data start after the 14-byte file header, a 40-byte info header and 4 bytes per
    // palette entry: 1078 for 8 bits with 256 colours, 54 for 24 bits with none.
    qToLittleEndian<quint32>(14 + 40 + colours * 4, file.data() + 10);
    return QImage::fromData(file + dib, "BMP");
}

// The application side of the source manager, loaded by path like the server does.
class Session
{
public:
    explicit Session(const QString &library)
        : m_library(library)
    {
        std::memset(&m_app, 0, sizeof m_app);
        // m_app is zeroed first, so the copied name stays terminated.
        std::strcpy(m_app.ProductName, "TwainTest");
        load();
        std::memset(&m_source, 0, sizeof m_source);
        // Only WindowMessage events are queued; each one is reported as handled.
        m_window.setDispatch([this](const QByteArray &type, void *message, long *) {
            if (type == WindowMessage::eventType())
                m_events.append(*static_cast<WindowMessage *>(message));
            return true;
        });
    }
    ~Session() { unload(); }

    bool loaded() const { return m_entry != nullptr; }
    // Loads the library again after unload(), for the same window; the
    // manager gives the application its id anew.
    void load()
    {
        // A zero Id lets the manager assign a new one when it is opened again.
        m_app.Id = 0;
        m_handle = dlopen(QFile::encodeName(m_library).constData(), RTLD_NOW | RTLD_LOCAL);
        // If dlopen fails, m_entry stays null and loaded() is false.
        if (m_handle)
            m_entry = reinterpret_cast<DSMENTRYPROC>(dlsym(m_handle, "DSM_Entry"));
    }
    // Whether the library is in memory, whoever holds it.
    bool inMemory() const
    {
        // RTLD_NOLOAD only finds a library that is already loaded and never loads it; the
        // reference it adds is dropped again by dlclose at once.
        void *handle = dlopen(QFile::encodeName(m_library).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }
    void unload()
    {
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
        // Clearing the entry makes loaded() false until load() succeeds again.
        m_entry = nullptr;
    }

    TW_UINT16 call(TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        // Requires loaded(), because the entry point is called without a check.
        return m_entry(&m_app, dest, dg, dat, msg, data);
    }
    TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        return call(&m_source, dg, dat, msg, data);
    }

    TW_UINT16 openManager()
    {
        // The manager is given the address of a TW_HANDLE that holds the window's address, not the
        // window itself.
        TW_HANDLE window = &m_window;
        return call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window);
    }
    TW_UINT16 openSource(const char *name = "")
    {
        // Zeroed so the manager fills in the identity; strncpy leaves the last byte zero, so a
        // long name is cut but stays terminated.
        std::memset(&m_source, 0, sizeof m_source);
        std::strncpy(m_source.ProductName, name, sizeof m_source.ProductName - 1);
        return call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source);
    }
    TW_UINT16 closeSource() { return call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source); }
    TW_UINT16 closeManager()
    {
        TW_HANDLE window = &m_window;
        return call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
    }

    TW_UINT16 setCap(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value)
    {
        // The one value goes in a zeroed, movable block that is unlocked before the call and freed
        // after it, whatever the result.
        HGLOBAL container = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
        TW_ONEVALUE one{itemType, value};
        std::memcpy(GlobalLock(container), &one, sizeof one);
        GlobalUnlock(container);
        TW_CAPABILITY capability{cap, TWON_ONEVALUE, container};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
        GlobalFree(container);
        return rc;
    }
    TW_UINT16 enable(bool showUi = false)
    {
        // ShowUI as asked, ModalUI set, and the window as parent.
        TW_USERINTERFACE ui{TW_BOOL(showUi), 1, &m_window};
        return toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    TW_UINT16 disable()
    {
        TW_USERINTERFACE ui{0, 1, &m_window};
        return toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }

    // Runs the event loop until an event arrives; MSG_NULL when none did.
    TW_UINT16 nextEvent(TW_UINT16 *rc = nullptr, int timeoutMs = 50)
    {
        QElapsedTimer timer;
        timer.start();
        // The loop waits at least once even when events are already queued, so the Qt event loop
        // runs; after timeoutMs it gives up.
        do
            QTest::qWait(10);
        while (m_events.isEmpty() && timer.elapsed() < timeoutMs);
        if (m_events.isEmpty())
            return MSG_NULL;
        WindowMessage message = m_events.takeFirst();
        return process(&message, rc);
    }
    TW_UINT16 process(WindowMessage *message, TW_UINT16 *rc = nullptr)
    {
        // TWMessage starts as MSG_NULL, which is what the caller gets if the source leaves it
        // unchanged.
        TW_EVENT event{message, MSG_NULL};
        const TW_UINT16 code = toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (rc)
            *rc = code;
        return event.TWMessage;
    }

    TW_UINT16 native(QByteArray *dib)
    {
        TW_HANDLE handle = nullptr;
        const TW_UINT16 rc = toSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        // The returned block belongs to the application: its GlobalSize bytes are copied, then it
        // is freed.
        if (handle) {
            const char *data = static_cast<const char *>(GlobalLock(handle));
            *dib = QByteArray(data, int(GlobalSize(handle)));
            GlobalUnlock(handle);
            GlobalFree(handle);
        }
        return rc;
    }
    TW_UINT16 file(const QString &path)
    {
        TW_SETUPFILEXFER setup;
        std::memset(&setup, 0, sizeof setup);
        std::strncpy(setup.FileName, QFile::encodeName(path).constData(), sizeof setup.FileName - 1);
        setup.Format = TWFF_BMP;
        // A refused setup ends here as TWRC_FAILURE, with no transfer asked for.
        if (toSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS)
            return TWRC_FAILURE;
        return toSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    }
    TW_UINT16 condition()
    {
        TW_STATUS status{0, 0};
        // The return code is ignored; if the source writes nothing, the condition stays 0.
        toSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
    QStringList sourceNames()
    {
        QStringList names;
        TW_IDENTITY identity;
        // One TW_IDENTITY is reused: GETFIRST, then GETNEXT until any result other than
        // TWRC_SUCCESS.
        for (TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity); rc == TWRC_SUCCESS;
             rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity))
            names << QString::fromUtf8(identity.ProductName);
        return names;
    }
    int endTransfer(TW_UINT16 *rc = nullptr)
    {
        TW_PENDINGXFERS pending{0, 0};
        const TW_UINT16 code = toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (rc)
            *rc = code;
        // The Count left pending; zero means the job has ended.
        return pending.Count;
    }

    // MSG_RESET of the pending transfers; `count` gets the Count it left.
    TW_UINT16 resetTransfers(int *count = nullptr)
    {
        // Count starts at 65535, so a Count the source never wrote cannot be taken for zero.
        TW_PENDINGXFERS pending{TW_UINT16(-1), 0};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        if (count)
            *count = pending.Count;
        return rc;
    }

    // Public because tests use the window as a timer's context.
    WindowReceiver m_window;
    QList<WindowMessage> m_events;
    TW_IDENTITY m_app;
    TW_IDENTITY m_source;

private:
    QString m_library;
    void *m_handle = nullptr;
    DSMENTRYPROC m_entry = nullptr;
};
