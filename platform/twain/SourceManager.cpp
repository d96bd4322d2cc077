/*
 * Routes each TWAIN triplet that reaches entry: calls without a destination go to the manager's
 * own handling (opening and closing the manager, listing and opening sources, status, time-out),
 * and calls with one go through toSource to the DataSource the calling application has opened.
 * Sources live in m_sources, where index i has the identity Id kFirstSourceId + i, and m_openBy
 * records which application owns each open index. The folder feeders load when an application
 * opens the manager with none registered, and SANE's scanners are appended later, once SANE has
 * answered a listing or an opening. An origin must send MSG_OPENDSM before any other call, and
 * must open a source with MSG_OPENDS before its triplets reach that source.
 */
#include "SourceManager.h"

#include "FolderFeeder.h"
#include "LibraryPin.h"
#include "ProductName.h"
#include "SourceConfig.h"

#include <QCoreApplication>

#include <cstring>
#include <dlfcn.h>

namespace {

// Index i is published as Id 1000 + i. An Id below 1000 gives a negative index, which route and
// findSource refuse.
constexpr TW_UINT32 kFirstSourceId = 1000;

// Ends the manager when the library is unloaded while the program runs: the
// folder feeders' work. SANE runs in no unloaded library (LibraryPin). Among
// the process's exit handlers (the application object gone) the manager is
// left as it is.
struct UnloadGuard
{
    // Points to the heap-allocated manager. Only this guard's destructor ever deletes it.
    SourceManager *manager;
    ~UnloadGuard()
    {
        if (QCoreApplication::instance())
            delete manager;
    }
};

// Copies at most 33 bytes and zero-fills the rest, so the field always ends in NUL. For example, a
// 40-byte name keeps its first 33 bytes.
void copyText(TW_STR32 target, const QByteArray &text)
{
    std::memset(target, 0, sizeof(TW_STR32));
    std::memcpy(target, text.constData(), size_t(qMin(text.size(), int(sizeof(TW_STR32)) - 1)));
}

} // namespace

SourceManager &SourceManager::instance()
{
    // Allocated once per load and never destroyed as a static. Whether it is deleted is left to
    // the guard below.
    static SourceManager *manager = new SourceManager;
    static UnloadGuard guard{manager};
    return *manager;
}

SourceManager::~SourceManager()
{
    // The devices are closed first, then SANE is ended with no window.
    m_sources.clear();
    endSane(nullptr);
}

TW_UINT16 SourceManager::entry(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 group, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF data)
{
    // route dereferences origin, so a null origin is refused before anything else.
    if (!origin)
        return TWRC_FAILURE;
    const TW_UINT16 rc = route(origin, dest, group, dat, msg, data);
    // While SANE runs, the library's threads may be inside it at any moment.
    LibraryPin::keepWhile(m_sane && m_sane->active());
    return rc;
}

TW_UINT16 SourceManager::route(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 group, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF data)
{
    if (!dest)
        return group == DG_CONTROL ? managerCall(origin, dat, msg, data) : TWRC_FAILURE;
    if (!m_apps.contains(origin->Id))
        return TWRC_FAILURE;
    // For example, dest->Id 1002 gives index 2. The source must exist and be open by this same
    // application.
    const int index = int(dest->Id) - int(kFirstSourceId);
    if (index < 0 || index >= int(m_sources.size()) || m_openBy.value(index) != origin->Id)
        return TWRC_FAILURE;
    DataSource &source = *m_sources[size_t(index)];
    // An end of transfer may wait for the device and serve events meanwhile, so it goes through
    // waitingCall.
    if (group == DG_CONTROL && dat == DAT_PENDINGXFERS && msg == MSG_ENDXFER)
        return waitingCall(origin->Id, source, group, dat, msg, data);
    return toSource(source, group, dat, msg, data);
}

TW_UINT16 SourceManager::waitingCall(TW_UINT32 appId, DataSource &source, TW_UINT32 group, TW_UINT16 dat,
                                     TW_UINT16 msg, TW_MEMREF data)
{
    // Held while the call may serve events, so an unload from inside them
    // cannot unmap the code still running here.
    void *pin = dlopen(LibraryPin::libraryPath().constData(), RTLD_NOW | RTLD_NOLOAD);
    // m_waiting counts nested waiting calls. Only the outermost one, which brings it back to 0,
    // looks at m_abandoned.
    ++m_waiting;
    m_waitingApp = appId;
    TW_UINT16 rc = toSource(source, group, dat, msg, data);
    if (--m_waiting > 0)
        return rc;
    if (m_abandoned) {
        // The application let go of the library meanwhile: end everything as
        // an unload would, and keep the pin, since dropping it here could
        // unmap this very code.
        reset();
        return TWRC_FAILURE;
    }
    if (pin)
        dlclose(pin);
    return rc;
}

