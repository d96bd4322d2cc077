/*
 * Gathers machine facts from sysconf, Qt's system, storage and network classes, and /proc/cpuinfo.
 * Each function stands alone, keeps no state and reports failure as 0, -1 or an empty value rather
 * than as an error.
 */
#include "SystemInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStorageInfo>
#include <QSysInfo>

#include <iterator>
#include <unistd.h>

namespace SystemInfo {

qint64 totalMemoryBytes()
{
    // Both sysconf values are -1 on failure. The product is taken in 64 bits, so large memory
    // cannot overflow a 32-bit long.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return qint64(pages) * pageSize;
}

int memorySizeMB()
{
    // Truncates to whole MiB: 8589934592 bytes give 8192, and a failed query gives 0.
    return int(totalMemoryBytes() / 1048576);
}

QString osName()
{
    return QSysInfo::prettyProductName();
}

int osWordSize()
{
    // The kernel's word size, not this build's: a 32-bit build on a 64-bit
    // system still reports 64.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? 64 : 32;
}

qint64 diskFreeBytes(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return -1;
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return -1;
    return storage.bytesFree();
}

qint64 diskFreeMB(const QString &path)
{
    const qint64 bytes = diskFreeBytes(path);
    // A failed query (-1) becomes 0. Otherwise the result is truncated to whole MiB, so 1536 MiB
    // plus a few bytes give 1536.
    return bytes < 0 ? 0 : bytes / 1024 / 1024;
}

QString processorName()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // x86 names the model per processor; other machines name it once.
    static const char *const keys[] = {"model name", "Model", "Hardware", "cpu model", "cpu"};
    QString fallback;
    // Rank of the best key seen so far. Starting past the end means there is no fallback yet. The
    // inner loop tries only better-ranked keys, so a later line can only improve the result: after
    // "Hardware" (rank 2), a "Model" line (rank 1) replaces it.
    int fallbackRank = int(std::size(keys));
    for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        for (int rank = 0; rank < fallbackRank; ++rank) {
            if (key == keys[rank] && !value.isEmpty()) {
                if (rank == 0)
                    return value;
                fallback = value;
                fallbackRank = rank;
                break;
            }
        }
    }
    return fallback;
}

QStringList hardwareAddresses()
{
    QStringList addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QString address = iface.hardwareAddress();
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack) || address.isEmpty()
            || address == QLatin1String("00:00:00:00:00:00"))
            continue;
        addresses.append(address);
    }
    return addresses;
}

QString macAddress()
{
    // value(0) yields an empty string when no interface qualifies, instead of failing on an empty
    // list.
    return hardwareAddresses().value(0);
}

}
