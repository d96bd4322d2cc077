#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The calling thread's connection to JVData.db, and its transactions.
//
// Qt lets a connection be used only by the thread that created it. The thread
// that ran LocalDatabase::initDataBase uses Qt's default connection; every
// other thread gets a named connection of its own to the same file, opened on
// its first call and removed when the thread ends (so keep no QSqlDatabase or
// QSqlQuery copy beyond the thread's life). Every connection has WAL
// journal mode and a busy timeout of kBusyTimeoutMs, so the two programs and
// the server's threads wait for each other's locks instead of failing.
//
//   QSqlQuery query(GlobalData::g_db());
//   query.prepare("update ScanInfo set State = ? where Stusysid = ?");
//
// Transactions belong to the calling thread's connection. Use these, never
// QSqlDatabase::transaction(): a deferred BEGIN that later writes fails at once
// with "database is locked" while another connection writes, whatever the
// timeout.
//   begin()     BEGIN IMMEDIATE (takes the write lock, waiting for it); when a
//               transaction is already open on this connection, a savepoint
//   commit()    COMMIT, or releases the innermost savepoint; a failed COMMIT
//               is rolled back, so nothing is left half-written
//   rollback()  ROLLBACK, or rolls back to and releases the innermost savepoint
//   transactionDepth()  0 when no transaction is open, 1 for a transaction,
//               more for nested savepoints
// On failure they return false and lastError() tells why. DbTransaction is a
// scope guard over the same calls.
class DbConnection
{
public:
    static constexpr int kBusyTimeoutMs = 15000;

    // The calling thread's connection; an invalid one before the database
    // was opened.
    static QSqlDatabase database();

    static bool begin();
    static bool commit();
    static bool rollback();
    static int transactionDepth();
    // The error of the calling thread's last failed begin, commit or rollback.
    static QSqlError lastError();

private:
    friend class LocalDatabase;

    // File name, user name, password and busy timeout on a closed connection.
    static void configure(QSqlDatabase &db, const QString &fileName);
    // WAL journal mode on a freshly opened connection, then the password and
    // user name again.
    static void prepareOpened(QSqlDatabase &db);
    // The calling thread owns the default connection, opened on fileName.
    static void adoptDefault(const QString &fileName);
    // Forgets the default connection; other threads reopen on their next call.
    static void forgetDefault();
};

namespace GlobalData {
// The database connection of the calling thread.
inline QSqlDatabase g_db()
{
    return DbConnection::database();
}
} // namespace GlobalData
