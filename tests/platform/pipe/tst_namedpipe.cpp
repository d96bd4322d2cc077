/*
 * Exercises NamedPipe, which serves pipe-style names over Unix sockets found at socketPath(). An
 * assistant process, started for each test on a temporary record file, acts as the server and
 * writes each record it receives there as one line, which the tests read back with
 * TestFiles::readLines. The cases cover two threads sharing one handle, both pipe names, fast
 * failure when there is no server or only a dead socket file, writes after the server stops, a
 * server with a full queue, and a zero-byte write. Errors are checked through lastError() right
 * after the failing call.
 */
#include "NamedPipe.h"
#include "RuntimeDir.h"
#include "TestFiles.h"
#include "TestProcesses.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <memory>
#include <thread>

namespace {

const QString kServicePipe = QStringLiteral("\\\\.\\pipe\\JV_SCAN_ServicePipe");
// Both names are served by the same assistant process, as bothPipesAreServed checks.
const QString kConsolePipe = QStringLiteral("\\\\.\\pipe\\JV_SCAN_DuzeviduzPipe");

// The assistant stand-in, started on a record file of its own and stopped
// with the fixture.
struct Assistant
{
    QTemporaryDir dir;
    // Declared after dir, so dir already exists when records is built from it.
    const QString records = dir.filePath(QStringLiteral("records.txt"));
    QProcess process;

    bool start()
    {
        // Waits for the assistant's first line to be "ready", so its pipes are open before the
        // test connects.
        return TestProcesses::startAndReadLine(process, QStringLiteral(SHEET_BIN_DIR "/assistant"), {records})
            == "ready";
    }

    // hard sends SIGKILL, otherwise SIGTERM. killedServerCountsAsAbsent shows that a killed
    // assistant leaves its socket file behind.
    void stop(bool hard)
    {
        if (hard)
            process.kill();
        else
            process.terminate();
        process.waitForFinished(5000);
    }

    // Killing in the destructor ends the assistant even when a QVERIFY returns early.
    ~Assistant() { stop(true); }
};

bool writeRecord(NamedPipe::Handle pipe, const QByteArray &record)
{
    std::uint32_t written = 0;
    // A short write counts as a failure, so callers see success only for whole records.
    return NamedPipe::writeFile(pipe, record.constData(), std::uint32_t(record.size()), &written)
        && written == std::uint32_t(record.size());
}

}

class TestNamedPipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestProcesses::useOwnIpcNamespace();
    }

    void cleanupTestCase() { QDir(RuntimeDir::path()).removeRecursively(); }
    void twoThreadsWriteWholeRecords()
    {
        Assistant assistant;
        QVERIFY(assistant.start());

        QVERIFY(NamedPipe::waitNamedPipe(kServicePipe));
        const NamedPipe::Handle pipe = NamedPipe::createFile(kServicePipe);
        QVERIFY(pipe > 0);

        const int perThread = 300;
        std::atomic<int> failures{0};
        // Both threads write on the same handle. Each record carries its writer's letter and index
        // in guid, and a path of 200 + i copies of the letter, so record lengths differ.
        auto writer = [&](char who) {
            for (int i = 0; i < perThread; ++i) {
                const QByteArray record = "2{\"guid\":\"" + QByteArray(1, who) + QByteArray::number(i)
                    + "\",\"oriImgPath\":\"" + QByteArray(200 + i, who) + "\"}";
                if (!writeRecord(pipe, record))
                    ++failures;
            }
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);

        // Waits until all 600 lines have arrived before reading them for the checks.
        QTRY_COMPARE(TestFiles::readLines(assistant.records).size(), 2 * perThread);
        const QStringList lines = TestFiles::readLines(assistant.records);
        QSet<QString> seen;
        for (const QString &line : lines) {
            // mid(1) drops the leading '2' before the JSON.
            const QJsonObject record = QJsonDocument::fromJson(line.mid(1).toUtf8()).object();
            QVERIFY2(line.startsWith(QLatin1String("2{")) && !record.isEmpty(), qPrintable(line));
            const QString guid = record.value(QStringLiteral("guid")).toString();
            const int i = guid.mid(1).toInt();
            // For guid "b17" the path must be 217 letters 'b'. A record mixed with bytes from the
            // other writer would fail here or when parsed.
            QCOMPARE(record.value(QStringLiteral("oriImgPath")).toString(), QString(200 + i, guid.at(0)));
            seen.insert(guid);
        }
        // 600 distinct guids means no record was lost or written twice.
        QCOMPARE(seen.size(), 2 * perThread);
        QVERIFY(NamedPipe::closeHandle(pipe));
    }

    void bothPipesAreServed()
    {
        Assistant assistant;
        QVERIFY(assistant.start());
        // The second name is opened without waitNamedPipe, relying on start() returning only once
        // the assistant is ready.
        const NamedPipe::Handle console = NamedPipe::createFile(kConsolePipe);
        QVERIFY(console > 0);
        QVERIFY(writeRecord(console, "2{\"from\":\"console\"}"));
        QTRY_COMPARE(TestFiles::readLines(assistant.records), QStringList{QStringLiteral("2{\"from\":\"console\"}")});
        NamedPipe::closeHandle(console);
    }

    void noServerFailsAtOnce()
    {
        QElapsedTimer clock;
        clock.start();
        // Even an unlimited wait returns at once when no socket is there.
        QVERIFY(!NamedPipe::waitNamedPipe(kServicePipe, NamedPipe::WaitForever));
        QCOMPARE(NamedPipe::lastError(), int(NamedPipe::ErrorFileNotFound));
        QCOMPARE(NamedPipe::createFile(kServicePipe), NamedPipe::InvalidHandle);
        QCOMPARE(NamedPipe::lastError(), int(NamedPipe::ErrorFileNotFound));
        QVERIFY(clock.elapsed() < 1000);

        // Writes on a pipe that was never opened fail quietly.
        for (const NamedPipe::Handle none : {NamedPipe::Handle(0), NamedPipe::InvalidHandle}) {
            // Preset to a nonzero value to show that writeFile sets the count to 0 on failure.
            std::uint32_t written = 7;
            QVERIFY(!NamedPipe::writeFile(none, "2{}", 3, &written));
            QCOMPARE(written, 0u);
            QCOMPARE(NamedPipe::lastError(), int(NamedPipe::ErrorInvalidHandle));
        }
    }

    // A service killed without cleaning up leaves its socket file behind.
    void killedServerCountsAsAbsent()
    {
        Assistant assistant;
        QVERIFY(assistant.start());
        assistant.stop(true);
        // The socket file left behind must not make waitNamedPipe wait for, or connect to, a dead
        // server.
        QVERIFY(QFile::exists(NamedPipe::socketPath(kServicePipe)));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!NamedPipe::waitNamedPipe(kServicePipe));
        QCOMPARE(NamedPipe::lastError(), int(NamedPipe::ErrorFileNotFound));
        QVERIFY(clock.elapsed() < 1000);
    }

    void writesAfterServerStopsFailQuietly_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::newRow("terminated") << false;
        QTest::newRow("killed") << true;
    }

    void writesAfterServerStopsFailQuietly()
    {
        QFETCH(bool, hard);
        Assistant assistant;
        QVERIFY(assistant.start());
        const NamedPipe::Handle pipe = NamedPipe::createFile(kServicePipe);
        QVERIFY(pipe > 0);
        QVERIFY(writeRecord(pipe, "2{\"n\":1}"));
        QTRY_COMPARE(TestFiles::readLines(assistant.records).size(), 1);

        assistant.stop(hard);

        std::atomic<int> failures{0};
        auto writer = [&] {
            for (int i = 0; i < 50; ++i) {
                // Only failures reported as ErrorNoData are counted, so 100 means each of the 2 ×
                // 50 writes failed that way.
                if (!writeRecord(pipe, "2{\"n\":2}") && NamedPipe::lastError() == NamedPipe::ErrorNoData)
                    ++failures;
            }
        };
        std::thread a(writer), b(writer);
        a.join();
        b.join();
        // Still alive: no SIGPIPE. Every write after the reader went has failed.
        QCOMPARE(failures.load(), 100);
        // Nothing written after the stop reached the file.
        QCOMPARE(TestFiles::readLines(assistant.records).size(), 1);
        NamedPipe::closeHandle(pipe);
    }

    // A server whose queue is full: waits time out, opens report busy, and
    // a wait goes through once the server takes a client.
    void busyServer()
    {
        const QByteArray path = QFile::encodeName(NamedPipe::socketPath(kServicePipe));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address was zeroed first, so the path stays terminated as long as it is shorter than
        // sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::unlink(path.constData());
        const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        // With a backlog of 0 and no accept, only a few connections can queue before new ones are
        // refused.
        QVERIFY(::listen(listener, 0) == 0);
        std::vector<NamedPipe::Handle> queued;
        // Opens connections until the queue refuses one, capped at 64 handles. The loop is
        // expected to end on that refusal, leaving ErrorPipeBusy.
        for (NamedPipe::Handle h; (h = NamedPipe::createFile(kServicePipe)) != NamedPipe::InvalidHandle && queued.size() < 64;)
            queued.push_back(h);
        QCOMPARE(NamedPipe::lastError(), int(NamedPipe::ErrorPipeBusy));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(!NamedPipe::waitNamedPipe(kServicePipe, 300));
        QCOMPARE(NamedPipe::lastError(), int(NamedPipe::ErrorSemTimeout));
        // 290 rather than 300 leaves room for timer rounding.
        QVERIFY(clock.elapsed() >= 290);

        // Accepting one queued connection after 200 ms frees a place, which must end the unlimited
        // wait below.
        std::thread server([listener] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::close(::accept(listener, nullptr, nullptr));
        });
        QVERIFY(NamedPipe::waitNamedPipe(kServicePipe, NamedPipe::WaitForever));
        server.join();
        for (const NamedPipe::Handle h : queued)
            NamedPipe::closeHandle(h);
        ::close(listener);
        ::unlink(path.constData());
    }

    void emptyWriteSendsNothing()
    {
        Assistant assistant;
        QVERIFY(assistant.start());
        const NamedPipe::Handle pipe = NamedPipe::createFile(kServicePipe);
        QVERIFY(pipe > 0);
        std::uint32_t written = 9;
        // A zero-byte write succeeds and reports 0 bytes written.
        QVERIFY(NamedPipe::writeFile(pipe, "", 0, &written));
        QCOMPARE(written, 0u);
        QVERIFY(writeRecord(pipe, "2{\"after\":true}"));
        // Only the following record arrives, so the empty write produced no line of its own.
        QTRY_COMPARE(TestFiles::readLines(assistant.records), QStringList{QStringLiteral("2{\"after\":true}")});
        NamedPipe::closeHandle(pipe);
    }
};

QTEST_GUILESS_MAIN(TestNamedPipe)
#include "tst_namedpipe.moc"
