#include "LibraryPin.h"

#include <QFileInfo>

#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<bool> g_requested{false};
std::atomic<bool> g_held{false};

} // namespace

QByteArray LibraryPin::libraryPath()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&LibraryPin::libraryPath), &info) == 0 || !info.dli_fname)
        return QByteArray();
    return QByteArray(info.dli_fname);
}

QString LibraryPin::libraryFolder()
{
    return QFileInfo(QString::fromLocal8Bit(libraryPath())).absolutePath();
}

void LibraryPin::request()
{
    g_requested = true;
}

void LibraryPin::holdIfRequested()
{
    if (!g_requested || g_held.exchange(true))
        return;
    // Never closed: the library and what it loaded stay until the process ends.
    dlopen(libraryPath().constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool LibraryPin::held()
{
    return g_requested;
}