TW_UINT16 SourceManager::managerCall(TW_IDENTITY *origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // DAT_PARENT is handled before the registration check because MSG_OPENDSM is what registers an
    // origin.
    if (dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM)
            return openManager(origin, data);
        return msg == MSG_CLOSEDSM ? closeManager(origin) : TWRC_FAILURE;
    }
    auto app = m_apps.find(origin->Id);
    if (app == m_apps.end())
        return TWRC_FAILURE;
    switch (dat) {
    case DAT_IDENTITY: {
        // One time-out for the whole call: SANE's listing, its start and the
        // device's opening.
        const SaneDevices::Clock::time_point deadline = SaneDevices::Clock::now() + m_timeout;
        // Each of these calls may need SANE's scanners in the list. Repeated calls are cheap once
        // m_saneListed is set.
        if (msg == MSG_GETFIRST || msg == MSG_GETDEFAULT || msg == MSG_OPENDS) {
            addSaneSources(app->window, deadline);
            // Served while SANE was waited for, the application may have left.
            app = m_apps.find(origin->Id);
            if (app == m_apps.end())
                return TWRC_FAILURE;
        }
        return identity(*app, origin, msg, static_cast<TW_IDENTITY *>(data), deadline);
    }
    case DAT_STATUS: {
        if (msg != MSG_GET || !data)
            return TWRC_FAILURE;
        auto *status = static_cast<TW_STATUS *>(data);
        // Reading the status clears the condition, so a second read reports TWCC_SUCCESS. Data is
        // always 0.
        status->ConditionCode = m_condition;
        status->Data = 0;
        m_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    case DAT_DEVICETIMEOUT: {
        const auto *ms = static_cast<const TW_UINT32 *>(data);
        if (msg != MSG_SET || !ms)
            return fail(TWCC_BADPROTOCOL);
        // A zero time-out is refused and the old value is kept. Sources added later receive the
        // new value in addSaneSources.
        if (*ms == 0)
            return fail(TWCC_BADVALUE);
        m_timeout = std::chrono::milliseconds(*ms);
        for (const std::unique_ptr<DataSource> &source : m_sources)
            source->setDeviceTimeout(m_timeout);
        return TWRC_SUCCESS;
    }
    default:
        return TWRC_FAILURE;
    }
}

TW_UINT16 SourceManager::fail(TW_UINT16 condition)
{
    m_condition = condition;
    return TWRC_FAILURE;
}

