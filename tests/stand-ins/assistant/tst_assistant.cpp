/*
 * Runs the assistant program as a child process and checks it from outside, through two named
 * pipes and a records file. The main test feeds records through both pipes and expects each one
 * appended to the file as its own line. It expects the service pipe to keep working after the
 * other client closes, and a normal exit that removes the pipe. A data-driven test starts the
 * program with bad arguments and expects a set exit code and a message on standard error.
 */
#include "NamedPipe.h"
#include "RuntimeDir.h"
#include "TestFiles.h"
#include "TestProcesses.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kAssistant = QStringLiteral(SHEET_BIN_DIR "/assistant");
const QString kServicePipe = QStringLiteral("\\\\.\\pipe\\JV_SCAN_ServicePipe");
const QString kConsolePipe = QStringLiteral("\\\\.\\pipe\\JV_SCAN_DuzeviduzPipe");

// Writes the record in one call and ignores how much was written; the record carries no newline,
// so each line break in the file comes from the assistant.
void send(NamedPipe::Handle pipe, const QByteArray &record)
{
    std::uint32_t written = 0;
    NamedPipe::writeFile(pipe, record.constData(), std::uint32_t(record.size()), &written);
}

}

class TestAssistant : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestProcesses::useOwnIpcNamespace();
    }

    void cleanupTestCase() { QDir(RuntimeDir::path()).removeRecursively(); }
    void appendsRecordsOfBothPipesOnePerLine()
    {
        QTemporaryDir dir;
        const QString records = dir.filePath(QStringLiteral("records.txt"));
        // The file already holds one line, so the later comparisons show that records are
        // appended, not written over.
        QVERIFY(TestFiles::write(records, "2{\"run\":0}\n"));
        QProcess assistant;
        QCOMPARE(TestProcesses::startAndReadLine(assistant, kAssistant, {records}), QByteArray("ready"));

        // A wait probes the pipe with a connection that carries nothing.
        QVERIFY(NamedPipe::waitNamedPipe(kServicePipe));
        const NamedPipe::Handle server = NamedPipe::createFile(kServicePipe);
        const NamedPipe::Handle console = NamedPipe::createFile(kConsolePipe);
        QVERIFY(server > 0 && console > 0);
        send(server, "2{\"run\":1}");
        // QTRY_COMPARE polls until the file matches, because the assistant writes from another
        // process.
        QTRY_COMPARE(TestFiles::read(records), QByteArray("2{\"run\":0}\n2{\"run\":1}\n"));
        // The path holds a space and JSON-escaped backslashes; the record must reach the file byte
        // for byte.
        send(console, "2{\"run\":2,\"path\":\"D:\\\\scan\\\\a b.png\"}");
        QTRY_COMPARE(TestFiles::read(records), QByteArray("2{\"run\":0}\n2{\"run\":1}\n2{\"run\":2,\"path\":\"D:\\\\scan\\\\a b.png\"}\n"));

        // A client that goes away does not disturb the others.
        NamedPipe::closeHandle(console);
        send(server, "2{\"run\":3}");
        QTRY_VERIFY(TestFiles::read(records).endsWith("2{\"run\":3}\n"));
        NamedPipe::closeHandle(server);

        assistant.terminate();
        QVERIFY(assistant.waitForFinished(5000));
        // NormalExit with code 0 means the termination request was handled as an orderly shutdown,
        // not a kill.
        QCOMPARE(assistant.exitStatus(), QProcess::NormalExit);
        QCOMPARE(assistant.exitCode(), 0);
        // After exit the pipe's socket file is gone and waiting on the pipe fails.
        QVERIFY(!QFile::exists(NamedPipe::socketPath(kServicePipe)));
        QVERIFY(!NamedPipe::waitNamedPipe(kServicePipe));
    }

    // No arguments must exit with 2; a file in a directory that does not exist must exit with 1.
    void badStartsEndWithAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no file") << QStringList() << 2;
        QTest::newRow("unwritable file") << QStringList{QStringLiteral("/nonexistent/dir/records.txt")} << 1;
    }

    void badStartsEndWithAnError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess assistant;
        assistant.start(kAssistant, arguments);
        QVERIFY(assistant.waitForFinished(5000));
        QCOMPARE(assistant.exitCode(), exitCode);
        QVERIFY(!assistant.readAllStandardError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAssistant)
#include "tst_assistant.moc"
