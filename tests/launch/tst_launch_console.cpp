// The real Sheetlaunch starting the real Sheetserver and Sheetdesk in a
// temporary program folder.
#include "ExamServiceStandIn.h"
#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "RuntimeDir.h"
#include "TestProcesses.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

class TestLaunchConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void exitCommandEndsAllThree();
    void killedConsoleEndsTheServer();

private:
    // Returns null when any preparation step fails, so the callers only need to QVERIFY the
    // result.
    QProcess *startAll(ProgramFolder &folder);

    ExamServiceStandIn m_service;
};

void TestLaunchConsole::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QVERIFY(m_service.start());
}

void TestLaunchConsole::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

// Asks ProcessControl to end all three programs by name after every slot, whether it passed or
// failed.
void TestLaunchConsole::cleanup()
{
    for (const char *name : {"Sheetserver", "Sheetdesk", "Sheetlaunch"})
        ProcessControl::endProgram(QLatin1String(name));
}

QProcess *TestLaunchConsole::startAll(ProgramFolder &folder)
{
    if (!folder.isValid() || !m_service.reset())
        return nullptr;
    for (const char *name : {"Sheetlaunch", "Sheetserver", "Sheetdesk"}) {
        if (!folder.addProgram(QLatin1String(name)))
            return nullptr;
    }
    const QJsonObject conf{{"VersionHost", QStringLiteral("http://127.0.0.1:%1").arg(m_service.port())},
                           {"data", QJsonObject{{"ServiceUri", "http://127.0.0.1:1/exam-scan-webapp/api/scan/"},
                                                {"CheckUpdateRetryTime", "1"},
                                                {"GetUpgradeInfoTimeOut", "3000"}}}};
    if (!folder.writeVelmo() || !folder.writeConf(QJsonDocument(conf).toJson()))
        return nullptr;
    return folder.start(QStringLiteral("Sheetlaunch"));
}

void TestLaunchConsole::exitCommandEndsAllThree()
{
    // The server with every SANE backend the system lists: SANE ends in
    // order when the server is asked to end, not among its exit handlers.
    ProgramFolder folder;
    QVERIFY(folder.writeSources("SaneDiscovery=true\n"));
    const QByteArray testConfig = qgetenv("SANE_CONFIG_DIR");
    // Set only for the span of startAll, so the programs started there see the system SANE
    // configuration. It is restored before the test goes on.
    qputenv("SANE_CONFIG_DIR", "/etc/sane.d");
    QProcess *launcher = startAll(folder);
    qputenv("SANE_CONFIG_DIR", testConfig);
    QVERIFY(launcher);
    // The console window is the first sign of a start and gets 20 s. On failure, describe()
    // supplies the message.
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::consoleTitle(), launcher, 20000),
             ProgramFolder::describe(launcher).constData());
    QVERIFY(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), launcher));
    QVERIFY(ProgramFolder::waitForWindow(WindowProtocol::launcherTitle(), launcher));
    QVERIFY(QFileInfo::exists(folder.path(QStringLiteral("JVData.db"))));
    QVERIFY(QFileInfo(folder.path(QStringLiteral("log"))).isDir());

    // The launcher ends inside its handler, so the send sees no acknowledgement.
    WindowMessenger::send(WindowProtocol::launcherTitle(), 9, 0, QByteArray());
    QVERIFY(launcher->waitForFinished(10000));
    // A clean end through the exit command gives exit code 0.
    QCOMPARE(launcher->exitCode(), 0);
    QTRY_VERIFY(!ProcessControl::isProgramRunning(QStringLiteral("Sheetdesk")));
    QTRY_VERIFY(!ProcessControl::isProgramRunning(QStringLiteral("Sheetserver")));
    // Asked to end, the server ended by itself, and in order.
    QVERIFY(folder.logText().contains(QStringLiteral("[Sheetserver::endInOrder]:asked to end")));
    QVERIFY(folder.logText().contains(QStringLiteral("==========sheetserver end==========")));
    QVERIFY(!folder.logText().contains(QStringLiteral("[Fatal]")));
    // No Divav-* entries may remain in the folder once everything has ended.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("Divav-*")}), QStringList());
}

void TestLaunchConsole::killedConsoleEndsTheServer()
{
    ProgramFolder folder;
    QProcess *launcher = startAll(folder);
    QVERIFY(launcher);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::consoleTitle(), launcher, 20000),
             ProgramFolder::describe(launcher).constData());
    QVERIFY(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), launcher));

    // Exactly one Sheetdesk must have been ended. The server must then disappear within 5 s
    // without the test touching it.
    QCOMPARE(ProcessControl::endProgram(QStringLiteral("Sheetdesk")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessControl::isProgramRunning(QStringLiteral("Sheetserver")), 5000);
    // The fatal box is open; the launcher waits in it for the exit command.
    QTest::qWait(500);
    // Still running half a second later, so the launcher did not end by itself when its programs
    // went.
    QCOMPARE(launcher->state(), QProcess::Running);
    // Message 9 is the exit command, which ends the launcher with code 0.
    WindowMessenger::send(WindowProtocol::launcherTitle(), 9, 0, QByteArray());
    QVERIFY(launcher->waitForFinished(10000));
    QCOMPARE(launcher->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestLaunchConsole)
#include "tst_launch_console.moc"
