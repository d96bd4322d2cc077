/*
 * Checks LocalDatabase::initDataBase against one file in a temporary folder: the schema and Config
 * row it creates on a fresh path, the exact create statements it stores, what it keeps and adds in
 * an existing file, that a second call on an open connection changes nothing, how a failure to
 * open is reported, and the file modes of the database and its -wal and -shm files. Each test
 * begins with the application folder, store path and version in GlobalData cleared, so the values
 * read back come from that test's opening. cleanup() closes the connection and deletes the
 * database with its -wal and -shm files so the next test starts with no file. tableInfo() and
 * varchars() build column descriptions in one shape so whole tables compare as lists.
 */
#include "DbConnection.h"
#include "DbSchema.h"
#include "GlobalData.h"
#include "LocalDatabase.h"
#include "ScanErrorInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestLocalDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void freshFolderGetsSchemaAndConfigRow();
    void quotedStatementsVerbatim();
    void defaultRecordStoresEmptyTexts();
    void existingDatabaseKept();
    void secondOpeningTouchesNothing();
    void openFailureReported();
    void removeDeletesWalFiles();
    void filesPrivateWhateverTheUmask_data();
    void filesPrivateWhateverTheUmask();

private:
    // Every test uses the same path; cleanup() removes the files between tests.
    QString dbPath() const { return m_dir.path() + QStringLiteral("/JVData.db"); }
    // Opens with a reporter that fails the current test on any reported error; tests that expect a
    // failure pass their own reporter.
    bool open();

    QTemporaryDir m_dir;
};

namespace {

// One text per column: name|declared type|default|position in the key.
// SQLite reports known type names in upper case.
QStringList tableInfo(const QString &table)
{
    QStringList columns;
    QSqlQuery query(GlobalData::g_db());
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return {query.lastError().text()};
    while (query.next()) {
        columns << QStringLiteral("%1|%2|%3|%4")
                       .arg(query.value(1).toString(), query.value(2).toString().toLower(), query.value(4).toString(),
                            query.value(5).toString());
    }
    return columns;
}

// Entries for varchar(100) columns with no default; names missing from key get position 0 through
// QMap::value. Example: varchars({"ExamId"}, {{"ExamId", 1}}) gives "ExamId|varchar(100)||1".
QStringList varchars(const QStringList &names, const QMap<QString, int> &key = {})
{
    QStringList columns;
    for (const QString &name : names)
        columns << QStringLiteral("%1|varchar(100)||%2").arg(name).arg(key.value(name));
    return columns;
}

// Gives the first column of the first row, or a text starting "failed: " that makes a failed query
// visible in the compare.
QVariant scalar(const QString &statement)
{
    QSqlQuery query(GlobalData::g_db());
    if (!query.exec(statement) || !query.next())
        return QStringLiteral("failed: ") + query.lastError().text();
    return query.value(0);
}

const char kNow[] = "datetime('now','localtime')";

} // namespace

void TestLocalDatabase::init()
{
    QVERIFY(m_dir.isValid());
    // Cleared so each test can tell which values its opening sets.
    GlobalData::setAppDir(QString());
    GlobalData::g_strStorePath.clear();
    GlobalData::g_strDbVersion.clear();
}

void TestLocalDatabase::cleanup()
{
    LocalDatabase::close();
    LocalDatabase::removeDatabaseFiles(dbPath());
}

bool TestLocalDatabase::open()
{
    return LocalDatabase::initDataBase(dbPath(), [](const QSqlError &error) { QFAIL(qPrintable(error.text())); });
}

