#pragma once

#include <QByteArray>
#include <QString>

// The source manager's own library file, and what keeps it in memory. The
// application may unload the library at any moment, but threads of the
// library may be inside SANE then (its start, a job's reader, a call waited
// for): unmapped under them, they would return into nothing. So the library
// holds a reference to itself while SANE runs, taken and let go at the end of
// the application's calls, while the application holds its own: an unload
// then only drops the application's reference, and the library, with SANE
// and the manager's state, stays until the application loads it again (or
// for good). A call left inside a device that stopped answering keeps the
// library for the rest of the process, as it may return whenever it likes.
namespace LibraryPin {

QByteArray libraryPath();
QString libraryFolder();
// A call was left behind: the library stays loaded until the process ends.
// Any thread.
void request();
// At the end of each of the application's calls: the library holds its
// own reference while `needed` (SANE runs) or a call was left behind, and
// lets go of it once neither is so.
void keepWhile(bool needed);
// The library outlives the application's unloads: its own reference is held.
bool held();

} // namespace LibraryPin
