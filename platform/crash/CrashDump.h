#pragma once

#include <QString>
#include <QTime>

#include <atomic>

// The process-wide handler of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP). On a crash it writes a dump file into the
// working directory, named prefix + local time in `timePattern` + suffix,
// holding the signal, the fault and instruction addresses and a backtrace;
// then, when `logFd` points to an open descriptor, it appends the log line
//   [date time][thread][Fatal]\t程序崩溃! 错误码：<signal>错误地址: <address>
// (both numbers in lower-case hexadecimal); then the process ends by the
// signal. The handler uses only async-signal-safe calls: it never takes the
// logger's lock, and local time comes from the UTC offset taken at install.
namespace CrashDump {

// `timePattern` takes the Qt time letters H, HH, h, hh, m, mm, s, ss, z, zzz
// (24-hour clock); any other character, or text in single quotes, is literal.
// `logFd` must stay valid for the life of the process (a logger's descriptor()).
void install(const QString &prefix, const QString &timePattern, const QString &suffix,
             const std::atomic<int> *logFd);

// The name of the dump file for a crash at `time`, exactly as the handler
// would build it.
QString dumpFileName(const QString &prefix, const QString &timePattern, const QString &suffix,
                     const QTime &time);

}
