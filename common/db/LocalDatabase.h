#pragma once

#include <QSqlError>
#include <QString>

#include <functional>

// Opening of the local database JVData.db, shared by Sheetdesk::initDataBase
// ("./JVData.db") and Sheetserver::initDataBase ("JVData.db"):
//
//   LocalDatabase::initDataBase(QStringLiteral("JVData.db"), [](const QSqlError &error) {
//       qDebug() << error.text();
//   });
//
// Run it on the thread that will use Qt's default connection (the GUI
// thread). It adds and opens that connection, or takes the existing one and
// stops. Then it creates the missing tables of DbSchema in their order and
// either writes the Config row of a new file (GlobalData::setAppDir and
// g_strStorePath set from the program folder) or reads the existing row into
// GlobalData::g_strDbVersion and g_strStorePath. Table tests and creation run
// in one write transaction, so two programs starting on a fresh folder create
// the tables and the Config row once. A failed open calls reportFailure and
// leaves the closed connection in place: later statements fail on their own.
//
// The password set on the connection is a setting: the key "DbPassword"
// under "data" of conf/conf.json below the program folder (a JSON string),
// like every other setting there, else the former built-in default. SQLite ignores it; it is never logged.
//
// Whoever deletes JVData.db uses removeDatabaseFiles(), which deletes the WAL
// files "-wal" and "-shm" beside it as well.
class LocalDatabase
{
public:
    static constexpr const char *kFileName = "JVData.db";

    using FailureReport = std::function<void(const QSqlError &error)>;

    // True when the connection is open afterwards.
    static bool initDataBase(const QString &fileName, const FailureReport &reportFailure);

    // Closes and removes the default connection; the next initDataBase opens
    // again. The programs keep their connection for their whole run; tests
    // use this to move to another folder.
    static void close();

    // Deletes "<dbFilePath>-wal", "<dbFilePath>-shm", then the file itself
    // (in this order, so a stale log never meets a new file). True when none
    // of the three exists afterwards.
    static bool removeDatabaseFiles(const QString &dbFilePath);

    static QString password();
    // Overrides the configured password for connections opened from now on.
    static void setPassword(const QString &password);
};
