/*
 * Free space comes from an installed provider when there is one, and otherwise from
 * `QStorageInfo`. `estimate` turns free MB into a low and a high student count.
 */
#include "DiskSpace.h"

#include <QDebug>
#include <QStorageInfo>

namespace {

DiskSpace::Provider &provider()
{
    static DiskSpace::Provider installed;
    return installed;
}

qint64 storageFreeMB(const QString &path)
{
    const QStorageInfo storage(path);
    if (path.isEmpty() || !storage.isValid() || !storage.isReady()) {
        qDebug() << "ERROR: Call to GetDiskFreeSpaceEx() failed.";
        return 0;
    }
    // What the program may write: the space reserved for the superuser
    // holds no scans.
    return storage.bytesAvailable() / 1024 / 1024;
}

} // namespace

void DiskSpace::setProvider(Provider installed)
{
    provider() = std::move(installed);
}

qint64 DiskSpace::freeMB(const QString &path)
{
    return provider() ? provider()(path) : storageFreeMB(path);
}

bool DiskSpace::estimate(int freeMB, int minimumMB, int pageType, Estimate &estimate)
{
    // Free space must be strictly above the minimum: with 500 free and a minimum of 500 there is
    // no estimate.
    if (minimumMB >= freeMB)
        return false;
    const bool a3 = pageType == 0;
    // For example, 4800 MB on A3 gives 4800/32 = 150 to 4800/24 = 200. On other paper it gives 300
    // to 400.
    estimate.low = freeMB / (a3 ? 32 : 16);
    estimate.high = freeMB / (a3 ? 24 : 12);
    return true;
}
