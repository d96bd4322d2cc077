/*
 * Gives each thread a SQLite connection to the database file that one thread registered as the
 * default connection, and keeps nested transactions per thread. adoptDefault and forgetDefault
 * record, in a mutex-guarded registry, which thread opened which file, and they bump a generation.
 * database() compares that generation with the thread's own and drops a stale connection. It then
 * returns either the default connection, to the opening thread, or a lazily created, uniquely
 * named connection to any other thread. begin, commit and rollback track a per-thread depth: depth
 * 0 uses BEGIN IMMEDIATE, deeper levels use named savepoints, and failures are kept in the
 * thread's lastError.
 */
#include "DbConnection.h"

#include "LocalDatabase.h"
#include "Loggers.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QVariant>

#include <atomic>

namespace {

const char kUserName[] = "JVdata";

// Which thread owns the default connection and which file it opened. A new
// generation starts whenever the default connection is opened or forgotten,
// so that the other threads reconnect.
struct Registry
{
    QMutex mutex;
    QString fileName;
    QThread *openingThread = nullptr;
    quint64 generation = 0;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Only ever increases, so connection names stay unique across threads and reconnections.
std::atomic<quint64> g_connectionCounter{0};

void removeConnection(const QString &name)
{
    {
        // The handle is scoped so that it is destroyed before removeDatabase, which warns when a
        // connection is still referenced.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The calling thread's side: its own connection (none for the opening thread)
// and its transaction depth.
struct ThreadState
{
    QString connectionName;
    quint64 generation = 0;
    int depth = 0;
    QSqlError lastError;

    ~ThreadState()
    {
        if (!connectionName.isEmpty())
            removeConnection(connectionName);
    }

    // The depth belonged to the dropped connection, so it restarts at 0.
    void dropConnection()
    {
        if (!connectionName.isEmpty())
            removeConnection(connectionName);
        connectionName.clear();
        depth = 0;
    }
};

// QThreadStorage rather than thread_local: a QThread's storage is cleared
// before wait() returns, whereas thread_local destructors run later, possibly
// after the program has returned from main and Qt's connection list is gone.
QThreadStorage<ThreadState *> g_threadStates;

ThreadState &threadState()
{
    if (!g_threadStates.hasLocalData())
        g_threadStates.setLocalData(new ThreadState);
    return *g_threadStates.localData();
}

bool noTransactionOpen(ThreadState &state)
{
    // commit and rollback with nothing open fail with this TransactionError without sending any
    // statement.
    state.lastError = QSqlError(QString(), QStringLiteral("no transaction is open"), QSqlError::TransactionError);
    return false;
}

QString savepointName(int level)
{
    // level is the depth before the savepoint. For example, the second begin creates
    // jv_savepoint_1, and the matching commit releases jv_savepoint_1.
    return QStringLiteral("jv_savepoint_%1").arg(level);
}

bool run(const QString &statement)
{
    QSqlQuery query(DbConnection::database());
    if (query.exec(statement))
        return true;
    // The error is stored in the thread's state, so lastError() reports this thread's last failed
    // statement.
    threadState().lastError = query.lastError();
    return false;
}

} // namespace

QSqlDatabase DbConnection::database()
{
    ThreadState &state = threadState();
    QString fileName;
    quint64 generation = 0;
    bool opener = false;
    {
        Registry &r = registry();
        QMutexLocker locker(&r.mutex);
        // With no default registered, every thread gets an invalid database.
        if (!r.openingThread)
            return QSqlDatabase();
        fileName = r.fileName;
        generation = r.generation;
        opener = r.openingThread == QThread::currentThread();
    }

    // A changed generation means the default was reopened or forgotten, so this thread's
    // connection to the old file is closed first.
    if (state.generation != generation) {
        state.dropConnection();
        state.generation = generation;
    }
    if (opener)
        return QSqlDatabase::database(QSqlDatabase::defaultConnection, false);

    if (state.connectionName.isEmpty()) {
        state.connectionName = QStringLiteral("JVData-thread-%1").arg(++g_connectionCounter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), state.connectionName);
        configure(db, fileName);
    }
    QSqlDatabase db = QSqlDatabase::database(state.connectionName, false);
    // The WAL setup runs only when this call is the one that opens the connection.
    if (!db.isOpen() && db.open())
        prepareOpened(db);
    return db;
}

bool DbConnection::begin()
{
    ThreadState &state = threadState();
    const int depth = state.depth;
    // BEGIN IMMEDIATE takes the write lock at once, so the transaction cannot fail later when
    // upgrading from a read lock.
    if (!run(depth == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT ") + savepointName(depth)))
        return false;
    ++state.depth;
    return true;
}

bool DbConnection::commit()
{
    ThreadState &state = threadState();
    const int depth = state.depth;
    if (depth == 0)
        return noTransactionOpen(state);
    if (depth > 1) {
        if (!run(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(depth - 1)))
            return false;
        --state.depth;
        return true;
    }
    // Depth is cleared before COMMIT, so a failure leaves the thread with no transaction. The
    // ROLLBACK that follows keeps the commit error in lastError.
    state.depth = 0;
    if (run(QStringLiteral("COMMIT")))
        return true;
    const QSqlError commitError = state.lastError;
    run(QStringLiteral("ROLLBACK"));
    state.lastError = commitError;
    return false;
}

bool DbConnection::rollback()
{
    ThreadState &state = threadState();
    const int depth = state.depth;
    if (depth == 0)
        return noTransactionOpen(state);
    if (depth > 1) {
        const QString savepoint = savepointName(depth - 1);
        if (run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint)
            && run(QStringLiteral("RELEASE SAVEPOINT ") + savepoint)) {
            --state.depth;
            return true;
        }
        // SQLite ends the whole transaction on some errors; make sure it is gone.
        const QSqlError savepointError = state.lastError;
        state.depth = 0;
        run(QStringLiteral("ROLLBACK"));
        state.lastError = savepointError;
        return false;
    }
    state.depth = 0;
    return run(QStringLiteral("ROLLBACK"));
}

int DbConnection::transactionDepth()
{
    return threadState().depth;
}

QSqlError DbConnection::lastError()
{
    return threadState().lastError;
}

void DbConnection::configure(QSqlDatabase &db, const QString &fileName)
{
    db.setDatabaseName(fileName);
    db.setUserName(QLatin1String(kUserName));
    db.setPassword(LocalDatabase::password());
    // The busy timeout makes SQLite wait for another connection's lock instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
}

void DbConnection::prepareOpened(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // A journal mode other than "wal" is only logged; the connection is still used.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        g_dovavodarLogger(2) << "[DbConnection::prepareOpened]:WAL journal mode not set "
                             << db.databaseName() << query.lastError().text();
    }
    db.setPassword(LocalDatabase::password());
    db.setUserName(QLatin1String(kUserName));
}

void DbConnection::adoptDefault(const QString &fileName)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    // A repeated call from the same thread with the same file keeps the generation, so the other
    // threads keep their connections.
    if (r.fileName == fileName && r.openingThread == QThread::currentThread())
        return;
    r.fileName = fileName;
    r.openingThread = QThread::currentThread();
    ++r.generation;
}

void DbConnection::forgetDefault()
{
    {
        Registry &r = registry();
        QMutexLocker locker(&r.mutex);
        r.fileName.clear();
        r.openingThread = nullptr;
        ++r.generation;
    }
    // Only the calling thread's connection is dropped here; the other threads drop theirs on their
    // next database() call.
    threadState().dropConnection();
}
