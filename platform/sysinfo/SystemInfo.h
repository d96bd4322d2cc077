#pragma once

#include <QString>
#include <QStringList>

// Facts about the machine for the console's start-up and scan page.
namespace SystemInfo {

// Total physical memory in bytes, and in whole megabytes (bytes / 1048576).
qint64 totalMemoryBytes();
int memorySizeMB();

// The operating system's product name ("Debian GNU/Linux 12 (bookworm)")
// and its word size, 64 or 32.
QString osName();
int osWordSize();

// Free bytes of the file system holding `path`, all of them, not only those
// open to this user; -1 when `path` does not exist or cannot be queried.
qint64 diskFreeBytes(const QString &path);
// The same in whole megabytes; 0 when the query fails.
qint64 diskFreeMB(const QString &path);

// The processor's model name; empty when the system does not say.
QString processorName();

// Hardware addresses ("AA:BB:CC:DD:EE:FF") of the network interfaces in the
// system's order, leaving out loopback and interfaces without one; and the
// first of them (empty when there is none).
QStringList hardwareAddresses();
QString macAddress();

}
