#include "SaneDevices.h"

#include "LibraryPin.h"
#include "SaneCall.h"
#include "SaneGate.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sane/sane.h>

namespace {

// Only Qt's own types go into the property: it outlives this library.
constexpr char kKeptList[] = "sheetSaneDevices";

// sane_init answered and sane_exit has not come since.
std::atomic<bool> g_running{false};

// How often a restart waiting for calls left inside a device looks whether
// anyone still waits for it.
constexpr std::chrono::milliseconds kRestartPoll{50};
// Once those calls are back, the restart begins within a poll; an opening
// gives it this long to begin, and at most half of its own time.
constexpr std::chrono::milliseconds kRestartGrace{1000};

} // namespace

// What the starting thread hands back.
struct SaneDevices::Start
{
    Start() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Start()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    const int wakeFd;
    bool listWanted = false;
    std::mutex mutex;
    // Nobody waited for the start any longer: a restart still waiting for
    // calls left inside a device lets SANE go on as it is.
    bool givenUp = false;
    bool restartPending = false; // SANE ran already: restarted once those calls are back
    bool restarting = false;     // past that wait
    bool done = false;
    bool listed = false; // SANE answered the listing
    QVector<Device> devices;
};

SaneDevices::~SaneDevices()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SaneDevices::start()
{
    if (m_start)
        return;
    m_start = std::make_shared<Start>();
    bool known = false;
    kept(&known);
    m_start->listWanted = !known;
    m_start->restartPending = g_running;
    m_thread = std::thread([start = m_start] { run(start); });
}

void SaneDevices::run(const std::shared_ptr<Start> &start)
{
    SaneGate gate;
    if (!g_running)
        gate.enterWhenFree();
    else if (!restartWhenFree(start, &gate))
        return;
    // Left running by the last load, or started meanwhile by an earlier
    // start that was not waited for.
    if (g_running)
        sane_exit();
    SANE_Int version = 0;
    g_running = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    QVector<Device> devices;
    const SANE_Device **list = nullptr;
    const bool listed = g_running && start->listWanted && sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD
                        && list;
    for (const SANE_Device **device = list; listed && *device; ++device) {
        if ((*device)->name)
            devices.append({QByteArray((*device)->name), QString::fromUtf8((*device)->vendor),
                            QString::fromUtf8((*device)->model)});
    }
    std::lock_guard<std::mutex> lock(start->mutex);
    start->listed = listed;
    start->devices = devices;
    finish(*start);
}

bool SaneDevices::restartWhenFree(const std::shared_ptr<Start> &start, SaneGate *gate)
{
    // Left running by the last load: restarted once its calls left inside a
    // device have returned, or, if nobody waits that long, left as it is.
    for (;;) {
        const bool entered = gate->enter(std::chrono::steady_clock::now() + kRestartPoll);
        std::lock_guard<std::mutex> lock(start->mutex);
        if (start->givenUp) {
            finish(*start);
            return false;
        }
        if (entered) {
            start->restarting = true;
            return true;
        }
    }
}

void SaneDevices::finish(Start &start)
{
    start.done = true;
    const quint64 one = 1;
    if (::write(start.wakeFd, &one, sizeof one) < 0)
        return;
}

bool SaneDevices::devices(TW_HANDLE window, Clock::time_point deadline, QVector<Device> *devices)
{
    bool known = false;
    *devices = kept(&known);
    // What the process listed needs no waiting; an opening waits for SANE.
    const std::shared_ptr<Start> start = m_start;
    if (!start || known)
        return true;
    if (!waitForStart(*start, window, deadline)) {
        giveUpRestart(*start);
        return false;
    }
    std::lock_guard<std::mutex> lock(start->mutex);
    if (start->listed) {
        *devices = start->devices;
        keep(*devices);
    }
    return start->listed;
}

void SaneDevices::awaitStart(TW_HANDLE window, Clock::time_point deadline)
{
    const std::shared_ptr<Start> start = m_start;
    if (!start)
        return;
    // A restart that has not begun waits for a call that may never return:
    // the opening does not wait with it.
    const Clock::time_point now = Clock::now();
    const Clock::time_point begun = now + qMin<Clock::duration>(kRestartGrace, (deadline - now) / 2);
    if (start->restartPending && !waitForStart(*start, window, begun, true))
        giveUpRestart(*start);
    if (!waitForStart(*start, window, deadline))
        giveUpRestart(*start);
}

void SaneDevices::giveUpRestart(Start &start)
{
    std::lock_guard<std::mutex> lock(start.mutex);
    if (!start.restarting)
        start.givenUp = true;
}

bool SaneDevices::waitForStart(Start &start, TW_HANDLE window, Clock::time_point deadline, bool begun)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(start.mutex);
            if (start.done || (begun && start.restarting))
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        SaneCall::wait(window, start.wakeFd, int(left.count()) + 1);
    }
}

bool SaneDevices::end(TW_HANDLE window, std::chrono::milliseconds timeout)
{
    if (const std::shared_ptr<Start> start = m_start) {
        // SANE ends: starting it afresh first is of no use.
        giveUpRestart(*start);
        if (!waitForStart(*start, window, Clock::now() + timeout)) {
            // Inside SANE still: it runs on, and the library with it.
            LibraryPin::request();
            m_thread.detach();
            m_start.reset();
            return false;
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    m_start.reset();
    if (!g_running)
        return true;
    return SaneCall::runIfFree(window, timeout, [] {
               sane_exit();
               g_running = false;
           })
           == SaneCall::Outcome::Done;
}

bool SaneDevices::active() const
{
    return m_start || g_running;
}

QVector<SaneDevices::Device> SaneDevices::kept(bool *known)
{
    QVector<Device> devices;
    QCoreApplication *app = QCoreApplication::instance();
    const QVariant list = app ? app->property(kKeptList) : QVariant();
    *known = list.isValid();
    for (const QVariant &entry : list.toList()) {
        const QStringList fields = entry.toStringList();
        if (fields.size() == 3)
            devices.append({fields[0].toUtf8(), fields[1], fields[2]});
    }
    return devices;
}

void SaneDevices::keep(const QVector<Device> &devices)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QVariantList entries;
    for (const Device &device : devices)
        entries.append(QStringList{QString::fromUtf8(device.name), device.vendor, device.model});
    app->setProperty(kKeptList, entries);
}
