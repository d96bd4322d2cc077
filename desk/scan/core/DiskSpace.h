#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The free space of the image store and how many more students it holds.
class DiskSpace
{
public:
    // Free MB of the file system holding `path`; a test installs its own.
    using Provider = std::function<qint64(const QString &path)>;

    // An empty provider restores the file system's own figure.
    static void setProvider(Provider provider);

    // The free space the program may use in MB, rounded down; 0 when
    // `path` names no existing file or folder.
    static qint64 freeMB(const QString &path);

    struct Estimate
    {
        int low = 0;
        int high = 0;
    };
    // Students that still fit in `freeMB` on paper `pageType` (0 is A3, whose
    // pages are larger). False, `estimate` untouched, while `minimumMB` is
    // not below the free space.
    static bool estimate(int freeMB, int minimumMB, int pageType, Estimate &estimate);
};
