// Two programs on one database file: this test runs itself as the second
// process ("--writer" or "--open") beside its own writer threads.
#include "DbConnection.h"
#include "DbTransaction.h"
#include "LocalDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Each writer, whether a thread or the child process, runs 250 transactions; with every tenth
// rolled back that is 225 commits and 25 rollbacks each.
constexpr int kIterations = 250;
// Four threads in this process plus one child process give five concurrent writers.
constexpr int kThreads = 4;

// Counts for one writer; each thread gets its own Tally, so none is shared between threads.
struct Tally
{
    int committed = 0;
    int rolledBack = 0;
    // Counts every statement attempt, successful or not, for the timing report.
    int statements = 0;
    QStringList errors;
};

// The file's appearance is the start signal; polling every 100 µs releases all waiters at nearly
// the same time, and after 20 s it returns false instead of hanging.
bool waitForFile(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.hasExpired(20000))
            return false;
        QThread::usleep(100);
    }
    return true;
}

// Runs the write loop on GlobalData::g_db(), the connection of whichever thread calls it.
class Worker
{
public:
    explicit Worker(Tally &tally) : m_tally(tally) {}

    // A failure records the label and the driver's error text, which the test later prints as the
    // failure message.
    bool exec(QSqlQuery &query, const QString &what)
    {
        ++m_tally.statements;
        if (query.exec())
            return true;
        m_tally.errors << what + QStringLiteral(": ") + query.lastError().text();
        return false;
    }

    // Values are bound by position in the order given.
    QSqlQuery prepared(const QString &statement, const QVariantList &values)
    {
        QSqlQuery query(GlobalData::g_db());
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query;
    }

    // Read-then-write: the counter is read and written back inside the
    // transaction, with one page row and its exception row; every tenth
    // transaction is rolled back instead.
    void transaction(const QString &sysid, bool keep)
    {
        // The guard begins on construction; if it is not active the begin failed and the
        // transaction writes nothing.
        DbTransaction transaction;
        if (!transaction.isActive()) {
            m_tally.errors << QStringLiteral("begin: ") + DbConnection::lastError().text();
            return;
        }
        QSqlQuery read = prepared(QStringLiteral("select value from Counter where id = ?"), {1});
        // An early return leaves the guard active, and its destructor rolls back.
        if (!exec(read, QStringLiteral("read counter")) || !read.next())
            return;
        const int value = read.value(0).toInt();
        // finish() releases the read's result before the writes run on the same connection.
        read.finish();
        // Give the other writers time to queue up between read and write.
        QThread::usleep(300);
        // Writes the value read plus one: if two transactions read the same n, the counter ends
        // below the number of commits, which the final check catches.
        QSqlQuery write = prepared(QStringLiteral("update Counter set value = ? where id = ?"), {value + 1, 1});
        QSqlQuery page = prepared(QStringLiteral("insert into ScanInfo(Stuid, Stusysid, Examid, SubJectid, Schoolid, "
                                                 "State, Page) values(?, ?, 'e', 's', 'c', 1, 0)"),
                                  {sysid, sysid});
        QSqlQuery error = prepared(QStringLiteral("insert into ScanInfoError(guid, Stusysid, Examid, SubJectid, "
                                                  "Schoolid, State, errorCode) values(?, ?, 'e', 's', 'c', 1, 6)"),
                                   {sysid + QStringLiteral("-guid"), sysid});
        // Any failed statement returns with the guard still active, so the rows already written in
        // it are rolled back by its destructor.
        if (!exec(write, QStringLiteral("write counter")) || !exec(page, QStringLiteral("insert page"))
            || !exec(error, QStringLiteral("insert exception")))
            return;
        // A failed rollback is recorded as an error and not counted, so the rollback total covers
        // only rollbacks that succeeded.
        if (!keep) {
            if (transaction.rollback())
                ++m_tally.rolledBack;
            else
                m_tally.errors << QStringLiteral("rollback: ") + DbConnection::lastError().text();
            return;
        }
        if (transaction.commit())
            ++m_tally.committed;
        else
            m_tally.errors << QStringLiteral("commit: ") + DbConnection::lastError().text();
    }

