#include "LibraryPin.h"

#include <QFileInfo>

#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<bool> g_requested{false};
// The library's reference to itself; only the application's thread touches it.
void *g_self = nullptr;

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

void LibraryPin::keepWhile(bool needed)
{
    needed = needed || g_requested;
    if (needed && !g_self) {
        g_self = dlopen(libraryPath().constData(), RTLD_NOW | RTLD_NOLOAD);
    } else if (!needed && g_self) {
        // The application's own reference outlasts its call: nothing is unmapped here.
        dlclose(g_self);
        g_self = nullptr;
    }
}

bool LibraryPin::held()
{
    return g_self != nullptr;
}
