// The database password is a setting like the others: "DbPassword" under
// "data" of conf/conf.json below the program folder. The password is read
// once per process, so this program has one case, in a folder of its own.
#include "DbConnection.h"
#include "LocalDatabase.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

class TestDbPassword : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void passwordUnderDataReachesTheOpening();

private:
    QString confFolder() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/conf"); }
};

void TestDbPassword::cleanupTestCase()
{
    LocalDatabase::close();
    QDir(confFolder()).removeRecursively();
}

void TestDbPassword::passwordUnderDataReachesTheOpening()
{
    // A top-level key is no longer read.
    QVERIFY(TestFiles::write(confFolder() + QStringLiteral("/conf.json"),
                             R"({"DbPassword":"top-level-7","data":{"DbPassword":"under-data-4","DPI":"200"}})"));
    QTemporaryDir dir;
    QVERIFY(LocalDatabase::initDataBase(dir.filePath(QStringLiteral("JVData.db")), nullptr));
    QCOMPARE(QSqlDatabase::database().password(), QStringLiteral("under-data-4"));

    // A worker thread's own connection is opened with it too.
    QString workerPassword;
    std::unique_ptr<QThread> worker(QThread::create([&] { workerPassword = GlobalData::g_db().password(); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCOMPARE(workerPassword, QStringLiteral("under-data-4"));
}

QTEST_GUILESS_MAIN(TestDbPassword)
#include "tst_dbpassword.moc"