    // Runs after the transaction ends, as single statements outside any explicit transaction.
    void statements(const QString &sysid, bool kept)
    {
        if (kept) {
            // The committed page row must exist; State 3 marks it so the final check can count
            // committed pages.
            QSqlQuery update = prepared(QStringLiteral("update ScanInfo set State = ?, UpdataTime = "
                                                       "datetime('now','localtime') where Stusysid = ? and Examid = ?"),
                                        {3, sysid, QStringLiteral("e")});
            exec(update, QStringLiteral("update page"));
            if (update.numRowsAffected() != 1)
                m_tally.errors << QStringLiteral("page row missing after commit: ") + sysid;
        }
        // One statement reads one snapshot: pages and exceptions always pair up.
        QSqlQuery pairs = prepared(QStringLiteral("select (select count(*) from ScanInfo where Examid = ?) - "
                                                  "(select count(*) from ScanInfoError where Examid = ?)"),
                                   {QStringLiteral("e"), QStringLiteral("e")});
        // Each transaction inserts a page row and an exception row together or neither, so the two
        // counts must stay equal.
        if (exec(pairs, QStringLiteral("count pairs")) && pairs.next() && pairs.value(0).toInt() != 0)
            m_tally.errors << QStringLiteral("half-written transaction visible");
    }

    void run(const QString &tag)
    {
        for (int i = 0; i < kIterations; ++i) {
            const QString sysid = QStringLiteral("%1-%2").arg(tag).arg(i);
            // i % 10 == 9 rolls back i = 9, 19, …, 249: 25 of 250 transactions, the rest are kept.
            const bool keep = i % 10 != 9;
            const int before = m_tally.committed;
            transaction(sysid, keep);
            // statements() learns whether this transaction's commit succeeded from the change in
            // the commit count.
            statements(sysid, m_tally.committed > before);
        }
    }

private:
    Tally &m_tally;
};

// The child writer: exit code 2 if opening or the start signal fails, 1 if any statement failed,
// else 0; the three counts go to stdout separated by spaces for the parent to parse.
int runWriter(const QString &dbPath, const QString &goFile)
{
    if (!LocalDatabase::initDataBase(dbPath, {}) || !waitForFile(goFile))
        return 2;
    Tally tally;
    Worker(tally).run(QStringLiteral("child"));
    QTextStream(stdout) << tally.committed << ' ' << tally.rolledBack << ' ' << tally.statements << Qt::endl;
    for (const QString &error : tally.errors)
        QTextStream(stderr) << error << Qt::endl;
    return tally.errors.isEmpty() ? 0 : 1;
}

// The opening child waits for the start signal, then opens a file the other children open at the
// same moment; its exit code is 0 only if initDataBase succeeded.
int runOpen(const QString &dbPath, const QString &goFile)
{
    if (!waitForFile(goFile))
        return 2;
    return LocalDatabase::initDataBase(dbPath, {}) ? 0 : 1;
}

// Gives the first column of the first row, or a text starting "failed: " so a failed query shows
// its error in QCOMPARE output.
QVariant scalar(const QString &statement)
{
    QSqlQuery query(GlobalData::g_db());
    if (!query.exec(statement) || !query.next())
        return QStringLiteral("failed: ") + query.lastError().text();
    return query.value(0);
}

} // namespace

class TestDbConcurrency : public QObject
{
    Q_OBJECT

private slots:
    // Each test opens its own file, so the connection is closed after each.
    void cleanup() { LocalDatabase::close(); }
    void programsOpenAFreshFolderAtOnce();
    void twoProcessesAndFourThreadsWrite();
};

void TestDbConcurrency::programsOpenAFreshFolderAtOnce()
{
    // Ten rounds in fresh folders give first-time creation several chances to race.
    for (int round = 0; round < 10; ++round) {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(QStringLiteral("JVData.db"));
        const QString goFile = dir.filePath(QStringLiteral("go"));
        // Four child processes start, then all wait on the same go file.
        QProcess processes[4];
        for (QProcess *process = processes; process != std::end(processes); ++process) {
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), dbPath, goFile});
            QVERIFY(process->waitForStarted());
        }
        // A short pause gives the children time to reach waitForFile before the file appears.
        QThread::msleep(50);
        // Creating the go file releases all four at once, so they open and set up the new file
        // concurrently.
        QFile(goFile).open(QIODevice::WriteOnly);
        for (QProcess &process : processes) {
            QVERIFY(process.waitForFinished(30000));
            QCOMPARE(process.exitCode(), 0);
        }

        // Exactly one Config row must result however many processes set up the file, and the file
        // must be in WAL mode.
        QVERIFY(LocalDatabase::initDataBase(dbPath, {}));
        QCOMPARE(GlobalData::g_db().tables().size(), 7);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Config")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        LocalDatabase::close();
    }
}

