#include "DeskTest.h"

#include "InstallAppFonts.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

QtMessageHandler g_previous = nullptr;
QStringList g_failures;

bool failsTest(QtMsgType type, const QString &message)
{
    if (type == QtWarningMsg)
        return message.contains(QLatin1String("QObject::connect"));
    if (type == QtCriticalMsg)
        return message.startsWith(QLatin1String("DeskModal:"));
    return false;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previous)
        g_previous(type, context, message);
    if (failsTest(type, message)) {
        g_failures.append(message);
        QTest::qFail(qUtf8Printable(message), context.file ? context.file : "", context.line);
    }
}

} // namespace

namespace DeskTest {

int run(QObject *testObject, int argc, char **argv)
{
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        qCritical("no temporary working directory: %s", qUtf8Printable(workDir.errorString()));
        return 1;
    }
    InstallAppFonts();

    // QTest installs its own message handler when it starts logging, so ours
    // goes in after that and hands every message on to it.
    QTest::qInit(testObject, argc, argv);
    g_previous = qInstallMessageHandler(handler);
    int result = QTest::qRun();
    qInstallMessageHandler(g_previous);
    QTest::qCleanup();
    if (result == 0 && !g_failures.isEmpty())
        result = 1;
    return result;
}

QStringList failures()
{
    return g_failures;
}

QString screenshotPath(const QString &area, const QString &name)
{
    // SHEET_SCREENSHOT_DIR in the environment keeps a run's pictures apart
    // (the X server's from the offscreen ones).
    const QDir dir(qEnvironmentVariable("SHEET_SCREENSHOT_DIR", QStringLiteral(SHEET_SCREENSHOT_DIR)) + QLatin1Char('/')
                   + area);
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

} // namespace DeskTest
