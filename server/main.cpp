#include "CrashHandler.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "JVUploadImageFile.h"
#include "NamedPipe.h"
#include "QuitSignal.h"
#include "RWZadeVudiConf.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"
#include "SharedSegment.h"
#include "Sheetserver.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char **argv)
{
    FileLogger::createLogFolder();

    SharedSegment instance(QStringLiteral("sheetserver"));
    if (!instance.create(1, QSharedMemory::ReadWrite)) {
        if (instance.error() == QSharedMemory::AlreadyExists) {
            qDebug() << "This is not the first instance";
            return 0;
        }
        // Not a second instance: the lock failed (e.g. on a runtime folder
        // that is not ours), or the segment did with the lock ours.
        g_zarorLogger(3) << "[main]:cannot take the single-instance lock:" << instance.errorString();
        qCritical().noquote() << "cannot take the single-instance lock:" << instance.errorString();
        return 1;
    }

    // Without the assistant service the wait fails at once and the server
    // runs without its pipe.
    const QString pipeName = QStringLiteral("\\\\.\\pipe\\JV_SCAN_ServicePipe");
    if (NamedPipe::waitNamedPipe(pipeName, NamedPipe::WaitForever))
        GlobalData::g_hServicePipe = NamedPipe::createFile(pipeName);

    char engineVersion[RwOmrVersionSize] = {};
    RwOmrVersion(engineVersion);

    g_zarorLogger(1) << "==========sheetserver start==========";

    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QCoreApplication::addLibraryPath(QStringLiteral("./"));
    QApplication app(argc, argv);

    CrashHandler::install();

    RWZadeVudiConf *conf = RWZadeVudiConf::instance();
    const QByteArray content = conf->readConfFile();
    if (!content.isEmpty())
        conf->setScanConfig(content);
    GlobalData::setBaseUrl(conf->getServiceUri());

    // Taken before the window exists: a request that comes meanwhile waits
    // in the signal's pipe.
    QuitSignal *quit = QuitSignal::install();
    Sheetserver server;
    if (server.startFailed())
        return 1;
    if (quit)
        QObject::connect(quit, &QuitSignal::requested, &server, &Sheetserver::endInOrder);
    const int code = app.exec();
    // The uploader ends its pass before the program's objects go.
    JVUploadImageFile::Instance()->stop();
    g_zarorLogger(1) << "==========sheetserver end==========";
    return code;
}
