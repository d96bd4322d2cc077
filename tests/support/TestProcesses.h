#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Helper programs and stand-ins started by tests.
namespace TestProcesses {

// Starts `program` on `process` (set up by the caller) and returns its first
// line of output, trimmed: the line a helper prints once it is ready. Empty
// when the program does not start, ends or says nothing within `timeoutMs`.
QByteArray startAndReadLine(QProcess &process, const QString &program, const QStringList &arguments,
                            int timeoutMs = 10000);

// Appends this process's id to SHEET_IPC_NAMESPACE, so that no other run of
// the same test (a parallel one, or the leftovers of a killed one) meets
// this one's windows, pipes or instance keys.
void useOwnIpcNamespace();

} // namespace TestProcesses
