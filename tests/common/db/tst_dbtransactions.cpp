/*
 * Checks per-thread connections, nested transactions on DbConnection and the DbTransaction guard
 * against one SQLite file opened for the whole run. Each test starts from an empty SchoolInfo
 * table and mostly reads results back through schools(), the sorted ids joined by commas. Begin,
 * commit and rollback act on the calling thread's own stack of levels, whose depth
 * transactionDepth() reports; an inner rollback undoes only that level's rows, and nothing inside
 * reaches other threads until the outermost level commits. The guard rolls back on destruction
 * unless committed and notices when its level was ended by a direct DbConnection call. Threads run
 * through runInThread(), which waits, so each thread's connection is gone before the checks.
 */
#include "DbConnection.h"
#include "DbTransaction.h"
#include "LocalDatabase.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

class TestDbTransactions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void threadsGetOwnConnections();
    void nestedLevelsAreSavepoints();
    void guardRollsBackUnlessCommitted();
    void guardRolledBackFromOutside();
    void writerWaitsForTheLock();

private:
    QTemporaryDir m_dir;
};

namespace {

// Runs on the calling thread's connection; error is filled only when a pointer is given, so
// callers may ignore or show the text.
bool exec(const QString &statement, QString *error = nullptr)
{
    QSqlQuery query(GlobalData::g_db());
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Sorted ids joined by commas, for example "a,c,d"; an empty table gives an empty text.
QString schools()
{
    QStringList ids;
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select SchoolId from SchoolInfo order by SchoolId"));
    while (query.next())
        ids << query.value(0).toString();
    return ids.join(QLatin1Char(','));
}

// Blocks until the thread ends, so the work may capture locals by reference and its results are
// ready when this returns.
void runInThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
}

} // namespace

void TestDbTransactions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The reporter turns any error reported while opening into a test failure.
    QVERIFY(LocalDatabase::initDataBase(m_dir.filePath(QStringLiteral("JVData.db")),
                                        [](const QSqlError &error) { QFAIL(qPrintable(error.text())); }));
}

void TestDbTransactions::init()
{
    // Without this, rows committed by an earlier test would show in schools().
    QVERIFY(exec(QStringLiteral("delete from SchoolInfo")));
}

void TestDbTransactions::cleanupTestCase()
{
    LocalDatabase::close();
}

