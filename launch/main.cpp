#include "CrashDump.h"
#include "InstallAppFonts.h"
#include "SharedSegment.h"
#include "Sheetlaunch.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    // The database, "./config.ini" and the programs started from here are
    // those of the program folder, whichever folder the launcher was started from.
    QDir::setCurrent(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());

    SharedSegment instance(QStringLiteral("sheetlaunch"));
    if (!instance.create(1, QSharedMemory::ReadWrite)) {
        if (instance.error() == QSharedMemory::AlreadyExists) {
            qDebug() << "This is not the first instance";
            return 0;
        }
        // Not a second instance: the lock failed (e.g. on a runtime folder
        // that is not ours), or the segment did with the lock ours.
        qCritical().noquote() << "cannot take the single-instance lock:" << instance.errorString();
        return 1;
    }

    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QCoreApplication::addLibraryPath(QStringLiteral("./"));
    QApplication app(argc, argv);

    InstallAppFonts();
    CrashDump::install(QStringLiteral("Sheetlaunch-"), QStringLiteral("HH-mm-ss-zzz"), QStringLiteral(".bmp"), nullptr);

    Sheetlaunch launcher;
    launcher.show();
    launcher.hide();
    return app.exec();
}
