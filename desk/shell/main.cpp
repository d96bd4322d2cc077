/*
 * Starts the console. It refuses a second instance through a shared-memory segment, gathers engine
 * and machine details into DeskGlobalData and connects the assistant pipe when one exists. It then
 * builds the application and installs fonts, Qt's Chinese texts and the crash handler. After
 * looking up the public address, it loads the configuration, sets the service base URL and
 * registers StudentItemInfo for signals before showing the main window. A second instance exits
 * with 0, and a failed lock or a failed window start exits with 1.
 */
#include "CrashHandler.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "InstallAppFonts.h"
#include "Loggers.h"
#include "NamedPipe.h"
#include "PublicAddress.h"
#include "QtTranslations.h"
#include "StudentItemInfo.h"
#include "RWZadeVudiConf.h"
#include "RwOmr.h"
#include "SharedSegment.h"
#include "Sheetdesk.h"
#include "SystemInfo.h"

#include <QApplication>
#include <QDebug>

namespace {

QString GetMacAddress()
{
    return SystemInfo::macAddress();
}

QString GetCpuName()
{
    return SystemInfo::processorName();
}

int GetMemorySizeMB()
{
    return SystemInfo::memorySizeMB();
}

// For example, an OS name followed by "64位" when the word size is 64, and "32位" for any other word
// size.
QString GetOsInfo()
{
    return SystemInfo::osName() + QLatin1Char(' ')
        + (SystemInfo::osWordSize() == 64 ? QStringLiteral("64位") : QStringLiteral("32位"));
}

}

int main(int argc, char **argv)
{
    FileLogger::createLogFolder();

    // The segment lives for the whole of main, and creating it serves as the single-instance lock.
    SharedSegment instance(QStringLiteral("sheetdesk"));
    if (!instance.create(1, QSharedMemory::ReadWrite)) {
        if (instance.error() == QSharedMemory::AlreadyExists) {
            qDebug() << "This is not the first instance";
            return 0;
        }
        // Not a second instance: the lock failed (e.g. on a runtime folder
        // that is not ours), or the segment did with the lock ours.
        g_dovavodarLogger(3) << "[main]:cannot take the single-instance lock:" << instance.errorString();
        qCritical().noquote() << "cannot take the single-instance lock:" << instance.errorString();
        return 1;
    }

    // Zero-filled, so the text the engine writes stays terminated for fromUtf8.
    char engineVersion[RwOmrVersionSize] = {};
    RwOmrVersion(engineVersion);
    DeskGlobalData::g_strEngineVersion = QString::fromUtf8(engineVersion);

    DeskGlobalData::g_strMacAddr = GetMacAddress();
    DeskGlobalData::g_strCPUInfo = GetCpuName();
    DeskGlobalData::g_iMemSize = GetMemorySizeMB();
    DeskGlobalData::g_strOSInfo = GetOsInfo();

    // Without the assistant service the wait fails at once and the console
    // runs without its pipe; nothing is ever written to it.
    const QString pipeName = QStringLiteral("\\\\.\\pipe\\JV_SCAN_DuzeviduzPipe");
    if (NamedPipe::waitNamedPipe(pipeName, NamedPipe::WaitForever))
        DeskGlobalData::g_hDuzeviduzPipe = NamedPipe::createFile(pipeName);

    // The library paths are added before QApplication is built, so plugins are looked up in these
    // folders from the start.
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QCoreApplication::addLibraryPath(QStringLiteral("./"));
    QApplication app(argc, argv);

    InstallAppFonts();
    QtTranslations::install(&app);
    CrashHandler::install();

    DeskGlobalData::g_strIPAddr = PublicAddress::GetPublicIp();

    RWZadeVudiConf *conf = RWZadeVudiConf::instance();
    const QByteArray content = conf->readConfFile();
    if (!content.isEmpty())
        conf->setScanConfig(content);
    GlobalData::setBaseUrl(conf->getServiceUri());

    qRegisterMetaType<StudentItemInfo>("StudentItemInfo");
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo&");

    Sheetdesk desk;
    if (desk.startFailed())
        return 1;
    desk.show();
    return app.exec();
}