void TestLocalDatabase::freshFolderGetsSchemaAndConfigRow()
{
    QVERIFY(open());

    // QSql::Tables lists user tables only, in the order given here.
    QCOMPARE(GlobalData::g_db().tables(QSql::Tables),
             QStringList({"User", "SchoolInfo", "StuInfo", "ExamInfo", "ScanInfo", "ScanInfoError", "Config"}));

    QCOMPARE(tableInfo("User"), QStringList({"UserId|varchar(100)||1", "UserName|varchar(100)||0",
                                             "PhoneNum|varchar(100)||0", "Password|varchar(100)||0",
                                             "SavePassword|boolean|0|0", "Used|boolean|0|0"}));
    QCOMPARE(tableInfo("SchoolInfo"), QStringList({"SchoolId|varchar(100)||1", "SchoolName|varchar(100)|''|0"}));
    QCOMPARE(tableInfo("StuInfo"), varchars({"StuId", "StuName", "ClassId", "ClassName", "SchoolId", "StuSchoolId",
                                             "StuSchoolName"},
                                            {{"StuId", 1}}));
    QCOMPARE(tableInfo("ExamInfo"), varchars({"ExamId", "ExamName", "SubJectid", "SubjectName", "AnswerCardPath"},
                                             {{"ExamId", 1}, {"SubJectid", 2}}));

    // ScanInfo's key has five parts: these four and Page as position 5.
    const QMap<QString, int> scanKey{{"Stusysid", 1}, {"Examid", 2}, {"SubJectid", 3}, {"Schoolid", 4}};
    QStringList scanInfo = varchars({"Stuid", "Stusysid", "Examid", "SubJectid", "Schoolid"}, scanKey);
    scanInfo << "State|integer|0|0";
    scanInfo << varchars({"Imagepath", "OcrImagepath", "UploadImagepath"});
    // FirstCheck is declared without a type, so its type field is empty.
    scanInfo << "AnswerInfo|text||0" << "errorCode|integer|0|0" << "Page|integer|0|5" << "tips|text||0"
             << "FirstCheck||0|0" << "isAbsent|integer|0|0" << QStringLiteral("UpdataTime|timestamp|%1|0").arg(kNow)
             << QStringLiteral("CreateTime|timestamp|%1|0").arg(kNow);
    QCOMPARE(tableInfo("ScanInfo"), scanInfo);

    QStringList scanInfoError = varchars({"guid", "Stusysid", "Examid", "SubJectid", "Schoolid"});
    scanInfoError << "State|integer|0|0";
    scanInfoError << varchars({"Imagepath", "OcrImagepath", "UploadImagepath"});
    scanInfoError << "AnswerInfo|text||0" << "errorCode|integer|0|0" << "Page|integer|0|0" << "ObjectExcept|text||0"
                  << "FirstCheck||0|0" << "isAbsent|integer|0|0" << "ChooseTopicExcept|text||0"
                  << "ErrorData|text||0" << QStringLiteral("UpdataTime|timestamp|%1|0").arg(kNow)
                  << QStringLiteral("CreateTime|timestamp|%1|0").arg(kNow);
    QCOMPARE(tableInfo("ScanInfoError"), scanInfoError);
    QCOMPARE(tableInfo("Config"), QStringList({"Version|text||0", "StorePath|text||0"}));

    // The time defaults are expressions in parentheses, evaluated per row.
    const QString scanSql = scalar("select sql from sqlite_master where name='ScanInfo'").toString();
    QCOMPARE(scanSql.count(QStringLiteral("default (datetime('now','localtime'))")), 2);
    // ScanInfoError is declared without a key, matching the all-zero key positions above.
    QVERIFY(scalar("select sql from sqlite_master where name='ScanInfoError'")
                .toString()
                .contains(QStringLiteral("PRIMARY KEY")) == false);

    const QString appDir = QCoreApplication::applicationDirPath();
    QCOMPARE(scalar("select count(*) from Config").toInt(), 1);
    // The single Config row holds version 2.2.7 and a ScanImage folder below the application
    // folder.
    QCOMPARE(scalar("select Version || '|' || StorePath from Config where rowid = 1").toString(),
             QStringLiteral("2.2.7|%1/ScanImage").arg(appDir));
    QCOMPARE(GlobalData::appDir(), appDir);
    QCOMPARE(GlobalData::g_strStorePath, appDir + QStringLiteral("/ScanImage"));
    // On a fresh folder the version stays empty although the Config row holds one; only an
    // existing file fills it, as existingDatabaseKept() shows.
    QCOMPARE(GlobalData::g_strDbVersion, QString());

    QCOMPARE(scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    // The busy timeout makes a statement wait for a lock held by another connection instead of
    // failing at once.
    QCOMPARE(scalar("PRAGMA busy_timeout").toInt(), DbConnection::kBusyTimeoutMs);

    // One row per page key; a second "insert or ignore" keeps the first.
    QSqlQuery query(GlobalData::g_db());
    const QString insert = QStringLiteral("insert or ignore into ScanInfo(Stuid, Stusysid, Examid, SubJectid, Schoolid, "
                                          "State, Page) values(?, '1001', 'e', 's', 'c', ?, 0)");
    // The rows with state -1 and 3 share one key, so "insert or ignore" keeps only the first,
    // giving "1|-1|stu-1".
    for (int state : {-1, 3}) {
        QVERIFY(query.prepare(insert));
        query.addBindValue(QStringLiteral("stu%1").arg(state));
        query.addBindValue(state);
        QVERIFY(query.exec());
    }
    QCOMPARE(scalar("select count(*) || '|' || State || '|' || Stuid from ScanInfo").toString(),
             QStringLiteral("1|-1|stu-1"));
    // CreateTime is filled by its default in the form "YYYY-MM-DD HH:MM:SS".
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(scalar("select CreateTime from ScanInfo").toString())
                .hasMatch());
}

