#pragma once

#include <QString>
#include <QTime>

// Sheetdesk's handler of a crash: it writes the dump file
// "Duzeviduz-HH-mm-ss-zzz.bmp" into the working directory and logs one Fatal
// line with the signal and the fault address to the console's main log. No
// dialog: none can be shown safely from a signal handler.
namespace CrashHandler {

void install();

// The dump file name of a crash at `time`.
QString dumpFileName(const QTime &time);

}
