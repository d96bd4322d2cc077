#include "ExamServiceStandIn.h"
#include "PlantedRuntimeDir.h"
#include "ProcessControl.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
const QStringList kPrograms = {"Sheetserver", "Sheetdesk", "Sheetupdate"};

// Creates the parent folders first; returns false when the file cannot be opened or fewer bytes
// than given were written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Each line of started.log becomes a list of its tab-separated fields, program name first; a
// missing log gives an empty list, which tests read as nothing started.
QList<QStringList> startedLines(const QDir &folder)
{
    QList<QStringList> lines;
    QFile log(folder.filePath("started.log"));
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QString &line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts))
        lines << line.split('\t');
    return lines;
}
}

// The built Sheetlaunch, copied into a temporary program folder with the
// stand-in programs and started as the operator would, from another folder.
class TestSheetlaunch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runsFromProgramFolder();
    void watchedProgramDies();
    void crashWritesDump();
    void heldTitleEndsTheLauncher();
    void plantedRuntimeFolderEndsTheLauncher_data();
    void plantedRuntimeFolderEndsTheLauncher();

private:
    // The working folder is always the sibling elsewhere, so anything the launcher reads or writes
    // in the program folder must be found from its own path, not from the current folder.
    void start(QProcess &launcher, QProcess::ProcessChannelMode mode = QProcess::ForwardedErrorChannel);
    // Runs a launcher that must end by itself with code 1.
    void runFailing(QByteArray *errorOutput);

    ExamServiceStandIn m_service;
    // Recreated in init for every test function, so each starts with an empty program folder and
    // no started.log.
    std::unique_ptr<QTemporaryDir> m_root;
    QDir m_program;
};

void TestSheetlaunch::initTestCase()
{
    QVERIFY(m_service.start());
}

void TestSheetlaunch::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_root->path()).mkpath("program") && QDir(m_root->path()).mkpath("elsewhere"));
    m_program = QDir(m_root->filePath("program"));
    QVERIFY(QFile::copy(QStringLiteral(SHEET_BIN_DIR "/Sheetlaunch"), m_program.filePath("Sheetlaunch")));
    for (const QString &name : kPrograms)
        QVERIFY(QFile::copy(QStringLiteral(LAUNCH_STANDIN), m_program.filePath(name)));
    // The version check asks the host of "VersionHost"; ServiceUri names a closed port.
    const QJsonObject conf{{"VersionHost", QStringLiteral("http://127.0.0.1:%1").arg(m_service.port())},
                           {"data", QJsonObject{{"ServiceUri", "http://127.0.0.1:1/exam-scan-webapp/api/scan/"},
                                                {"CheckUpdateRetryTime", "1"},
                                                {"GetUpgradeInfoTimeOut", "3000"}}}};
    QVERIFY(writeFile(m_program.filePath("conf/conf.json"), QJsonDocument(conf).toJson()));
    QVERIFY(m_service.reset());
}

void TestSheetlaunch::cleanup()
{
    // Ends the programs by name even when a test failed midway, so no process survives into the
    // next test's folder.
    for (const QString &name : kPrograms)
        ProcessControl::endProgram(name);
    ProcessControl::endProgram("Sheetlaunch");
}

void TestSheetlaunch::start(QProcess &launcher, QProcess::ProcessChannelMode mode)
{
    launcher.setProgram(m_program.filePath("Sheetlaunch"));
    launcher.setWorkingDirectory(m_root->filePath("elsewhere"));
    launcher.setProcessChannelMode(mode);
    launcher.start();
    QVERIFY(launcher.waitForStarted());
}

