#pragma once

#include <QByteArray>
#include <QString>

// The source manager's own library file, and what keeps it in memory. A
// reader left inside a device that stopped answering still runs code of this
// library and of SANE: once there is one, the library stays loaded for the
// rest of the process and SANE is never ended.
namespace LibraryPin {

QByteArray libraryPath();
QString libraryFolder();
// Keeps the library loaded until the process ends.
void hold();
bool held();

} // namespace LibraryPin
