#pragma once

#include <QString>

// Finding, ending and starting programs by their executable file name, and
// handing files to the desktop. Names are compared exactly, case included.
namespace ProcessControl {

// Whether a live process whose executable file name is exactly `name` runs
// (any user's; processes that have ended but were not yet reaped do not count).
bool isProgramRunning(const QString &name);

// Kills (SIGKILL) the current user's processes named `name`, except this
// process, and waits up to a few seconds for them to be gone. Returns how
// many were killed.
int endProgram(const QString &name);

// The absolute path of `name` in the program folder.
QString programPath(const QString &name);

// Starts `name` from the program folder by its absolute path, detached, with
// no arguments and its output discarded. False when it could not be started.
bool startProgram(const QString &name);

// Opens a file or folder with the desktop's default handler (xdg-open),
// detached. False when the handler could not be started.
bool openWithDesktop(const QString &filePath);

}
