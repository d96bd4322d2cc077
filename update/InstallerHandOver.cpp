/*
 * Opens the installer package through a replaceable handler, falling back to the desktop's opener.
 */
#include "InstallerHandOver.h"

#include "ProcessControl.h"

namespace {
InstallerHandOver::Handler &handler()
{
    // Function-local static, empty until setHandler() stores one.
    static InstallerHandOver::Handler h;
    return h;
}
}

bool InstallerHandOver::open(const QString &installerPath)
{
    if (handler())
        return handler()(installerPath);
    return ProcessControl::openWithDesktop(installerPath);
}

void InstallerHandOver::setHandler(Handler h)
{
    handler() = std::move(h);
}