TW_UINT16 SourceManager::openManager(TW_IDENTITY *origin, TW_MEMREF data)
{
    // Refuses a missing or null window, and refuses an origin whose Id is already registered.
    if (!data || !*static_cast<TW_HANDLE *>(data) || m_apps.contains(origin->Id))
        return TWRC_FAILURE;
    const TW_HANDLE window = *static_cast<TW_HANDLE *>(data);
    if (LibraryPin::held() && windowRegistered(window)) {
        // Held in memory, the library outlives the application's unloads: an
        // application that opens the manager again for its window has let go
        // of it without closing, and finds what an unload would have left.
        m_sources.clear();
        m_openBy.clear();
        m_apps.clear();
    }
    // Later applications share the list loaded by the first one.
    if (m_apps.isEmpty())
        loadSources();
    Application app;
    app.window = window;
    // The manager assigns application Ids counting up from 1 within one load, so no application
    // has Id 0.
    origin->Id = m_nextAppId++;
    m_apps.insert(origin->Id, app);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::closeManager(TW_IDENTITY *origin)
{
    if (!m_apps.contains(origin->Id))
        return TWRC_FAILURE;
    // The application is leaving while its own call waits for a device. The outermost waitingCall
    // then resets everything and fails.
    if (m_waiting > 0 && origin->Id == m_waitingApp) {
        m_abandoned = true;
        return TWRC_FAILURE;
    }
    // An application that still owns an open source cannot close the manager.
    for (TW_UINT32 owner : m_openBy) {
        if (owner == origin->Id)
            return TWRC_FAILURE;
    }
    const TW_HANDLE window = m_apps.value(origin->Id).window;
    m_apps.remove(origin->Id);
    // The last application leaves: SANE ends in order, while the program runs.
    if (m_apps.isEmpty())
        endSane(window);
    return TWRC_SUCCESS;
}

bool SourceManager::windowRegistered(TW_HANDLE window) const
{
    for (const Application &app : m_apps) {
        if (app.window == window)
            return true;
    }
    return false;
}

void SourceManager::loadSources()
{
    m_programDir = LibraryPin::libraryFolder();
    m_sources.clear();
    m_openBy.clear();
    bool saneDiscovery = true;
    QStringList names;
    // SourceConfig::load may clear saneDiscovery. In that case m_saneListed is set to true, so
    // addSaneSources never adds scanners.
    for (const SourceConfig &config : SourceConfig::load(m_programDir, &saneDiscovery)) {
        m_sources.push_back(std::make_unique<FolderFeeder>(config, m_programDir));
        names << config.productName;
    }
    m_saneListed = !saneDiscovery;
    if (!saneDiscovery)
        return;
    // The SaneDevices object is kept across loads and started again on each one.
    if (!m_sane)
        m_sane = std::make_unique<SaneDevices>();
    m_sane->start();
}

void SourceManager::addSaneSources(TW_HANDLE window, SaneDevices::Clock::time_point deadline)
{
    QVector<SaneDevices::Device> devices;
    // If SANE has not answered by the deadline, m_saneListed stays false and the next listing or
    // opening asks again.
    if (m_saneListed || !m_sane->devices(window, deadline, &devices))
        return;
    m_saneListed = true;
    QStringList names;
    for (const std::unique_ptr<DataSource> &source : m_sources)
        names << source->productName();
    for (const SaneDevices::Device &device : qAsConst(devices)) {
        // The name is made unique against every name already in the list, folder feeders included,
        // so findSource's lookup by name has one match.
        const QString name = ProductName::unique(ProductName::listed(device.vendor + QLatin1Char(' ') + device.model), names);
        names << name;
        m_sources.push_back(std::make_unique<SaneSource>(name, device.name, m_programDir));
        m_sources.back()->setDeviceTimeout(m_timeout);
    }
}

void SourceManager::endSane(TW_HANDLE window)
{
    // SANE runs on while a call is inside a device; the next load starts it
    // afresh once none is.
    if (m_sane)
        m_sane->end(window, m_timeout);
}

void SourceManager::reset()
{
    m_sources.clear();
    m_openBy.clear();
    m_apps.clear();
    endSane(nullptr);
    m_abandoned = false;
}

void SourceManager::describe(int index, TW_IDENTITY *identity) const
{
    std::memset(identity, 0, sizeof *identity);
    // This Id is how route and findSource map the identity back to index. For example, index 3
    // gives 1003.
    identity->Id = kFirstSourceId + TW_UINT32(index);
    identity->Version.MajorNum = 1;
    identity->Version.MinorNum = 0;
    identity->Version.Country = TWCY_CHINA;
    copyText(identity->Version.Info, "1.0");
    identity->ProtocolMajor = TWON_PROTOCOLMAJOR;
    identity->ProtocolMinor = TWON_PROTOCOLMINOR;
    identity->SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    copyText(identity->Manufacturer, "Sheets");
    copyText(identity->ProductFamily, m_sources[size_t(index)]->family());
    copyText(identity->ProductName, m_sources[size_t(index)]->productName().toUtf8());
}

int SourceManager::findSource(const TW_IDENTITY *wanted) const
{
    const int count = int(m_sources.size());
    const int byId = int(wanted->Id) - int(kFirstSourceId);
    // An Id within range is preferred. Otherwise the product name is compared, read up to the
    // first NUL or the whole 34 bytes.
    if (wanted->Id != 0 && byId >= 0 && byId < count)
        return byId;
    const QByteArray name(wanted->ProductName, int(strnlen(wanted->ProductName, sizeof wanted->ProductName)));
    // An empty name asks for the default source, which is the first one.
    if (name.isEmpty())
        return count > 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        if (m_sources[size_t(i)]->productName().toUtf8() == name)
            return i;
    }
    return -1;
}

