// The console test tool: what it prints for the messages it receives, its
// held acknowledgements, the messages it receives while inside its own send,
// and its exit code.
#include "WindowMessage.h"
#include "RuntimeDir.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <thread>

namespace {

// Read once at start-up; every lookup and send in this file addresses the tool's window by this
// title.
const QString kConsoleTitle = WindowProtocol::consoleTitle();

// Splits the tool's output into JSON objects, one per non-empty line; a line that is not a JSON
// object becomes an empty object rather than being dropped.
QList<QJsonObject> lines(const QByteArray &output)
{
    QList<QJsonObject> result;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

// Reduces each line to "event number"; a line without a number yields 0 from toInt, which is why
// the first event reads "listening 0".
QStringList events(const QList<QJsonObject> &lines)
{
    QStringList result;
    for (const QJsonObject &line : lines)
        result << line.value(QStringLiteral("event")).toString() + QLatin1Char(' ')
                + QString::number(line.value(QStringLiteral("number")).toInt());
    return result;
}

// The test's namespace is the same in every build tree on this machine:
// this run takes one of its own, which the programs it starts inherit,
// and removes its runtime folder at the end.
void useOwnIpcNamespace()
{
    // Appends this process's id, so a namespace "x" becomes "x-1234", and an unset one becomes
    // "-1234"; it must run before any process is started so the tool inherits it.
    qputenv("SHEET_IPC_NAMESPACE",
            qgetenv("SHEET_IPC_NAMESPACE") + '-' + QByteArray::number(QCoreApplication::applicationPid()));
}

} // namespace

class TestConsoleTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void holdsAndReceivesNested();
    void marksMessagesReceivedDuringItsSend();
    void exitCodes_data();
    void exitCodes();
};

void TestConsoleTool::initTestCase()
{
    useOwnIpcNamespace();
}

void TestConsoleTool::cleanupTestCase()
{
    // Removes the runtime folder of this run's own namespace.
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestConsoleTool::holdsAndReceivesNested()
{
    QProcess tool;
    // The tool holds message 3 for 600 ms and exits once it has seen both 3 and 4.
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"),
               {QStringLiteral("--hold"), QStringLiteral("3:600"), QStringLiteral("--until"), QStringLiteral("3"),
                QStringLiteral("--until"), QStringLiteral("4")});
    QVERIFY(tool.waitForStarted());
    // Sending before the tool's window exists would fail, so the test polls for up to 10 s until
    // the title can be found.
    QTRY_VERIFY_WITH_TIMEOUT(WindowMessenger::find(kConsoleTitle), 10000);

    // 3 is held as a modal dialog would; 4 arrives and is handled meanwhile.
    std::thread other([] {
        // 200 ms is well inside the 600 ms hold, so 4 reaches the tool while 3 is still held.
        QThread::msleep(200);
        WindowMessenger::send(kConsoleTitle, 4, 0, QByteArray());
    });
    QElapsedTimer timer;
    timer.start();
    // The send returns only after the tool releases 3; the elapsed check that follows allows 50 ms
    // of slack under the 600 ms hold.
    QVERIFY(WindowMessenger::send(kConsoleTitle, 3, 0, QStringLiteral("12 张").toUtf8()));
    QVERIFY(timer.elapsed() >= 550);
    other.join();

    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    const QList<QJsonObject> out = lines(tool.readAllStandardOutput());
    // 4 is both received and handled between 3's receipt and its handling, which shows the held
    // message does not block other messages.
    QCOMPARE(events(out), QStringList({"listening 0", "received 3", "received 4", "handled 4", "handled 3"}));
    QCOMPARE(out.at(1).value(QStringLiteral("text")).toString(), QStringLiteral("12 张"));
    // The tool was not sending anything when 3 arrived.
    QCOMPARE(out.at(1).value(QStringLiteral("inSend")).toBool(), false);
}

void TestConsoleTool::marksMessagesReceivedDuringItsSend()
{
    // A server stand-in that answers 15 before it returns from the tool's 15.
    WindowReceiver server;
    QByteArray payload;
    // Only window messages are claimed; returning false leaves any other event to normal
    // processing.
    server.setDispatch([&](const QByteArray &type, void *message, long *) {
        if (type != WindowMessage::eventType())
            return false;
        payload = static_cast<WindowMessage *>(message)->data;
        // Sent from inside the dispatch, before the tool's own send of 15 has returned, so the
        // tool receives this 15 while it is still sending.
        WindowMessenger::send(kConsoleTitle, 15, 0, QByteArray("1"));
        return true;
    });
    QVERIFY(server.listen(WindowProtocol::serverTitle()));

    QTemporaryDir dir;
    QFile block(dir.filePath(QStringLiteral("block.bin")));
    QVERIFY(block.open(QIODevice::WriteOnly));
    // 252 bytes of 0x01; the payload check below shows the file's content arrives unchanged.
    block.write(QByteArray(252, '\x01'));
    block.close();

    QProcess tool;
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"),
               {QStringLiteral("--send-file"), QStringLiteral("15:") + block.fileName(), QStringLiteral("--until"),
                QStringLiteral("15:5000")});
    QVERIFY(tool.waitForStarted());
    // Polls with the event loop running instead of blocking in waitForFinished, so the server
    // receiver in this process can dispatch the tool's message and reply.
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 10000);
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(payload, QByteArray(252, '\x01'));
    const QList<QJsonObject> out = lines(tool.readAllStandardOutput());
    // The received and handled 15 come before "sent 15", so the reply was processed inside the
    // send.
    QCOMPARE(events(out), QStringList({"listening 0", "received 15", "handled 15", "sent 15"}));
    QCOMPARE(out.at(1).value(QStringLiteral("inSend")).toBool(), true);
    QCOMPARE(out.at(1).value(QStringLiteral("text")).toString(), QStringLiteral("1"));
    QCOMPARE(out.at(3).value(QStringLiteral("ok")).toBool(), true);
}

void TestConsoleTool::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Per the table, failures at run time exit with 1 and bad arguments exit with 2.
    QTest::newRow("no receiver") << QStringList{"--to", "nobody", "--send", "16:{}"} << 1;
    QTest::newRow("until times out") << QStringList{"--until", "4:100"} << 1;
    QTest::newRow("wait only") << QStringList{"--wait", "50"} << 0;
    QTest::newRow("unknown option") << QStringList{"--sned", "1"} << 2;
    QTest::newRow("bad number") << QStringList{"--send", "x:1"} << 2;
    QTest::newRow("missing file") << QStringList{"--send-file", "1:/nonexistent/file"} << 2;
}

void TestConsoleTool::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QProcess tool;
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"), arguments);
    // Blocking here is enough because nothing in this process has to answer the tool.
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(TestConsoleTool)
#include "tst_consoletool.moc"
