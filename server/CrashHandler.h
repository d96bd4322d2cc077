#pragma once

#include <QString>
#include <QTime>

// Sheetserver's handler of a crash: it writes the dump file
// "Divav-HH-mm-ss-zzz.bmp" into the working directory and logs one Fatal
// line with the signal and the fault address to the "Zaror_" log. No dialog.
namespace CrashHandler {

void install();

// The dump file name of a crash at `time`.
QString dumpFileName(const QTime &time);

}
