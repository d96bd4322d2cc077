// The real Sheetserver program, started in a temporary program folder (the
// binary copied, its shared libraries linked, velmo.cfg and conf/conf.json
// beside it) and driven through the window-message transport, partly with
// the console tool.
#include "DbSchema.h"
#include "RuntimeDir.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {

const QString kServerTitle = WindowProtocol::serverTitle();
const char kSessionKey[] = "sk-Q81ZT5";
const char kSessionValue[] = "sv-9VJ3RM2C";

QString uploadParams()
{
    return QStringLiteral(R"({"SessionKey":"%1","SessionValue":"%2","ExamId":"E1","SchoolId":"H1",)"
                          R"("SheetId":"C1","SubjectId":"S1","answerSheetType":1,"Sheets":1,"PageType":1,"PageNum":2})")
        .arg(QLatin1String(kSessionKey), QLatin1String(kSessionValue));
}

QString allLogText(const QString &dir)
{
    QString text;
    QDirIterator it(dir + QStringLiteral("/log"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// One program folder with its own Sheetserver process.
class ProgramFolder
{
public:
    // Only the existence of velmo.cfg matters, not its content.
    bool prepare(bool withVelmo, const QByteArray &velmo = R"({"VersionLeave":1,"threshold":{"top":1,"mid":2,"down":3}})")
    {
        if (!m_dir.isValid())
            return false;
        const QDir bin(QStringLiteral(SHEET_BIN_DIR));
        // A copy, not a link: the program finds velmo.cfg and conf/ next to its own file.
        if (!QFile::copy(bin.filePath(QStringLiteral("Sheetserver")), path(QStringLiteral("Sheetserver"))))
            return false;
        for (const QFileInfo &lib : bin.entryInfoList({QStringLiteral("*.so*")}, QDir::Files)) {
            if (!QFile::link(lib.absoluteFilePath(), path(lib.fileName())))
                return false;
        }
        if (withVelmo && !write(QStringLiteral("velmo.cfg"), velmo))
            return false;
        return QDir(m_dir.path()).mkpath(QStringLiteral("conf"))
            && write(QStringLiteral("conf/conf.json"), R"({"data":{"ServiceUri":"http://127.0.0.1:1/api","DPI":"200"}})");
    }

    bool write(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QString path(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }

    QProcess *start()
    {
        auto *process = new QProcess;
        m_processes.append(process);
        process->setWorkingDirectory(m_dir.path());
        process->start(path(QStringLiteral("Sheetserver")), QStringList());
        process->waitForStarted();
        return process;
    }

    ~ProgramFolder()
    {
        for (QProcess *process : qAsConst(m_processes)) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
            delete process;
        }
    }

private:
    QTemporaryDir m_dir;
    QList<QProcess *> m_processes;
};

// Why a server is not (or no longer) there, for failure messages.
QByteArray describe(QProcess *server)
{
    return "state " + QByteArray::number(server->state()) + ", exit " + QByteArray::number(server->exitCode()) + "/"
        + QByteArray::number(server->exitStatus()) + ", stderr: " + server->readAllStandardError();
}

bool runConsoleTool(const QStringList &arguments, QByteArray *output)
{
    QProcess tool;
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"), arguments);
    if (!tool.waitForFinished(30000))
        return false;
    *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void createFixtureDatabase(const QString &file)
{
    {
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

QMap<QString, int> states(const QString &file)
{
    QMap<QString, int> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("select Stusysid || '/' || Examid, State from ScanInfo"), db);
            while (query.next())
                result.insert(query.value(0).toString(), query.value(1).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

// The test's namespace is the same in every build tree on this machine:
// this run takes one of its own, which the programs it starts inherit,
// and removes its runtime folder at the end.
void useOwnIpcNamespace()
{
    qputenv("SHEET_IPC_NAMESPACE",
            qgetenv("SHEET_IPC_NAMESPACE") + '-' + QByteArray::number(QCoreApplication::applicationPid()));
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
};

void TestSheetserverProcess::initTestCase()
{
    useOwnIpcNamespace();
}

void TestSheetserverProcess::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestSheetserverProcess::inertWithoutVelmo()
{
    ProgramFolder folder;
    QVERIFY(folder.prepare(false));
    QProcess *server = folder.start();
    QTest::qWait(1500);
    QVERIFY2(server->state() == QProcess::Running, describe(server).constData());
    QVERIFY(!WindowMessenger::find(kServerTitle));
    QVERIFY(!WindowMessenger::send(kServerTitle, 16, 0, QByteArray("{}")));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("JVData.db"))));
}

void TestSheetserverProcess::runsWithVelmo()
{
    ProgramFolder folder;
    QVERIFY(folder.prepare(true));
    createFixtureDatabase(folder.path(QStringLiteral("JVData.db")));
    QProcess *server = folder.start();
    QTRY_VERIFY2_WITH_TIMEOUT(WindowMessenger::find(kServerTitle), describe(server).constData(), 10000);

    QByteArray output;
    QVERIFY2(runConsoleTool({QStringLiteral("--send"), QStringLiteral("10:") + uploadParams(), QStringLiteral("--send"),
                             QStringLiteral("1:") + uploadParams()},
                            &output),
             output.constData());
    QCOMPARE(output.count("\"ok\":true"), 2);

    const QMap<QString, int> rows = states(folder.path(QStringLiteral("JVData.db")));
    QCOMPARE(rows.value(QStringLiteral("a/E1")), 3);
    QCOMPARE(rows.value(QStringLiteral("b/E1")), 5);
    QCOMPARE(rows.value(QStringLiteral("c/E2")), 4);

    const QString log = allLogText(folder.path());
    QVERIFY(log.contains(QStringLiteral("==========sheetserver start==========")));
    QVERIFY(log.contains(QStringLiteral("nativeEvent UploadStuInfo:")));
    QVERIFY(log.contains(QStringLiteral("nativeEvent InitZaror:")));
    QVERIFY(log.contains(QStringLiteral("[Sheetserver::nativeEvent]:GlobalData::g_iUploadStuInfoNum1")));
    server->kill();
    server->waitForFinished();
    const QString debugOutput = QString::fromUtf8(server->readAllStandardError());
    for (const QString &text : {log, debugOutput}) {
        QVERIFY(!text.contains(QLatin1String(kSessionKey)));
        QVERIFY(!text.contains(QLatin1String(kSessionValue)));
    }
}

void TestSheetserverProcess::secondInstanceExits()
{
    ProgramFolder folder;
    QVERIFY(folder.prepare(true, QByteArray()));
    QProcess *first = folder.start();
    QTRY_VERIFY2_WITH_TIMEOUT(WindowMessenger::find(kServerTitle), describe(first).constData(), 10000);

    QProcess *second = folder.start();
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardError().contains("This is not the first instance"));

    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(WindowMessenger::send(kServerTitle, 16, 0, QByteArray(R"({"code":0,"data":{}})")));
}

void TestSheetserverProcess::killedServerDoesNotBlockTheNext()
{
    ProgramFolder folder;
    QVERIFY(folder.prepare(true, "not JSON"));
    QProcess *first = folder.start();
    QTRY_VERIFY2_WITH_TIMEOUT(WindowMessenger::find(kServerTitle), describe(first).constData(), 10000);
    first->kill();
    QVERIFY(first->waitForFinished());

    // The segments "sheetserver" and "ZarorToInface" of the killed process
    // are cleared, not taken for a running server.
    QProcess *next = folder.start();
    QTRY_VERIFY2_WITH_TIMEOUT(WindowMessenger::find(kServerTitle), describe(next).constData(), 10000);
    QVERIFY(WindowMessenger::send(kServerTitle, 16, 0, QByteArray(R"({"code":0,"data":{}})")));
    QCOMPARE(next->state(), QProcess::Running);
    next->kill();
    next->waitForFinished();
    const QByteArray debugOutput = next->readAllStandardError();
    QVERIFY2(!debugOutput.contains("create:") && !debugOutput.contains("already exists"), debugOutput.constData());
    QVERIFY(!debugOutput.contains("This is not the first instance"));
}

void TestSheetserverProcess::crashWritesDumpAndFatalLine()
{
    ProgramFolder folder;
    QVERIFY(folder.prepare(true));
    QProcess *server = folder.start();
    QTRY_VERIFY2_WITH_TIMEOUT(WindowMessenger::find(kServerTitle), describe(server).constData(), 10000);

    ::kill(pid_t(server->processId()), SIGSEGV);
    QVERIFY(server->waitForFinished(10000));
    QCOMPARE(server->exitStatus(), QProcess::CrashExit);

    const QStringList dumps = QDir(folder.path()).entryList({QStringLiteral("Divav-*.bmp")}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^Divav-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\d\\.bmp$")).match(dumps.first()).hasMatch(),
             qPrintable(dumps.first()));
    QVERIFY(QFileInfo(folder.path(dumps.first())).size() > 0);
    QVERIFY(allLogText(folder.path()).contains(QStringLiteral("[Fatal]\t程序崩溃! 错误码：b错误地址: ")));
}

QTEST_GUILESS_MAIN(TestSheetserverProcess)
#include "tst_sheetserver_process.moc"