void TestDbTransactions::threadsGetOwnConnections()
{
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('main', '')")));
    // The main thread works on Qt's default connection.
    QCOMPARE(GlobalData::g_db().connectionName(), QString::fromLatin1(QSqlDatabase::defaultConnection));

    QStringList names;
    QString seen, error;
    for (const QString &id : {QStringLiteral("t1"), QStringLiteral("t2")}) {
        // Each thread sees only rows committed before it ran: t1 sees "main", t2 sees "main,t1";
        // seen keeps the last, hence "main,t1" below.
        runInThread([&] {
            QSqlDatabase db = GlobalData::g_db();
            names << db.connectionName();
            seen = schools();
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA journal_mode"));
            query.next();
            // WAL mode has to hold on each thread's own connection too; on failure the journal
            // mode found is appended to the error.
            if (query.value(0).toString() != QLatin1String("wal")
                || !exec(QStringLiteral("insert into SchoolInfo values('%1', '')").arg(id), &error)) {
                error += QStringLiteral(" journal mode ") + query.value(0).toString();
            }
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QCOMPARE(seen, QStringLiteral("main,t1"));
    QCOMPARE(names.size(), 2);
    QVERIFY(names[0] != names[1]);
    QVERIFY(!names.contains(QString::fromLatin1(QSqlDatabase::defaultConnection)));
    // A thread's connection is gone once wait() on the thread has returned.
    QVERIFY(!QSqlDatabase::contains(names[0]));
    QVERIFY(!QSqlDatabase::contains(names[1]));
    QCOMPARE(schools(), QStringLiteral("main,t1,t2"));
}

void TestDbTransactions::nestedLevelsAreSavepoints()
{
    // With no level open, commit and rollback fail and the depth stays 0.
    QCOMPARE(DbConnection::transactionDepth(), 0);
    QVERIFY(!DbConnection::commit());
    QVERIFY(!DbConnection::rollback());

    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('a', '')")));
    QVERIFY(DbConnection::begin());
    QCOMPARE(DbConnection::transactionDepth(), 2);
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('b', '')")));
    // Ends only level 2, dropping "b"; "a" stays in level 1.
    QVERIFY(DbConnection::rollback());
    QCOMPARE(DbConnection::transactionDepth(), 1);
    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('c', '')")));
    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('d', '')")));
    // Two commits close levels 3 and 2; their rows stay pending until level 1 commits.
    QVERIFY(DbConnection::commit());
    QVERIFY(DbConnection::commit());
    QCOMPARE(DbConnection::transactionDepth(), 1);
    // The same connection already sees the rows of its own open transaction.
    QCOMPARE(schools(), QStringLiteral("a,c,d"));
    QVERIFY(DbConnection::commit());
    QCOMPARE(DbConnection::transactionDepth(), 0);

    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('e', '')")));
    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('f', '')")));
    // "f" is committed into the level of "e"; the outer rollback then drops both, so an inner
    // commit does not outlive an outer rollback.
    QVERIFY(DbConnection::commit());
    QVERIFY(DbConnection::rollback());
    QCOMPARE(DbConnection::transactionDepth(), 0);
    QCOMPARE(schools(), QStringLiteral("a,c,d"));

    // Other threads see committed rows only.
    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('g', '')")));
    QString seen;
    // Another thread's connection does not see "g" before the commit.
    runInThread([&] { seen = schools(); });
    QCOMPARE(seen, QStringLiteral("a,c,d"));
    QVERIFY(DbConnection::commit());
    runInThread([&] { seen = schools(); });
    QCOMPARE(seen, QStringLiteral("a,c,d,g"));
}

void TestDbTransactions::guardRollsBackUnlessCommitted()
{
    {
        // Leaving the scope without commit rolls back, so "dropped" never shows.
        DbTransaction transaction;
        QVERIFY(transaction.isActive());
        QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('dropped', '')")));
    }
    QCOMPARE(DbConnection::transactionDepth(), 0);
    {
        DbTransaction outer;
        QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('outer', '')")));
        {
            // The unnamed inner level rolls back at the end of its scope, taking only "inner" with
            // it.
            DbTransaction inner;
            QCOMPARE(DbConnection::transactionDepth(), 2);
            QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('inner', '')")));
        }
        {
            DbTransaction kept;
            QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('kept', '')")));
            QVERIFY(kept.commit());
            // Once committed, the guard refuses a second commit.
            QVERIFY(!kept.commit());
        }
        QVERIFY(outer.commit());
    }
    QCOMPARE(DbConnection::transactionDepth(), 0);
    // Only the committed levels remain: "dropped" and "inner" are gone.
    QCOMPARE(schools(), QStringLiteral("kept,outer"));
}

void TestDbTransactions::guardRolledBackFromOutside()
{
    {
        DbTransaction outer;
        QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('outer', '')")));
        {
            DbTransaction inner;
            QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('inner', '')")));
            // A callee ends the innermost level, as on a failed insertion.
            QVERIFY(DbConnection::rollback());
            // The guard sees its level was ended elsewhere, turns inactive and refuses to commit,
            // while the outer level stays active at depth 1.
            QVERIFY(!inner.isActive());
            QVERIFY(outer.isActive());
            QVERIFY(!inner.commit());
            QCOMPARE(DbConnection::transactionDepth(), 1);
        }
        {
            DbTransaction inner;
            QVERIFY(DbConnection::rollback());
            // Rollback on an already ended guard fails instead of ending the outer level.
            QVERIFY(!inner.rollback());
        }
        {
            // Ended from outside and left to its destructor.
            DbTransaction inner;
            QVERIFY(DbConnection::rollback());
        }
        // The destructor of a guard ended from outside leaves the outer level at depth 1.
        QCOMPARE(DbConnection::transactionDepth(), 1);
        QVERIFY(outer.commit());
    }
    QCOMPARE(schools(), QStringLiteral("outer"));
}

void TestDbTransactions::writerWaitsForTheLock()
{
    // The main thread holds a write transaction with an uncommitted row.
    QVERIFY(DbConnection::begin());
    QVERIFY(exec(QStringLiteral("insert into SchoolInfo values('first', '')")));

    // The two atomics are read across threads while the worker runs; the plain variables are read
    // only after wait() returns.
    std::atomic<bool> committed{false};
    std::atomic<bool> beginning{false};
    bool sawFirst = false;
    bool begun = false;
    bool writtenAfterCommit = false;
    QString error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // A read-then-write transaction: it must wait for the lock, then read
        // the other writer's row.
        beginning = true;
        // begin() has to wait until the main thread commits; if it returned earlier,
        // writtenAfterCommit would be false.
        begun = DbConnection::begin();
        writtenAfterCommit = committed;
        sawFirst = schools().contains(QLatin1String("first"));
        if (!exec(QStringLiteral("insert into SchoolInfo values('second', '')"), &error) || !DbConnection::commit())
            error += DbConnection::lastError().text();
    }));
    thread->start();
    // Spins until the worker is about to begin, so the commit below happens while the worker waits
    // for the lock.
    while (!beginning)
        QThread::yieldCurrentThread();
    // Set before the commit, so the worker reads true once its begin returns.
    committed = true;
    QVERIFY(DbConnection::commit());
    QVERIFY(thread->wait(10000));

    QVERIFY2(begun, qPrintable(error));
    QVERIFY(writtenAfterCommit);
    QVERIFY(sawFirst);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(schools(), QStringLiteral("first,second"));
}

QTEST_GUILESS_MAIN(TestDbTransactions)
#include "tst_dbtransactions.moc"
