#pragma once

#include <QByteArray>
#include <QString>

// The source manager's own library file, and what keeps it in memory. A call
// left inside a device that stopped answering (a job's reader, or a call
// made for the application) still runs code of this library: once there is
// one, the library stays loaded for the rest of the process, from the end of
// the application's call into it on. SANE ends once that call has returned
// (SaneGate).
namespace LibraryPin {

QByteArray libraryPath();
QString libraryFolder();
// Asks for the library to be kept loaded until the process ends. Any
// thread; the loader is left alone here, since the application may be
// unloading the library at this moment and waiting for the caller.
void request();
// Keeps the library loaded when that was asked for. Only on a call of the
// application into the library, never while it is being unloaded.
void holdIfRequested();
// A call was left behind: the library is or is about to be kept loaded.
bool held();

} // namespace LibraryPin
