/*
 * Builds a throwaway program folder on a QTemporaryDir. Files are written by relative path,
 * programs are copied from SHEET_BIN_DIR, and that folder's shared libraries are linked in. The
 * source manager's settings, journal and logs are written and read beside them. Processes started
 * here stay in m_processes until the destructor kills and deletes them. waitForWindow polls
 * WindowMessenger while pumping this process's events.
 */
#include "ProgramFolder.h"

#include "WindowMessenger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

ProgramFolder::~ProgramFolder()
{
    // Each process still running gets SIGKILL and up to five seconds to be reaped, so no QProcess
    // is deleted while its child runs.
    for (QProcess *process : qAsConst(m_processes)) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
    }
}

QString ProgramFolder::path(const QString &name) const
{
    // An empty name gives the folder itself, which start() uses as the working directory.
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

bool ProgramFolder::write(const QString &name, const QByteArray &content) const
{
    const QString file = path(name);
    // Making the parent lets names such as "conf/conf.json" work; mkpath also succeeds when the
    // folder already exists.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(content) == content.size();
}

bool ProgramFolder::copyFromBin(const QString &name) const
{
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(path(name));
    return QFile::copy(QDir(QStringLiteral(SHEET_BIN_DIR)).filePath(name), path(name));
}

bool ProgramFolder::linkLibraries() const
{
    const QDir bin(QStringLiteral(SHEET_BIN_DIR));
    for (const QFileInfo &library : bin.entryInfoList({QStringLiteral("*.so*")}, QDir::Files)) {
        // QFile::link fails on an existing name, so libraries linked by an earlier addProgram are
        // skipped, which keeps repeated calls succeeding.
        if (QFileInfo::exists(path(library.fileName())))
            continue;
        // The first failing link stops the loop and leaves the links already made in place.
        if (!QFile::link(library.absoluteFilePath(), path(library.fileName())))
            return false;
    }
    return true;
}

bool ProgramFolder::addSourceManager(const QByteArray &ini) const
{
    return QDir(path()).mkpath(QStringLiteral("pages")) && copyFromBin(QLatin1String(kSourceManager))
        && writeSources(ini);
}

bool ProgramFolder::writeSources(const QByteArray &ini) const
{
    // Example: "[Source1]\n…" is written as "SaneDiscovery=false\n[Source1]\n…". An ini containing
    // "SaneDiscovery=" anywhere, whatever its value, is written unchanged.
    const QByteArray discovery = ini.contains("SaneDiscovery=") ? QByteArray() : QByteArray("SaneDiscovery=false\n");
    return write(QStringLiteral("twain_sources.ini"), discovery + ini);
}

QStringList ProgramFolder::journal() const
{
    QFile file(path(QStringLiteral("twain_sources.journal")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    // A missing journal gives an empty list; SkipEmptyParts drops the empty piece after the final
    // newline.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ProgramFolder::clearJournal() const
{
    QFile::remove(path(QStringLiteral("twain_sources.journal")));
}

QString ProgramFolder::logText() const
{
    QString text;
    // Files from every subfolder are joined in QDirIterator's order, which is unsorted, and
    // unreadable files are skipped.
    QDirIterator it(path(QStringLiteral("log")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QProcess *ProgramFolder::start(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess;
    m_processes.append(process);
    process->setWorkingDirectory(path());
    process->start(path(program), arguments);
    // The result is ignored; a program that failed to start shows as NotRunning, which describe()
    // reports.
    process->waitForStarted();
    return process;
}

bool ProgramFolder::waitForWindow(const QString &title, const QProcess *process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Checks about every 20 ms. The deadline is checked before the process state, and both are
    // checked only while no window is found.
    while (!WindowMessenger::find(title)) {
        if (deadline.hasExpired() || (process && process->state() == QProcess::NotRunning))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QByteArray ProgramFolder::describe(QProcess *process)
{
    // The numbers are QProcess enum values: "state 0, exit 1/0" is NotRunning after exit code 1
    // with a normal exit.
    return "state " + QByteArray::number(process->state()) + ", exit " + QByteArray::number(process->exitCode()) + "/"
        + QByteArray::number(process->exitStatus()) + ", stderr: " + process->readAllStandardError();
}
