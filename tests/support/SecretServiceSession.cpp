/*
 * Starts dbus-daemon, then gnome-keyring-daemon, as child QProcesses under a temporary HOME,
 * XDG_DATA_HOME and XDG_RUNTIME_DIR. The keyring is given the bus address that dbus-daemon prints.
 * DBUS_SESSION_BUS_ADDRESS is changed for the test process only after the secret service has
 * appeared on the bus. The destructor stops the keyring before the bus. Failures leave a reason in
 * m_error.
 */
#include "SecretServiceSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {

// The limit for each wait: start, the first output, the password write and the whole service
// probe.
constexpr int kStartMs = 10000;
const QByteArray kKeyringPassword = "sheets-test-keyring";

// Sends SIGTERM first, then SIGKILL if the process has not ended within 3 s, each time waiting up
// to 3 s.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

SecretServiceSession::~SecretServiceSession()
{
    // The keyring is stopped while its bus still runs.
    stop(m_keyring);
    stop(m_bus);
}

bool SecretServiceSession::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

bool SecretServiceSession::start()
{
    // The run folder is made owner-only, as the XDG runtime directory is required to be.
    if (!m_home.isValid() || !QDir(m_home.path()).mkpath(QStringLiteral("run"))
        || !QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("no temporary home");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
    m_bus.setProcessEnvironment(env);
    if (!startBus())
        return false;
    // The keyring needs the bus address, which is known only after startBus() has read it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_keyring.setProcessEnvironment(env);
    if (!startKeyring())
        return false;
    // This is set only after both daemons serve, so a failed start leaves this process's
    // environment as it was.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    return true;
}

bool SecretServiceSession::startBus()
{
    // --print-address=1 writes the bus address to standard output, and the socket lives under
    // run/.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--address=unix:path=") + m_home.filePath(QStringLiteral("run/bus"))});
    // waitForReadyRead returns on the first output, the address line.
    if (!m_bus.waitForStarted(kStartMs) || !m_bus.waitForReadyRead(kStartMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString();
        return false;
    }
    m_address = QString::fromLocal8Bit(m_bus.readLine().trimmed());
    return !m_address.isEmpty();
}

// The password on standard input makes and unlocks the login keyring; the
// service serves once it owns its name on the bus.
bool SecretServiceSession::startKeyring()
{
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(kStartMs)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        return false;
    }
    // No event loop runs here: the password and the end of input go out
    // only when waited for.
    m_keyring.write(kKeyringPassword);
    m_keyring.waitForBytesWritten(kStartMs);
    m_keyring.closeWriteChannel();
    bool serving = false;
    {
        // A separately named connection is used so the probe does not disturb any default session
        // connection of the test. It is scoped so the object is gone before disconnectFromBus.
        const QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("secret-service-probe"));
        const QDeadlineTimer deadline(kStartMs);
        // Polls every 50 ms until the name is owned, the deadline passes or the daemon exits.
        while (!serving && !deadline.hasExpired() && m_keyring.state() == QProcess::Running) {
            serving = bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
            if (!serving)
                QThread::msleep(50);
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("secret-service-probe"));
    // The daemon's standard error becomes the reason.
    if (!serving)
        m_error = QStringLiteral("gnome-keyring-daemon did not come up: ")
            + QString::fromLocal8Bit(m_keyring.readAllStandardError());
    return serving;
}