// Waits up to 10 s. A failed QVERIFY here returns only from runFailing, so callers check
// QTest::currentTestFailed before reading errorOutput.
void TestSheetlaunch::runFailing(QByteArray *errorOutput)
{
    QProcess launcher;
    start(launcher, QProcess::SeparateChannels);
    QVERIFY(launcher.waitForFinished(10000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 1);
    *errorOutput = launcher.readAllStandardError();
}

void TestSheetlaunch::runsFromProgramFolder()
{
    // Files the launcher is expected to delete at start; checked as gone further down.
    for (const char *name : {"first.data", "JVData.db", "JVData.db-wal"})
        QVERIFY(writeFile(m_program.filePath(name), "x"));

    QProcess launcher;
    start(launcher);
    // The two started lines come first; the launcher's title appears only later, hence the longer
    // 30 s wait.
    QTRY_COMPARE_WITH_TIMEOUT(startedLines(m_program).size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(WindowMessenger::find(WindowProtocol::launcherTitle()), 30000);

    // Both programs run from the program folder, without arguments, after the reset.
    QStringList names;
    for (const QStringList &line : startedLines(m_program)) {
        names << line.at(0);
        // The fields after the name are the program folder path, then 0 and 0, the same for both
        // programs.
        QCOMPARE(line.mid(1), (QStringList{m_program.path(), "0", "0"}));
    }
    names.sort();
    QCOMPARE(names, (QStringList{"Sheetdesk", "Sheetserver"}));
    for (const char *name : {"first.data", "JVData.db", "JVData.db-wal"})
        QVERIFY2(!QFile::exists(m_program.filePath(name)), name);
    QSettings ini(m_program.filePath("config.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("isShowScanDrive").toString(), QStringLiteral("false"));
    QVERIFY(ini.contains("versionDesc"));
    // config.ini belongs to the program folder; none may appear in the launcher's working folder.
    QVERIFY(!QFile::exists(m_root->filePath("elsewhere/config.ini")));
    QCOMPARE(m_service.requestsFor("getClientVersion").size(), 1);

    // A second launcher leaves at once and touches nothing.
    QProcess second;
    // Started while the first launcher holds the title; it must exit with 0 without a version
    // request or a new start.
    start(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(m_service.requestsFor("getClientVersion").size(), 1);
    QCOMPARE(startedLines(m_program).size(), 2);
    QCOMPARE(launcher.state(), QProcess::Running);

    // The console's exit command ends both programs and the launcher. The
    // launcher ends inside its handler, so the send sees no acknowledgement.
    WindowMessenger::send(WindowProtocol::launcherTitle(), 9, 0, QByteArray());
    QVERIFY(launcher.waitForFinished(10000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);
    QVERIFY(!ProcessControl::isProgramRunning("Sheetserver"));
    QVERIFY(!ProcessControl::isProgramRunning("Sheetdesk"));
}

void TestSheetlaunch::watchedProgramDies()
{
    QProcess launcher;
    start(launcher);
    // Both programs must be up before the title check, so ending the server below hits a running
    // program.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessControl::isProgramRunning("Sheetserver") && ProcessControl::isProgramRunning("Sheetdesk"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(WindowMessenger::find(WindowProtocol::launcherTitle()), 30000);

    // endProgram reports 1 here, and within 3 s the launcher ends the console as well.
    QCOMPARE(ProcessControl::endProgram("Sheetserver"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessControl::isProgramRunning("Sheetdesk"), 3000);
    // The fatal box is open; the launcher waits in it for the operator or the exit command.
    QTest::qWait(500);
    QCOMPARE(launcher.state(), QProcess::Running);
    WindowMessenger::send(WindowProtocol::launcherTitle(), 9, 0, QByteArray());
    QVERIFY(launcher.waitForFinished(10000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);
}

void TestSheetlaunch::crashWritesDump()
{
    QProcess launcher;
    start(launcher);
    QTRY_VERIFY_WITH_TIMEOUT(WindowMessenger::find(WindowProtocol::launcherTitle()), 10000);
    // SIGSEGV is sent to the launcher itself; it must still die as a crash, after writing its
    // dump.
    QVERIFY(::kill(pid_t(launcher.processId()), SIGSEGV) == 0);
    QVERIFY(launcher.waitForFinished(10000));
    QCOMPARE(launcher.exitStatus(), QProcess::CrashExit);

    // The dump goes to the program folder, not to elsewhere, named Sheetlaunch- plus hour, minute,
    // second and milliseconds with .bmp, for example Sheetlaunch-09-05-03-007.bmp.
    const QStringList dumps = m_program.entryList({"Sheetlaunch-*"}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QVERIFY2(QRegularExpression("^Sheetlaunch-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\d\\.bmp$").match(dumps.first()).hasMatch(),
             qPrintable(dumps.first()));
}

void TestSheetlaunch::heldTitleEndsTheLauncher()
{
    // Another process of this user holds the title the launcher needs.
    WindowReceiver holder;
    // Listening before the launcher starts, so the title is already taken when the launcher tries
    // to claim it.
    QVERIFY(holder.listen(WindowProtocol::launcherTitle()));

    QByteArray output;
    runFailing(&output);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(output.contains("the title \"Sheetlaunch\" is in use"), output.constData());
    // It got as far as starting both; neither runs on without it.
    QCOMPARE(m_service.requestsFor("getClientVersion").size(), 1);
    for (const char *name : {"Sheetserver", "Sheetdesk"})
        QVERIFY2(!ProcessControl::isProgramRunning(name), name);
}

void TestSheetlaunch::plantedRuntimeFolderEndsTheLauncher_data()
{
    QTest::addColumn<int>("kind");
    // Three ways the runtime folder can be wrong; canPlant may skip the other-owner case, which
    // needs root.
    QTest::newRow("mode 0755") << int(PlantedRuntimeDir::WrongMode);
    QTest::newRow("symbolic link") << int(PlantedRuntimeDir::SymbolicLink);
    QTest::newRow("another owner") << int(PlantedRuntimeDir::OtherOwner);
}

void TestSheetlaunch::plantedRuntimeFolderEndsTheLauncher()
{
    QFETCH(int, kind);
    if (!PlantedRuntimeDir::canPlant(PlantedRuntimeDir::Kind(kind)))
        QSKIP("needs root to give the folder another owner");
    // Another local user was first to create the runtime folder.
    PlantedRuntimeDir planted{PlantedRuntimeDir::Kind(kind)};
    QVERIFY(planted.isValid());

    QByteArray output;
    runFailing(&output);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(output.contains("cannot take the single-instance lock:"), output.constData());
    // The refusal message must name the planted folder, in its file-system encoding.
    QVERIFY2(output.contains(QFile::encodeName(planted.path())), output.constData());
    // The refusal must not be reported as a second instance.
    QVERIFY2(!output.contains("This is not the first instance"), output.constData());
    // Refused before anything else: no version check, nothing started.
    QVERIFY(m_service.requestsFor("getClientVersion").isEmpty());
    QVERIFY(startedLines(m_program).isEmpty());
}

QTEST_MAIN(TestSheetlaunch)
#include "tst_sheetlaunch.moc"