TW_UINT16 SourceManager::identity(Application &app, TW_IDENTITY *origin, TW_UINT16 msg, TW_IDENTITY *data,
                                  SaneDevices::Clock::time_point deadline)
{
    if (!data)
        return TWRC_FAILURE;
    const int count = int(m_sources.size());
    switch (msg) {
    case MSG_GETFIRST:
        // Each application keeps its own listing position, so listings by different applications
        // do not disturb each other.
        app.nextSource = 0;
        Q_FALLTHROUGH();
    case MSG_GETNEXT:
        if (app.nextSource >= count)
            return TWRC_ENDOFLIST;
        describe(app.nextSource++, data);
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
        if (count == 0)
            return TWRC_FAILURE;
        describe(0, data);
        return TWRC_SUCCESS;
    case MSG_OPENDS: {
        const int index = findSource(data);
        if (index < 0)
            return fail(TWCC_NODS);
        // A source is open for at most one application at a time.
        if (m_openBy.contains(index))
            return fail(TWCC_MAXCONNECTIONS);
        DataSource &source = *m_sources[size_t(index)];
        // A SANE device can only open after SANE has started, and it shares the call's deadline.
        if (dynamic_cast<SaneSource *>(&source))
            m_sane->awaitStart(app.window, deadline);
        const TW_UINT16 rc = source.open(app.window, deadline);
        if (rc == TWRC_SUCCESS) {
            m_openBy.insert(index, origin->Id);
            // On success the whole identity is written back, so the application learns the Id to
            // use as its destination.
            describe(index, data);
        } else {
            // Why it would not open is the manager's to tell.
            TW_STATUS status{TWCC_SUCCESS, 0};
            source.status(&status);
            m_condition = status.ConditionCode;
        }
        return rc;
    }
    case MSG_CLOSEDS: {
        const int index = int(data->Id) - int(kFirstSourceId);
        // For an index that is not open, value() returns 0, which is never an application Id.
        // Out-of-range Ids therefore fail here, before m_sources is indexed.
        if (m_openBy.value(index) != origin->Id)
            return TWRC_FAILURE;
        const TW_UINT16 rc = m_sources[size_t(index)]->close();
        // If closing fails, the source stays recorded as open by this application.
        if (rc == TWRC_SUCCESS)
            m_openBy.remove(index);
        return rc;
    }
    default:
        return TWRC_FAILURE;
    }
}

TW_UINT16 SourceManager::toSource(DataSource &source, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                                  TW_MEMREF data)
{
    if (group == DG_CONTROL) {
        switch (dat) {
        case DAT_CAPABILITY:
            // Only setting a capability is passed on. Every other capability message fails.
            return msg == MSG_SET ? source.setCapability(static_cast<TW_CAPABILITY *>(data)) : TWRC_FAILURE;
        case DAT_USERINTERFACE:
            if (msg == MSG_ENABLEDS)
                return source.enable(static_cast<TW_USERINTERFACE *>(data));
            if (msg == MSG_DISABLEDS)
                return source.disable(static_cast<TW_USERINTERFACE *>(data));
            return TWRC_FAILURE;
        case DAT_EVENT:
            return msg == MSG_PROCESSEVENT ? source.processEvent(static_cast<TW_EVENT *>(data)) : TWRC_FAILURE;
        case DAT_PENDINGXFERS:
            if (msg == MSG_ENDXFER)
                return source.endTransfer(static_cast<TW_PENDINGXFERS *>(data));
            if (msg == MSG_RESET)
                return source.resetTransfers(static_cast<TW_PENDINGXFERS *>(data));
            if (msg == MSG_STOPFEEDER)
                return source.stopFeeder(static_cast<TW_PENDINGXFERS *>(data));
            return TWRC_FAILURE;
        case DAT_SETUPFILEXFER:
            return msg == MSG_SET ? source.setupFileTransfer(static_cast<TW_SETUPFILEXFER *>(data)) : TWRC_FAILURE;
        case DAT_STATUS:
            return msg == MSG_GET ? source.status(static_cast<TW_STATUS *>(data)) : TWRC_FAILURE;
        default:
            return TWRC_FAILURE;
        }
    }
    // Image triplets reach the source only as MSG_GET. The file transfer ignores data.
    if (group == DG_IMAGE && msg == MSG_GET) {
        switch (dat) {
        case DAT_IMAGEINFO:
            return source.imageInfo(static_cast<TW_IMAGEINFO *>(data));
        case DAT_IMAGEFILEXFER:
            return source.fileTransfer();
        case DAT_IMAGENATIVEXFER:
            return source.nativeTransfer(static_cast<TW_HANDLE *>(data));
        default:
            return TWRC_FAILURE;
        }
    }
    return TWRC_FAILURE;
}