void TestDbConcurrency::twoProcessesAndFourThreadsWrite()
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("JVData.db"));
    const QString goFile = dir.filePath(QStringLiteral("go"));
    // The parent creates the schema before any writer starts; Counter exists only in this test and
    // starts at 0.
    QVERIFY(LocalDatabase::initDataBase(dbPath, {}));
    {
        QSqlQuery query(GlobalData::g_db());
        QVERIFY(query.exec(QStringLiteral("create table Counter(id integer primary key, value integer)")));
        QVERIFY(query.exec(QStringLiteral("insert into Counter values(1, 0)")));
    }

    QProcess child;
    // Separate channels let the counts on stdout and the errors on stderr be read apart.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), dbPath, goFile});
    QVERIFY(child.waitForStarted());

    QElapsedTimer timer;
    timer.start();
    std::vector<Tally> tallies(kThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread waits for the same go file as the child, so all five writers start together;
        // t is captured by value and each thread touches only its own tally.
        threads.emplace_back(QThread::create([&tallies, t, goFile] {
            if (!waitForFile(goFile)) {
                tallies[t].errors << QStringLiteral("no start");
                return;
            }
            Worker(tallies[t]).run(QStringLiteral("thread%1").arg(t));
        }));
        threads.back()->start();
    }
    // Releases the child and the four threads.
    QFile(goFile).open(QIODevice::WriteOnly);
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    QVERIFY(child.waitForFinished(60000));
    // The child prints "committed rolledBack statements", so three fields are expected.
    const QStringList childOut = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char(' '));
    const QString childErrors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitCode() == 0, qPrintable(childErrors));
    QCOMPARE(childOut.size(), 3);

    int committed = childOut[0].toInt();
    int rolledBack = childOut[1].toInt();
    int statements = childOut[2].toInt();
    for (const Tally &tally : tallies) {
        QVERIFY2(tally.errors.isEmpty(), qPrintable(tally.errors.join(QLatin1Char('\n'))));
        committed += tally.committed;
        rolledBack += tally.rolledBack;
        statements += tally.statements;
    }
    qInfo("%d statements, %d transactions committed, %d rolled back in %lld ms", statements, committed, rolledBack,
          timer.elapsed());
    // (4 + 1) × 250 × 9 / 10 = 1125 commits expected across all writers.
    QCOMPARE(committed, (kThreads + 1) * kIterations * 9 / 10);
    // (4 + 1) × 250 / 10 = 125 rollbacks expected.
    QCOMPARE(rolledBack, (kThreads + 1) * kIterations / 10);

    // No lost update, no half-written or leaked transaction.
    QCOMPARE(scalar(QStringLiteral("select value from Counter")).toInt(), committed);
    // Every committed page row was updated to State 3 by statements() after its commit.
    QCOMPARE(scalar(QStringLiteral("select count(*) from ScanInfo where State = 3")).toInt(), committed);
    // Rolled-back transactions left no page row behind.
    QCOMPARE(scalar(QStringLiteral("select count(*) from ScanInfo")).toInt(), committed);
    // Joining on Stusysid pairs each exception row with its page row; a count equal to committed
    // means each committed page has its exception.
    QCOMPARE(scalar(QStringLiteral("select count(*) from ScanInfoError e join ScanInfo p on p.Stusysid = e.Stusysid"))
                 .toInt(),
             committed);
    QCOMPARE(scalar(QStringLiteral("select count(*) from ScanInfoError")).toInt(), committed);
    // SQLite's own check of the file after concurrent writing from two processes.
    QCOMPARE(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// The same executable serves as the child: "--writer" or "--open" with two paths selects a child
// role, anything else runs the tests.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--writer"))
        return runWriter(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("--open"))
        return runOpen(args[2], args[3]);
    TestDbConcurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbconcurrency.moc"
