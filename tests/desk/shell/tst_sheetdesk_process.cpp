// The real Sheetdesk program, started offscreen in a temporary program folder.
#include "ProgramFolder.h"
#include "RuntimeDir.h"
#include "TestProcesses.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The same name is used to install the program into the folder and to start it, so both always
// refer to one executable.
const QString kDesk = QStringLiteral("Sheetdesk");

// Returns false at the first step that fails, because && stops there. The default configuration
// holds only ServiceUri, so a test that needs other keys passes its own JSON, as
// publicAddressFetchedOnlyWhenSet does.
bool prepare(ProgramFolder &folder, const QByteArray &conf = R"({"data":{"ServiceUri":"http://127.0.0.1:1/api"}})")
{
    return folder.isValid() && folder.addProgram(kDesk) && folder.writeConf(conf);
}

} // namespace

class TestSheetdeskProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsAndRefusesASecondInstance();
    void killedConsoleDoesNotBlockTheNext();
    void startsWithAndWithoutTheAssistant_data();
    void startsWithAndWithoutTheAssistant();
    void publicAddressFetchedOnlyWhenSet_data();
    void publicAddressFetchedOnlyWhenSet();
};

void TestSheetdeskProcess::initTestCase()
{
    // Runs once, before any program is started. The platform variable is put into this process's
    // environment, so programs started from here afterwards see it unless they are given another
    // environment.
    TestProcesses::useOwnIpcNamespace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void TestSheetdeskProcess::cleanupTestCase()
{
    // Deletes the runtime folder and everything in it once all tests have run, so later runs do
    // not inherit what the started programs left there.
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestSheetdeskProcess::startsAndRefusesASecondInstance()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    QProcess *first = folder.start(kDesk);
    // A start counts as successful only when the console window appears. If it does not, the
    // failure message carries ProgramFolder's description of the process.
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::consoleTitle(), first), ProgramFolder::describe(first).constData());

    QProcess *second = folder.start(kDesk);
    // The second start must end by itself within 10 s, with a normal exit, exit code 0 and the
    // refusal text on stderr, while the first program keeps running.
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    const QByteArray output = second->readAllStandardError();
    QVERIFY2(output.contains("This is not the first instance"), output.constData());

    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(WindowMessenger::find(WindowProtocol::consoleTitle()));
    // The first instance must also have created its database file and log folder inside the
    // program folder.
    QVERIFY(QFileInfo::exists(folder.path(QStringLiteral("JVData.db"))));
    QVERIFY(QFileInfo(folder.path(QStringLiteral("log"))).isDir());
}

void TestSheetdeskProcess::killedConsoleDoesNotBlockTheNext()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    QProcess *first = folder.start(kDesk);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::consoleTitle(), first), ProgramFolder::describe(first).constData());
    // kill ends the first program at once, so it does not run its own shutdown. The next start
    // must still reach its console and must not call itself a second instance.
    first->kill();
    QVERIFY(first->waitForFinished());

    QProcess *next = folder.start(kDesk);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::consoleTitle(), next), ProgramFolder::describe(next).constData());
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(!next->readAllStandardError().contains("This is not the first instance"));
}

void TestSheetdeskProcess::startsWithAndWithoutTheAssistant_data()
{
    QTest::addColumn<bool>("assistant");
    QTest::newRow("assistant listening") << true;
    QTest::newRow("no assistant") << false;
}

void TestSheetdeskProcess::startsWithAndWithoutTheAssistant()
{
    QFETCH(bool, assistant);
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    // The service process is started only in the assistant row; in the other row it stays idle.
    QProcess service;
    if (assistant) {
        // Blocks until the assistant prints its first line. "ready" means it is listening, so
        // Sheetdesk is started only after that.
        QCOMPARE(TestProcesses::startAndReadLine(service, QStringLiteral(SHEET_BIN_DIR "/assistant"),
                                                 {folder.path(QStringLiteral("records.txt"))}),
                 QByteArray("ready"));
    }
    QElapsedTimer clock;
    clock.start();
    QProcess *desk = folder.start(kDesk);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::consoleTitle(), desk, 20000),
             ProgramFolder::describe(desk).constData());
    QVERIFY(clock.elapsed() < 15000);
    if (assistant) {
        // The assistant is stopped before its records file is checked.
        service.terminate();
        QVERIFY(service.waitForFinished(5000));
        // The console opens the pipe and writes nothing to it.
        QFile records(folder.path(QStringLiteral("records.txt")));
        // The records file passes if it is missing or empty.
        QVERIFY(!records.exists() || records.size() == 0);
    }
}

void TestSheetdeskProcess::publicAddressFetchedOnlyWhenSet_data()
{
    QTest::addColumn<bool>("set");
    QTest::newRow("PublicAddressUrl set") << true;
    QTest::newRow("PublicAddressUrl unset") << false;
}

void TestSheetdeskProcess::publicAddressFetchedOnlyWhenSet()
{
    QFETCH(bool, set);
    // A page that never answers: the console still starts after its time-out.
    QTcpServer page;
    // Port 0 is implied, so the server takes any free loopback port and the configuration is built
    // from serverPort().
    QVERIFY(page.listen(QHostAddress::LocalHost));
    int connections = 0;
    // Each connection is accepted and counted but never read or answered, so a client waiting for
    // a reply can only give up by its own time-out. The lambda captures page and connections by
    // reference; both live until the function returns.
    connect(&page, &QTcpServer::newConnection, this, [&] {
        while (page.hasPendingConnections()) {
            page.nextPendingConnection();
            ++connections;
        }
    });
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(page.serverPort());
    const QByteArray conf = set ? R"({"data":{"ServiceUri":")" + address + R"(/api","PublicAddressUrl":")" + address
                                      + R"(/ip"}})"
                                : R"({"data":{"ServiceUri":")" + address + R"(/api"}})";
    ProgramFolder folder;
    QVERIFY(prepare(folder, conf));
    QElapsedTimer clock;
    clock.start();
    QProcess *desk = folder.start(kDesk);
    bool up = false;
    // The test polls with qWait instead of calling waitForWindow because qWait runs the event
    // loop, and newConnection has to be delivered for connections to count. The loop also stops
    // early if the program exits.
    while (!up && clock.elapsed() < 20000 && desk->state() != QProcess::NotRunning) {
        QTest::qWait(50);
        up = WindowMessenger::find(WindowProtocol::consoleTitle());
    }
    QVERIFY2(up, ProgramFolder::describe(desk).constData());
    QVERIFY(clock.elapsed() < 15000);
    // The connection is counted only after the window is up, so at least one event-loop pass has
    // run since the request.
    QCOMPARE(connections, set ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestSheetdeskProcess)
#include "tst_sheetdesk_process.moc"
