// The real Sheetserver program, started in a temporary program folder and
// driven through the window-message transport, partly with the console tool.
#include "DbSchema.h"
#include "PlantedRuntimeDir.h"
#include "ProgramFolder.h"
#include "RuntimeDir.h"
#include "TestProcesses.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// The program file, not the window title.
const QString kServer = QStringLiteral("Sheetserver");
// The session pair goes into the upload parameters and the start-scan payload, and the tests check
// that neither string appears in the log file or in stderr, so both need to be text the server
// would never write on its own.
const char kSessionKey[] = "sk-Q81ZT5";
const char kSessionValue[] = "sv-9VJ3RM2C";

// Builds the JSON object sent after the codes 1 and 10 in runsWithVelmo. ExamId E1, SubjectId S1
// and SchoolId H1 match fixture rows a and b, and row c is under E2 and must stay untouched. The
// string contains no placeholder other than %1 and %2, so arg() fills only the session pair.
QString uploadParams()
{
    return QStringLiteral(R"({"SessionKey":"%1","SessionValue":"%2","ExamId":"E1","SchoolId":"H1",)"
                          R"("SheetId":"C1","SubjectId":"S1","answerSheetType":1,"Sheets":1,"PageType":1,"PageNum":2})")
        .arg(QLatin1String(kSessionKey), QLatin1String(kSessionValue));
}

// A program folder with Sheetserver; velmo.cfg only `withVelmo`.
bool prepare(ProgramFolder &folder, bool withVelmo = true, const QByteArray &velmo = ProgramFolder::kVelmo)
{
    // Each step runs only if the one before it succeeded, so any failure makes prepare false.
    // velmo.cfg is written only when withVelmo is set, and an empty or non-JSON `velmo` still
    // writes the file. The conf points ServiceUri at loopback port 1, so the server's HTTP calls
    // never leave the machine.
    return folder.isValid() && folder.addProgram(kServer) && (!withVelmo || folder.writeVelmo(velmo))
        && folder.writeConf(R"({"data":{"ServiceUri":"http://127.0.0.1:1/api","DPI":"200"}})");
}

// Runs consoletool and waits up to 30 s. If it times out, `output` is left untouched and the
// result is false. Otherwise `output` gets all of stdout, and the result is true only for a normal
// exit with code 0, so the caller can print the output as the failure message either way.
bool runConsoleTool(const QStringList &arguments, QByteArray *output)
{
    QProcess tool;
    // SHEET_BIN_DIR is a string literal joined at compile time with the tool's file name.
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"), arguments);
    if (!tool.waitForFinished(30000))
        return false;
    *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Writes the SQLite file the server will open: every DbSchema table plus three ScanInfo rows, a
// (E1, State 4), b (E1, State 5) and c (E2, State 4). A failed QVERIFY returns from this helper
// only and marks the test failed, while the caller goes on.
void createFixtureDatabase(const QString &file)
{
    {
        // The named connection "fixture" keeps this apart from the default connection and from
        // "check" in states(). db and query live in the inner block so they are destroyed before
        // removeDatabase, which Qt requires for a connection that is no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const DbSchema::Table &table : DbSchema::kTables)
            QVERIFY2(query.exec(QString::fromLatin1(table.createStatement)), qPrintable(query.lastError().text()));
        const char *rows[] = {
            "insert into ScanInfo(Stusysid, Examid, SubJectid, Schoolid, State, errorCode, Page) values('a', 'E1', 'S1', 'H1', 4, 0, 0)",
            "insert into ScanInfo(Stusysid, Examid, SubJectid, Schoolid, State, errorCode, Page) values('b', 'E1', 'S1', 'H1', 5, 0, 0)",
            "insert into ScanInfo(Stusysid, Examid, SubJectid, Schoolid, State, errorCode, Page) values('c', 'E2', 'S1', 'H1', 4, 0, 0)",
        };
        for (const char *row : rows)
            QVERIFY2(query.exec(QString::fromLatin1(row)), qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Maps every ScanInfo row to its State under the key "Stusysid/Examid", so row a of exam E1
// becomes "a/E1". If the file cannot be opened the map is empty, and a later value() lookup then
// gives 0 rather than failing.
QMap<QString, int> states(const QString &file)
{
    QMap<QString, int> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            // SQLite's || operator builds the key inside the query, so one column carries both
            // parts.
            QSqlQuery query(QStringLiteral("select Stusysid || '/' || Examid, State from ScanInfo"), db);
            while (query.next())
                result.insert(query.value(0).toString(), query.value(1).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

} // namespace

class TestSheetserverProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void inertWithoutVelmo();
    void runsWithVelmo();
    void secondInstanceExits();
    void killedServerDoesNotBlockTheNext();
    void crashWritesDumpAndFatalLine();
    void payloadsLoggedMaskedAndCut();
    void heldTitleEndsTheServer();
    void plantedRuntimeFolderEndsTheServer_data();
    void plantedRuntimeFolderEndsTheServer();
    void filesPrivateUnderAnyUmask_data();
    void filesPrivateUnderAnyUmask();
};

void TestSheetserverProcess::initTestCase()
{
    // Called once, before any slot starts a server.
    TestProcesses::useOwnIpcNamespace();
}

void TestSheetserverProcess::cleanupTestCase()
{
    // Removes whatever the servers of this run left in the runtime folder, so the next run finds
    // none of it.
    QDir(RuntimeDir::path()).removeRecursively();
}

// Without velmo.cfg the server keeps running but stays inert. No window with the server title
// exists, a code-16 send fails, and no JVData.db is created in the program folder.
void TestSheetserverProcess::inertWithoutVelmo()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder, false));
    QProcess *server = folder.start(kServer);
    // There is no window to wait for, so this is a fixed 1.5 s pause that gives a misbehaving
    // server time to create its window or database.
    QTest::qWait(1500);
    QVERIFY2(server->state() == QProcess::Running, ProgramFolder::describe(server).constData());
    QVERIFY(!WindowMessenger::find(WindowProtocol::serverTitle()));
    QVERIFY(!WindowMessenger::send(WindowProtocol::serverTitle(), 16, 0, QByteArray("{}")));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("JVData.db"))));
}