void TestLocalDatabase::quotedStatementsVerbatim()
{
    QVERIFY(open());
    const QMap<QString, QString> quoted{
        {"User", "create table User(UserId varchar(100) primary key, UserName varchar(100), PhoneNum varchar(100), "
                 "Password varchar(100), SavePassword boolean default 0, Used boolean default 0)"},
        {"SchoolInfo", "create table SchoolInfo(SchoolId varchar(100) primary key, SchoolName varchar(100) default '')"},
        {"StuInfo", "create table StuInfo(StuId varchar(100), StuName varchar(100), ClassId varchar(100), ClassName "
                    "varchar(100), SchoolId varchar(100), StuSchoolId varchar(100),StuSchoolName varchar(100), "
                    "PRIMARY KEY(StuId))"},
        {"ExamInfo", "create table ExamInfo(ExamId varchar(100), ExamName varchar(100), SubJectid varchar(100), "
                     "SubjectName varchar(100), AnswerCardPath varchar(100), PRIMARY KEY(ExamId,SubJectid))"},
        {"Config", "create table Config(Version text,StorePath text )"},
    };
    // ScanInfo and ScanInfoError are not in this map; their columns are checked in
    // freshFolderGetsSchemaAndConfigRow().
    for (auto it = quoted.cbegin(); it != quoted.cend(); ++it) {
        // SQLite keeps the text as written, apart from the leading keywords.
        const QString stored = scalar(QStringLiteral("select sql from sqlite_master where name='%1'").arg(it.key()))
                                   .toString()
                                   .replace(QStringLiteral("CREATE TABLE"), QStringLiteral("create table"));
        QCOMPARE(stored, it.value());
    }
}

