/*
 * Keeps the crash dump's name prefix, time pattern and suffix in one place, so the installed
 * handler and dumpFileName() build identical file names.
 */
#include "CrashHandler.h"

#include "CrashDump.h"
#include "Loggers.h"

namespace {
const QString kPrefix = QStringLiteral("Duzeviduz-");
const QString kTimePattern = QStringLiteral("HH-mm-ss-zzz");
const QString kSuffix = QStringLiteral(".bmp");
}

void CrashHandler::install()
{
    // The logger's descriptor is handed over at install time, so the crash path can write its
    // Fatal line straight to the main log.
    CrashDump::install(kPrefix, kTimePattern, kSuffix, &g_dovavodarLogger.descriptor());
}

QString CrashHandler::dumpFileName(const QTime &time)
{
    return CrashDump::dumpFileName(kPrefix, kTimePattern, kSuffix, time);
}