// Full path through the server: it opens the fixture database, the console tool sends code 10 and
// then code 1 with the same parameters, and each reply must carry "ok":true. Only row a moves,
// from 4 to 3.
void TestSheetserverProcess::runsWithVelmo()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    createFixtureDatabase(folder.path(QStringLiteral("JVData.db")));
    QProcess *server = folder.start(kServer);
    // Waits until the window with the server title exists, so the console tool's sends cannot
    // arrive before the server listens.
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), server), ProgramFolder::ProgramFolder::describe(server).constData());

    QByteArray output;
    QVERIFY2(runConsoleTool({QStringLiteral("--send"), QStringLiteral("10:") + uploadParams(), QStringLiteral("--send"),
                             QStringLiteral("1:") + uploadParams()},
                            &output),
             output.constData());
    // Exactly two successes, one for each --send.
    QCOMPARE(output.count("\"ok\":true"), 2);

    const QMap<QString, int> rows = states(folder.path(QStringLiteral("JVData.db")));
    // Row a of E1 goes from 4 to 3, row b keeps 5, and row c keeps 4 because the parameters name
    // exam E1 only.
    QCOMPARE(rows.value(QStringLiteral("a/E1")), 3);
    QCOMPARE(rows.value(QStringLiteral("b/E1")), 5);
    QCOMPARE(rows.value(QStringLiteral("c/E2")), 4);

    const QString log = folder.logText();
    QVERIFY(log.contains(QStringLiteral("==========sheetserver start==========")));
    QVERIFY(log.contains(QStringLiteral("nativeEvent UploadStuInfo:")));
    QVERIFY(log.contains(QStringLiteral("nativeEvent InitZaror:")));
    QVERIFY(log.contains(QStringLiteral("[Sheetserver::nativeEvent]:GlobalData::g_iUploadStuInfoNum1")));
    // The server is killed and waited for before stderr is read, so readAllStandardError sees
    // everything the server wrote.
    server->kill();
    server->waitForFinished();
    const QString debugOutput = QString::fromUtf8(server->readAllStandardError());
    // The session pair must be in neither the log file nor the server's debug output.
    for (const QString &text : {log, debugOutput}) {
        QVERIFY(!text.contains(QLatin1String(kSessionKey)));
        QVERIFY(!text.contains(QLatin1String(kSessionValue)));
    }
}

// An empty velmo.cfg still lets the first server show its window. The second start must end on its
// own within 10 s with exit code 0 and the not-first-instance message. The first server must keep
// running and still accept a code-16 message afterwards.
void TestSheetserverProcess::secondInstanceExits()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder, true, QByteArray()));
    QProcess *first = folder.start(kServer);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), first), ProgramFolder::describe(first).constData());

    QProcess *second = folder.start(kServer);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardError().contains("This is not the first instance"));

    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), 16, 0, QByteArray(R"({"code":0,"data":{}})")));
}