void TestLocalDatabase::defaultRecordStoresEmptyTexts()
{
    QVERIFY(open());
    // A default-constructed record bound as is must store no NULL in the text columns, empty
    // texts, and zeros in the number columns.
    const ScanErrorInfo record;
    QSqlQuery query(GlobalData::g_db());
    QVERIFY(query.prepare("insert into ScanInfoError(guid, Stusysid, Imagepath, OcrImagepath, UploadImagepath, "
                          "AnswerInfo, errorCode, Page, ObjectExcept, isAbsent, ChooseTopicExcept, ErrorData) "
                          "values(?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const QVariant &value :
         {QVariant(record.guid), QVariant(record.Stusysid), QVariant(record.Imagepath), QVariant(record.OcrImagepath),
          QVariant(record.UploadImagepath), QVariant(record.AnswerInfo), QVariant(record.errorCode),
          QVariant(record.Page), QVariant(record.ObjectExcept), QVariant(record.isAbsent),
          QVariant(record.ChooseTopicExcept), QVariant(record.ErrorData)}) {
        query.addBindValue(value);
    }
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QCOMPARE(scalar("select count(*) from ScanInfoError where guid is null or Stusysid is null or Imagepath is null "
                    "or OcrImagepath is null or UploadImagepath is null or AnswerInfo is null or ObjectExcept is null "
                    "or ChooseTopicExcept is null or ErrorData is null")
                 .toInt(),
             0);
    QCOMPARE(scalar("select length(guid) + length(AnswerInfo) + length(ErrorData) from ScanInfoError").toInt(), 0);
    QCOMPARE(scalar("select errorCode + Page + isAbsent from ScanInfoError").toInt(), 0);
}

void TestLocalDatabase::existingDatabaseKept()
{
    {
        // A connection of its own name, so it does not clash with the default connection that
        // open() creates later.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(dbPath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // A User table with other columns; opening must keep it as it is rather than recreate it.
        QVERIFY(query.exec("create table User(Name text, Extra integer)"));
        QVERIFY(query.exec("insert into User values('kept', 7)"));
        QVERIFY(query.exec(DbSchema::kCreateConfig));
        QVERIFY(query.exec("insert into Config values('2.1.0', '/data/images')"));
        QVERIFY(query.exec(DbSchema::kCreateScanInfo));
        QVERIFY(query.exec("insert into ScanInfo(Stusysid, Examid, SubJectid, Schoolid, State) "
                           "values('1001', 'e', 's', 'c', 5)"));
        db.close();
    }
    // The connection is removed only after db has gone out of scope, so no handle to it remains.
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));

    QVERIFY(open());
    QCOMPARE(tableInfo("User"), QStringList({"Name|text||0", "Extra|integer||0"}));
    QCOMPARE(scalar("select Name || Extra from User").toString(), QStringLiteral("kept7"));
    QCOMPARE(scalar("select count(*) || '|' || State from ScanInfo").toString(), QStringLiteral("1|5"));
    // The missing tables are added in full: 19 columns for ScanInfoError, 7 for StuInfo.
    QCOMPARE(tableInfo("ScanInfoError").size(), 19);
    QCOMPARE(tableInfo("StuInfo").size(), 7);
    // The review's indexes come to a database made before them.
    QCOMPARE(scalar("select group_concat(name, ' ') from (select name from sqlite_master where type = 'index' and "
                    "name not like 'sqlite_%' order by name)")
                 .toString(),
             QStringLiteral("ScanInfoByState ScanInfoErrorByGuid ScanInfoErrorByState ScanInfoErrorByStudent"));
    QCOMPARE(scalar("select count(*) from Config").toInt(), 1);
    // The existing Config row fills version and store path from the file, and the application
    // folder stays empty, whereas a fresh folder sets it.
    QCOMPARE(GlobalData::g_strDbVersion, QStringLiteral("2.1.0"));
    QCOMPARE(GlobalData::g_strStorePath, QStringLiteral("/data/images"));
    QCOMPARE(GlobalData::appDir(), QString());

    // An empty Config table leaves version and store path empty.
    QSqlQuery query(GlobalData::g_db());
    // Reopening a file whose Config table is empty inserts no row.
    QVERIFY(query.exec("delete from Config"));
    query.finish();
    LocalDatabase::close();
    QVERIFY(open());
    QCOMPARE(GlobalData::g_strDbVersion, QString());
    QCOMPARE(GlobalData::g_strStorePath, QString());
    QCOMPARE(scalar("select count(*) from Config").toInt(), 0);
}

void TestLocalDatabase::secondOpeningTouchesNothing()
{
    QVERIFY(open());
    QSqlQuery query(GlobalData::g_db());
    // A dropped table and a changed store path show whether a second initDataBase call recreates
    // tables or reloads settings.
    QVERIFY(query.exec("drop table SchoolInfo"));
    query.finish();
    GlobalData::g_strStorePath = QStringLiteral("changed");

    // An open transaction shows whether the second call commits, rolls back or reopens the
    // connection.
    QVERIFY(DbConnection::begin());
    QVERIFY(query.exec("insert into User(UserId) values('kept')"));
    bool reported = false;
    // Another path is given, yet the connection stays on the first file, no other.db is created
    // and nothing is reported.
    QVERIFY(LocalDatabase::initDataBase(m_dir.path() + QStringLiteral("/other.db"),
                                        [&](const QSqlError &) { reported = true; }));
    QVERIFY(!reported);
    QCOMPARE(DbConnection::transactionDepth(), 1);
    QVERIFY(DbConnection::commit());
    QCOMPARE(scalar("select UserId from User").toString(), QStringLiteral("kept"));
    QCOMPARE(GlobalData::g_db().databaseName(), dbPath());
    QVERIFY(!GlobalData::g_db().tables().contains(QStringLiteral("SchoolInfo")));
    QCOMPARE(GlobalData::g_strStorePath, QStringLiteral("changed"));
    QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/other.db")));
}

