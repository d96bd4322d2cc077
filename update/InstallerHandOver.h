#pragma once

#include <QString>

#include <functional>

// Hands the unpacked installer package to the desktop, which starts the
// installer on it. Tests replace the handler to record the hand-over.
class InstallerHandOver
{
public:
    using Handler = std::function<bool(const QString &installerPath)>;

    // False when the package could not be handed over.
    static bool open(const QString &installerPath);

    // Replaces the desktop's handler; an empty handler restores it.
    static void setHandler(Handler handler);
};