// With velmo.cfg holding "not JSON" the server still starts. Killing it leaves its shared segments
// behind, and the next start must reuse or clear them without reporting them as another running
// server.
void TestSheetserverProcess::killedServerDoesNotBlockTheNext()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder, true, "not JSON"));
    QProcess *first = folder.start(kServer);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), first), ProgramFolder::describe(first).constData());
    first->kill();
    QVERIFY(first->waitForFinished());

    // The segments "sheetserver" and "ZarorToInface" of the killed process
    // are cleared, not taken for a running server.
    QProcess *next = folder.start(kServer);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), next), ProgramFolder::describe(next).constData());
    QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), 16, 0, QByteArray(R"({"code":0,"data":{}})")));
    QCOMPARE(next->state(), QProcess::Running);
    next->kill();
    next->waitForFinished();
    const QByteArray debugOutput = next->readAllStandardError();
    // The debug output must hold no creation error, no "already exists" and no not-first-instance
    // message.
    QVERIFY2(!debugOutput.contains("create:") && !debugOutput.contains("already exists"), debugOutput.constData());
    QVERIFY(!debugOutput.contains("This is not the first instance"));
}

void TestSheetserverProcess::crashWritesDumpAndFatalLine()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    QProcess *server = folder.start(kServer);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), server), ProgramFolder::ProgramFolder::describe(server).constData());

    ::kill(pid_t(server->processId()), SIGSEGV);
    // The SIGSEGV sent above, cast to pid_t because processId() is a qint64, must end the server
    // as a crash within 10 s. Its handler must leave exactly one non-empty dump named Divav- plus
    // four digit groups (2, 2, 2, 3) and .bmp, and a Fatal line in the log.
    QVERIFY(server->waitForFinished(10000));
    QCOMPARE(server->exitStatus(), QProcess::CrashExit);

    const QStringList dumps = QDir(folder.path()).entryList({QStringLiteral("Divav-*.bmp")}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^Divav-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\d\\.bmp$")).match(dumps.first()).hasMatch(),
             qPrintable(dumps.first()));
    QVERIFY(QFileInfo(folder.path(dumps.first())).size() > 0);
    QVERIFY(folder.logText().contains(QStringLiteral("[Fatal]\t程序崩溃! 错误码：b错误地址: ")));
}

// Three payloads of more than 8 MiB (code 0 start scan, 16 config and 10 upload) each carry the
// session pair. The log must mask the key as ******, end an excerpt with the full payload size,
// and grow by less than 12 KiB. stderr stays under 64 KiB.
void TestSheetserverProcess::payloadsLoggedMaskedAndCut()
{
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    QProcess *server = folder.start(kServer);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), server), ProgramFolder::describe(server).constData());
    // The log size is taken in UTF-8 bytes before sending, so the bound below counts only the
    // lines these three messages add.
    const qint64 logBefore = folder.logText().toUtf8().size();

    // The session pair first, then 8 MiB of padding in the scanner's name.
    const QByteArray padding(8 << 20, 'p');
    // 8 << 20 is 8 388 608 bytes of padding, placed after the session pair so the pair falls
    // inside any excerpt that is logged.
    const QByteArray startScan = R"({"SessionKey":")" + QByteArray(kSessionKey) + R"(","SessionValue":")"
        + QByteArray(kSessionValue) + R"(","ExamId":"E9","SubjectId":"S1","ZadeVudiName":")" + padding + R"("})";
    QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), 0, 0, startScan));
    const QByteArray config = R"({"code":0,"SessionKey":")" + QByteArray(kSessionKey) + R"(","SessionValue":")"
        + QByteArray(kSessionValue) + R"(","data":{"NoticeInfo":")" + padding + R"("}})";
    QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), 16, 0, config));
    QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), 10, 0, uploadParams().toUtf8() + padding));

    const QString log = folder.logText();
    QVERIFY(log.contains(QStringLiteral("nativeEvent StartScan:{\"SessionKey\":\"******\"")));
    // The size in the marker is the whole payload's byte count, session pair and JSON included,
    // and not the excerpt's.
    QVERIFY(log.contains(QStringLiteral("...(%1 bytes)").arg(startScan.size())));
    // Two payloads logged, each no more than an excerpt and its line.
    QVERIFY2(log.toUtf8().size() - logBefore < 3 * 4096, qPrintable(QString::number(log.size() - logBefore)));
    server->kill();
    server->waitForFinished();
    const QByteArray debugOutput = server->readAllStandardError();
    // A 64 KiB cap shows the debug output did not receive the 8 MiB payloads either.
    QVERIFY2(debugOutput.size() < 64 * 1024, qPrintable(QString::number(debugOutput.size())));
    for (const QByteArray &text : {log.toUtf8(), debugOutput}) {
        QVERIFY(!text.contains(kSessionKey));
        QVERIFY(!text.contains(kSessionValue));
    }
}