void TestLocalDatabase::openFailureReported()
{
    QString reported;
    // The parent folders do not exist, so the open fails.
    const QString path = m_dir.path() + QStringLiteral("/missing/folder/JVData.db");
    QVERIFY(!LocalDatabase::initDataBase(path, [&](const QSqlError &error) {
        reported = error.text().isEmpty() ? QStringLiteral("(empty)") : error.text();
    }));
    QVERIFY(!reported.isEmpty());
    // The connection is registered but not open, so queries on it fail and the store path stays
    // unset.
    QVERIFY(GlobalData::g_db().isValid());
    QVERIFY(!GlobalData::g_db().isOpen());
    QSqlQuery query(GlobalData::g_db());
    QVERIFY(!query.exec("select count(*) from Config"));
    QCOMPARE(GlobalData::g_strStorePath, QString());
}

void TestLocalDatabase::removeDeletesWalFiles()
{
    QVERIFY(open());
    QSqlQuery query(GlobalData::g_db());
    QVERIFY(query.exec("insert into SchoolInfo values('1', 'one')"));
    const QString path = dbPath();
    // After a write in WAL mode the -wal and -shm files exist next to the database.
    QVERIFY(QFile::exists(path + "-wal"));
    QVERIFY(QFile::exists(path + "-shm"));

    QVERIFY(LocalDatabase::removeDatabaseFiles(path));
    for (const QString &file : {path, path + "-wal", path + "-shm"})
        QVERIFY2(!QFile::exists(file), qPrintable(file));
    // Removing files that no longer exist still returns true.
    QVERIFY(LocalDatabase::removeDatabaseFiles(path));
}

void TestLocalDatabase::filesPrivateWhateverTheUmask_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("older");   // the files exist from an older run, 0644
    // Rows: no mask, the common 022 mask, and no mask with files already present.
    QTest::newRow("umask 000") << 0 << false;
    QTest::newRow("umask 022") << 022 << false;
    QTest::newRow("umask 000, older files") << 0 << true;
}

void TestLocalDatabase::filesPrivateWhateverTheUmask()
{
    QFETCH(int, umask);
    QFETCH(bool, older);
    const QString path = dbPath();
    const QStringList files = {path, path + "-wal", path + "-shm"};
    // The files are created and their modes widened to 0644, then closed, so the opening below has
    // to narrow files that already exist.
    if (older) {
        QVERIFY(open());
        QVERIFY(QSqlQuery(GlobalData::g_db()).exec("insert into SchoolInfo values('1', 'one')"));
        for (const QString &file : files)
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        LocalDatabase::close();
    }
    // The mask changes only around the opening and is restored before any QVERIFY can return
    // early.
    const mode_t oldMask = ::umask(mode_t(umask));
    const bool opened = open();
    ::umask(oldMask);
    QVERIFY(opened);
    QSqlQuery query(GlobalData::g_db());
    // A write after opening makes sure the -wal and -shm files exist for the checks below.
    QVERIFY(query.exec("insert or replace into SchoolInfo values('2', 'two')"));
    for (const QString &file : files) {
        struct stat st;
        QVERIFY2(::stat(QFile::encodeName(file).constData(), &st) == 0, qPrintable(file));
        // Only the permission bits are compared: 0600, read and write for the owner only; the
        // message shows the mode found in octal.
        QVERIFY2((st.st_mode & 07777) == 0600,
                 qPrintable(QStringLiteral("%1: %2").arg(file).arg(st.st_mode & 07777, 0, 8)));
    }
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLocalDatabase)
#include "tst_localdatabase.moc"
