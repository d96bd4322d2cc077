/*
 * Opens or adopts Qt's default SQLite connection, creates the missing tables and indexes inside
 * one write transaction, and either writes the Config row or loads it into GlobalData.
 * initDataBase tightens the file permissions, sets the connection up through DbConnection's
 * private helpers, then runs createTables. The password is read from the JSON settings once,
 * cached under a mutex, and can be replaced by setPassword. close and removeDatabaseFiles undo an
 * open and delete its files.
 */
#include "LocalDatabase.h"

#include "DbConnection.h"
#include "DbSchema.h"
#include "GlobalData.h"
#include "PrivateFiles.h"
#include "RWZadeVudiConf.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QVariant>

#include <iterator>

namespace {

const char kDefaultPassword[] = "plumbright";

QMutex g_passwordMutex;
QString g_password;
bool g_passwordKnown = false;

// Reads data.DbPassword from the settings file; a missing, non-string or empty value falls back to
// kDefaultPassword.
QString configuredPassword()
{
    const QJsonDocument doc = QJsonDocument::fromJson(RWZadeVudiConf::instance()->readConfFile());
    const QJsonValue value = doc.object().value(QLatin1String("data")).toObject().value(QLatin1String("DbPassword"));
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return QLatin1String(kDefaultPassword);
}

// The database holds student data: it is created 0600 before SQLite opens it,
// since SQLite gives its -wal and -shm files the mode of the database file.
// Files of ours left wider by an older run are tightened too.
void restrictDatabaseFiles(const QString &fileName)
{
    PrivateFiles::restrictFile(fileName, true);
    for (const char *suffix : {"-wal", "-shm"})
        PrivateFiles::restrictFile(fileName + QLatin1String(suffix));
}

// *tested is true only when the count query ran and returned a row. If the test fails, the table
// is reported as present, so no create statement runs.
bool tableMissing(QSqlQuery &query, const char *tableName, bool *tested)
{
    *tested = query.exec(DbSchema::tableExistsStatement(tableName)) && query.next();
    return *tested && query.value(0).toInt() == 0;
}

void createTables(QSqlDatabase &db)
{
    QSqlQuery query(db);
    const int tableCount = int(std::size(DbSchema::kTables));
    // Stops one entry short because Config, the last entry of kTables, is handled below: a new
    // Config table also needs its row.
    for (int i = 0; i < tableCount - 1; ++i) {
        bool tested = false;
        if (tableMissing(query, DbSchema::kTables[i].name, &tested))
            query.exec(QLatin1String(DbSchema::kTables[i].createStatement));
    }
    // Runs after the table loop so each index finds its table; "if not exists" turns it into a
    // no-op on a database that already has them.
    for (const char *index : DbSchema::kIndexes)
        query.exec(QLatin1String(index));

    bool tested = false;
    const bool configMissing = tableMissing(query, "Config", &tested);
    // If the Config test itself failed, neither the row nor the GlobalData values are touched.
    if (!tested)
        return;
    if (configMissing) {
        query.exec(QLatin1String(DbSchema::kCreateConfig));
        // For a new file, the store path becomes <program folder>/ScanImage and is written
        // together with kDbVersion.
        GlobalData::setAppDir(QCoreApplication::applicationDirPath());
        query.clear();
        query.prepare(QLatin1String(DbSchema::kInsertConfig));
        GlobalData::g_strStorePath = GlobalData::appDir() + QLatin1String("/ScanImage");
        query.addBindValue(QLatin1String(DbSchema::kDbVersion));
        query.addBindValue(GlobalData::g_strStorePath);
        query.exec();
        return;
    }
    // Cleared first, so an empty Config table leaves both values empty rather than stale. Column 0
    // is Version and column 1 is StorePath.
    GlobalData::g_strDbVersion.clear();
    GlobalData::g_strStorePath.clear();
    if (query.exec(QLatin1String(DbSchema::kSelectConfig)) && query.next()) {
        GlobalData::g_strDbVersion = query.value(0).toString();
        GlobalData::g_strStorePath = query.value(1).toString();
    }
}

} // namespace

bool LocalDatabase::initDataBase(const QString &fileName, const FailureReport &reportFailure)
{
    // A repeated call takes the existing default connection, reopening it if it is closed, and
    // skips table creation and Config.
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection)) {
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        DbConnection::adoptDefault(db.databaseName());
        if (!db.isOpen() && db.open())
            DbConnection::prepareOpened(db);
        return db.isOpen();
    }

    // Permissions are tightened before SQLite creates or opens the file and its logs.
    restrictDatabaseFiles(fileName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    DbConnection::configure(db, fileName);
    DbConnection::adoptDefault(fileName);
    if (!db.open()) {
        if (reportFailure)
            reportFailure(db.lastError());
        return false;
    }
    DbConnection::prepareOpened(db);

    // Under the write lock, so a program starting at the same moment waits
    // and then finds the tables and the Config row.
    const bool locked = DbConnection::begin();
    // Runs even if BEGIN IMMEDIATE failed; only the commit depends on having taken the lock.
    createTables(db);
    if (locked)
        DbConnection::commit();
    return true;
}

void LocalDatabase::close()
{
    // Forgotten first, so other threads reopen on their next call instead of reusing the
    // connection that is about to be removed.
    DbConnection::forgetDefault();
    {
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
    }
    // The inner scope has already destroyed the local handle; Qt warns when a connection is
    // removed while handles to it remain.
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

bool LocalDatabase::removeDatabaseFiles(const QString &dbFilePath)
{
    const QString paths[] = {dbFilePath + QLatin1String("-wal"), dbFilePath + QLatin1String("-shm"), dbFilePath};
    bool allGone = true;
    for (const QString &path : paths) {
        // A file that never existed counts as gone. Only a failed remove makes the result false.
        if (QFile::exists(path) && !QFile::remove(path))
            allGone = false;
    }
    return allGone;
}

QString LocalDatabase::password()
{
    QMutexLocker locker(&g_passwordMutex);
    // The first call reads the settings file; later calls, and any value from setPassword, are
    // served from the cache.
    if (!g_passwordKnown) {
        g_password = configuredPassword();
        g_passwordKnown = true;
    }
    return g_password;
}

void LocalDatabase::setPassword(const QString &password)
{
    QMutexLocker locker(&g_passwordMutex);
    g_password = password;
    g_passwordKnown = true;
}
