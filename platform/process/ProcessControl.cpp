#include "ProcessControl.h"

#include "RuntimeDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QVector>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// One entry of /proc: its id and whether it is still alive.
struct ProcEntry
{
    pid_t pid = 0;
    bool zombie = false;
};

QString readProcFile(pid_t pid, const char *file)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll());
}

// The state letter of /proc/<pid>/stat; the command name in parentheses may
// itself hold blanks and parentheses, so look after the last ')'.
QChar processState(pid_t pid)
{
    const QString stat = readProcFile(pid, "stat");
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0 || close + 2 >= stat.size())
        return QChar();
    return stat.at(close + 2);
}

bool isGone(pid_t pid)
{
    const QChar state = processState(pid);
    return state.isNull() || state == QLatin1Char('Z') || state == QLatin1Char('X');
}

// The executable's file name: the target of /proc/<pid>/exe when we may read
// it, else the first word of the command line (other users' processes).
QString executableName(pid_t pid)
{
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.isEmpty()) {
        const QLatin1String deleted(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return QFileInfo(exe).fileName();
    }
    const QString cmdline = readProcFile(pid, "cmdline");
    const QString first = cmdline.left(cmdline.indexOf(QChar(0)));
    return QFileInfo(first).fileName();
}

uid_t ownerOf(pid_t pid, bool *ok)
{
    struct stat st;
    *ok = ::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) == 0;
    return st.st_uid;
}

// With an IPC namespace set (parallel tests), only processes started in the
// same namespace count, like window titles and instance keys. Processes whose
// environment we may not read are outside it.
bool inNamespace(pid_t pid, const QByteArray &entry)
{
    if (entry.isEmpty())
        return true;
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(entry);
}

QVector<pid_t> livePidsNamed(const QString &name)
{
    QVector<pid_t> pids;
    if (name.isEmpty())
        return pids;
    const QString ns = RuntimeDir::ipcNamespace();
    const QByteArray nsEntry = ns.isEmpty() ? QByteArray() : "SHEET_IPC_NAMESPACE=" + ns.toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || isGone(pid))
            continue;
        if (executableName(pid) == name && inNamespace(pid, nsEntry))
            pids.append(pid);
    }
    return pids;
}

bool startDiscardingOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

}

namespace ProcessControl {

bool isProgramRunning(const QString &name)
{
    return !livePidsNamed(name).isEmpty();
}

int endProgram(const QString &name)
{
    const pid_t self = ::getpid();
    const uid_t me = ::getuid();
    QVector<pid_t> killed;
    for (const pid_t pid : livePidsNamed(name)) {
        bool ok = false;
        if (pid == self || ownerOf(pid, &ok) != me || !ok)
            continue;
        if (::kill(pid, SIGKILL) == 0)
            killed.append(pid);
    }
    // Like "taskkill /f": the caller goes on once the processes have ended.
    QElapsedTimer clock;
    clock.start();
    for (const pid_t pid : qAsConst(killed)) {
        while (!isGone(pid) && clock.elapsed() < 3000)
            QThread::msleep(5);
    }
    return killed.size();
}

QString programPath(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

bool startProgram(const QString &name)
{
    if (name.isEmpty())
        return false;
    return startDiscardingOutput(programPath(name), {});
}

bool openWithDesktop(const QString &filePath)
{
    if (filePath.isEmpty())
        return false;
    // An absolute path can never be taken for an option of the handler.
    return startDiscardingOutput(QStringLiteral("xdg-open"), {QFileInfo(filePath).absoluteFilePath()});
}

}
