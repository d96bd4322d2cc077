/*
 * Process helpers. startAndReadLine starts a child process and polls it until it prints one whole
 * line, giving up when it stops running or the deadline passes. useOwnIpcNamespace appends this
 * process's id to an environment variable that child processes inherit.
 */
#include "TestProcesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace TestProcesses {

QByteArray startAndReadLine(QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs)
{
    // The deadline starts before start(), so any time spent starting the process is taken from the
    // time left for reading.
    const QDeadlineTimer deadline(timeoutMs);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return QByteArray();
    while (!process.canReadLine()) {
        if (process.state() != QProcess::Running || deadline.hasExpired())
            return QByteArray();
        // Short waits let the loop notice an exited child or an expired deadline within about 100
        // ms.
        process.waitForReadyRead(100);
    }
    return process.readLine().trimmed();
}

void useOwnIpcNamespace()
{
    qputenv("SHEET_IPC_NAMESPACE",
            qgetenv("SHEET_IPC_NAMESPACE") + '-' + QByteArray::number(QCoreApplication::applicationPid()));
}

} // namespace TestProcesses