void TestSheetserverProcess::heldTitleEndsTheServer()
{
    // Another process of this user holds the title the server needs.
    WindowReceiver holder;
    // The title is taken before the server starts, so the server's own claim on it fails.
    QVERIFY(holder.listen(WindowProtocol::serverTitle()));
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    QProcess *server = folder.start(kServer);
    // The server must end by itself with exit code 1 and log an Error line that names the title,
    // rather than hang or run without a window.
    QVERIFY2(server->waitForFinished(10000), ProgramFolder::describe(server).constData());
    QCOMPARE(server->exitStatus(), QProcess::NormalExit);
    QCOMPARE(server->exitCode(), 1);
    QVERIFY2(folder.logText().contains(QStringLiteral("[Error]\t[Sheetserver::init]:the title \"%1\" is in use")
                                           .arg(WindowProtocol::serverTitle())),
             qPrintable(folder.logText()));
    // Releases the title so the server started next can take it.
    holder.close();

    // Once the title is free, the next server runs as usual.
    server = folder.start(kServer);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), server), ProgramFolder::describe(server).constData());
}

void TestSheetserverProcess::plantedRuntimeFolderEndsTheServer_data()
{
    // Three ways the runtime folder can already exist wrongly: mode 0755, a symbolic link, or a
    // folder owned by another user.
    QTest::addColumn<int>("kind");
    QTest::newRow("mode 0755") << int(PlantedRuntimeDir::WrongMode);
    QTest::newRow("symbolic link") << int(PlantedRuntimeDir::SymbolicLink);
    QTest::newRow("another owner") << int(PlantedRuntimeDir::OtherOwner);
}

// Each planted folder must make the server exit with code 1, with the log saying the
// single-instance lock could not be taken. The server must not report this as an already running
// instance.
void TestSheetserverProcess::plantedRuntimeFolderEndsTheServer()
{
    QFETCH(int, kind);
    // canPlant is false when this process cannot create that kind; the skip message names root for
    // the other-owner row.
    if (!PlantedRuntimeDir::canPlant(PlantedRuntimeDir::Kind(kind)))
        QSKIP("needs root to give the folder another owner");
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    // Another local user was first to create the runtime folder.
    PlantedRuntimeDir planted{PlantedRuntimeDir::Kind(kind)};
    // The planted folder is created after the program folder and before the server starts, so the
    // server finds it in place.
    QVERIFY(planted.isValid());

    QProcess *server = folder.start(kServer);
    QVERIFY2(server->waitForFinished(10000), ProgramFolder::describe(server).constData());
    QCOMPARE(server->exitStatus(), QProcess::NormalExit);
    QCOMPARE(server->exitCode(), 1);
    const QByteArray debugOutput = server->readAllStandardError();
    QVERIFY2(!debugOutput.contains("This is not the first instance"), debugOutput.constData());
    QVERIFY2(folder.logText().contains(QStringLiteral("[Error]\t[main]:cannot take the single-instance lock:")),
             qPrintable(folder.logText()));
}

void TestSheetserverProcess::filesPrivateUnderAnyUmask_data()
{
    // umask 000 would leave new files writable by everyone unless the server sets the modes
    // itself. 022 is the usual default.
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
}

// Whatever umask the server inherits, JVData.db, its -wal and -shm files and every file under log
// must have mode 0600, and the log folder must have 0700.
void TestSheetserverProcess::filesPrivateUnderAnyUmask()
{
    QFETCH(int, umask);
    ProgramFolder folder;
    QVERIFY(prepare(folder));
    // The server inherits the umask of this process.
    const mode_t oldMask = ::umask(mode_t(umask));
    QProcess *server = folder.start(kServer);
    ::umask(oldMask);
    QVERIFY2(ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), server), ProgramFolder::describe(server).constData());
    // A written row brings the -wal and -shm files.
    QVERIFY(WindowMessenger::send(WindowProtocol::serverTitle(), 10, 0, uploadParams().toUtf8()));

    QStringList paths = {"JVData.db", "JVData.db-wal", "JVData.db-shm", "log"};
    for (const QString &name : QDir(folder.path("log")).entryList(QDir::Files))
        paths << "log/" + name;
    // More than the four fixed names means at least one file exists under log.
    QVERIFY(paths.size() > 4);
    for (const QString &name : qAsConst(paths)) {
        struct stat st;
        QVERIFY2(::stat(QFile::encodeName(folder.path(name)).constData(), &st) == 0, qPrintable(name));
        // st_mode & 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits, so an extra bit also fails the comparison. For example, 0644 on JVData.db
        // prints as "JVData.db: 644".
        const int expected = name == "log" ? 0700 : 0600;
        QVERIFY2(int(st.st_mode & 07777) == expected, qPrintable(QStringLiteral("%1: %2").arg(name).arg(st.st_mode & 07777, 0, 8)));
    }
}

QTEST_GUILESS_MAIN(TestSheetserverProcess)
#include "tst_sheetserver_process.moc"
