#include "Updater.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    // "./" paths name the program folder, whoever started the updater.
    QDir::setCurrent(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QCoreApplication::addLibraryPath(QStringLiteral("./"));
    QApplication a(argc, argv);
    Updater w;
    w.show();
    return a.exec();
}
