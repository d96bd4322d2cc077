#include "SanedStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <csignal>

namespace {

// Used for the probe bind, for saned's -p argument and for the port match in listening().
constexpr quint16 kSanePort = 6566;

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Unlike ProgramFolder::write, this makes no parent folders; a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// An address of 127/8 no one listens on at the SANE port now, so parallel
// runs keep apart.
QString freeLoopbackAddress()
{
    // bounded(1, 255) gives 1…254, so the second and fourth octets avoid 0 and 255. The probe
    // server closes when it leaves scope at the end of the iteration, freeing the port for saned.
    // After 50 taken addresses the result is empty.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QRandomGenerator *random = QRandomGenerator::global();
        const QString address = QStringLiteral("127.%1.%2.%3")
                                    .arg(random->bounded(1, 255))
                                    .arg(random->bounded(0, 256))
                                    .arg(random->bounded(1, 255));
        QTcpServer probe;
        if (probe.listen(QHostAddress(address), kSanePort))
            return address;
    }
    // An empty address makes listening() false, so that start() attempt fails.
    return QString();
}

} // namespace

SanedStandIn::~SanedStandIn()
{
    // Kills everything at once, and then reaps saned before m_saned is destroyed.
    signalAll(SIGKILL);
    m_saned.waitForFinished(5000);
}

QByteArray SanedStandIn::start(const QByteArray &settings)
{
    // PATH is searched first, then /usr/sbin, which is not always on PATH.
    QString saned = QStandardPaths::findExecutable(QStringLiteral("saned"));
    if (saned.isEmpty())
        saned = QStandardPaths::findExecutable(QStringLiteral("saned"), {QStringLiteral("/usr/sbin")});
    if (saned.isEmpty())
        return "saned is not installed (sane-utils)";
    // These files must exist before saned starts because it reads them from SANE_CONFIG_DIR.
    if (!m_dir.isValid() || !writeFile(m_dir.filePath(QStringLiteral("dll.conf")), "sheetfault\n")
        || !writeFile(m_dir.filePath(QStringLiteral("saned.conf")), "127.0.0.0/8\n") || !setBackend(settings))
        return "saned's configuration could not be written";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SANE_CONFIG_DIR"), m_dir.path());
    // This replaces any inherited LD_LIBRARY_PATH with the sane-backends folder beside the build's
    // program folder.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(SHEET_BIN_DIR "/../sane-backends"));
    m_saned.setProcessEnvironment(environment);
    // With the channels merged, the failure message below carries everything saned printed.
    m_saned.setProcessChannelMode(QProcess::MergedChannels);
    // Another run may take the address between the probe and saned's bind.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_address = freeLoopbackAddress();
        // saned is bound to the chosen address with -b and to the shared port with -p.
        m_saned.start(saned, {QStringLiteral("-l"), QStringLiteral("-e"), QStringLiteral("-d"), QStringLiteral("1"),
                              QStringLiteral("-b"), m_address, QStringLiteral("-p"), QString::number(kSanePort)});
        QElapsedTimer clock;
        clock.start();
        // Waits up to 10 s in 20 ms steps and stops early once saned exits.
        while (m_saned.state() != QProcess::NotRunning && !listening() && clock.elapsed() < 10000)
            QThread::msleep(20);
        if (listening())
            return QByteArray();
        // A saned that is up but not listening is killed and reaped before the next address is
        // tried, with five attempts in all.
        m_saned.kill();
        m_saned.waitForFinished(5000);
    }
    return "saned did not listen: " + m_saned.readAll();
}

bool SanedStandIn::setBackend(const QByteArray &settings) const
{
    return writeFile(m_dir.filePath(QStringLiteral("sheetfault.conf")), settings);
}

bool SanedStandIn::writeClientConfig(const QString &folder) const
{
    return QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/dll.conf"), "net\n")
           && writeFile(folder + QStringLiteral("/net.conf"), m_address.toLatin1() + '\n');
}

int SanedStandIn::signalConnections(int signal) const
{
    // The count is of the children found; whether each kill succeeded is not checked.
    const QList<qint64> pids = children();
    for (qint64 pid : pids)
        ::kill(pid_t(pid), signal);
    return pids.size();
}

void SanedStandIn::signalAll(int signal) const
{
    // Nothing is sent once saned has ended, children included.
    if (m_saned.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_saned.processId()), signal);
    signalConnections(signal);
}

bool SanedStandIn::listening() const
{
    // /proc/net/tcp: local address as little-endian hex, port, state 0A listening.
    const QStringList parts = m_address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    const QByteArray local = QStringLiteral("%1%2%3%4:%5")
                                 .arg(parts[3].toInt(), 2, 16, QLatin1Char('0'))
                                 .arg(parts[2].toInt(), 2, 16, QLatin1Char('0'))
                                 .arg(parts[1].toInt(), 2, 16, QLatin1Char('0'))
                                 .arg(parts[0].toInt(), 2, 16, QLatin1Char('0'))
                                 .arg(kSanePort, 4, 16, QLatin1Char('0'))
                                 .toUpper()
                                 .toLatin1();
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Each row reads "sl local_address rem_address st …". The header row never matches the wanted
    // address.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

QList<qint64> SanedStandIn::children() const
{
    QList<qint64> pids;
    // processId() is 0 when saned is not running, so no children are looked for.
    const qint64 parent = m_saned.processId();
    if (parent <= 0)
        return pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces.
        const QByteArray text = stat.readAll();
        // The name field is skipped up to the last ')' so parentheses or spaces inside it cannot
        // shift the fields. fields[0] is the state and fields[1] is the parent; zombies are left
        // out because they have already ended.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent && fields[0] != "Z")
            pids << pid;
    }
    return pids;
}
