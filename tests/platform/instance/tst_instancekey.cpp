// The single-instance segment's key against another local user: key files
// and segments planted under another uid neither stop a program nor make it
// "a second instance".
#include "SharedSegment.h"

#include "PlantedSegments.h"
#include "ProgramFolder.h"
#include "RuntimeDir.h"
#include "TestProcesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUid = 65534;

// Whether the process `pid` created the segment on the key of `keyFile`.
bool holdsSegment(const QString &keyFile, qint64 pid)
{
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    const int id = key == key_t(-1) ? -1 : ::shmget(key, 0, 0);
    shmid_ds ds;
    return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_cpid == pid;
}

// Where Qt itself would put the key file: the shared temporary folder.
QString sharedTemporaryKeyFile(const QString &key)
{
    QSharedMemory memory;
    memory.setKey(RuntimeDir::scopedKey(key));
    return memory.nativeKey();
}

} // namespace

class TestInstanceKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("only root can plant files and segments of another uid");
        TestProcesses::useOwnIpcNamespace();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void cleanupTestCase() { QDir(RuntimeDir::path()).removeRecursively(); }

    void sharedTemporaryFolderDecidesNothing()
    {
        const QString key = QStringLiteral("sheetserver");
        PlantedSegments planted(sharedTemporaryKeyFile(key), kOtherUid);
        QVERIFY(planted.isPlanted());
        SharedSegment segment(key);
        QVERIFY2(segment.create(1), qPrintable(segment.errorString()));
        QVERIFY(!segment.nativeKey().startsWith(QDir::tempPath() + QLatin1Char('/')));
    }

    void programs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("key");
        QTest::newRow("launcher") << QStringLiteral("Sheetlaunch") << QStringLiteral("sheetlaunch");
        QTest::newRow("server") << QStringLiteral("Sheetserver") << QStringLiteral("sheetserver");
        QTest::newRow("console") << QStringLiteral("Sheetdesk") << QStringLiteral("sheetdesk");
    }

    // Foreign segments on the key of the key file and on the keys of the
    // inodes after it: the program takes a fresh key and goes on, and a
    // second start still ends with 0 as a second instance.
    void programs()
    {
        QFETCH(QString, program);
        QFETCH(QString, key);
        ProgramFolder folder;
        QVERIFY(folder.isValid() && folder.addProgram(program) && folder.writeVelmo());
        // Nothing leaves the machine: the version check and the web API go
        // to a closed port.
        const QByteArray conf = "{\"VersionHost\":\"http://127.0.0.1:1\",\"data\":{\"ServiceUri\":"
                                "\"http://127.0.0.1:1/exam-scan-webapp/api/scan/\",\"CheckUpdateRetryTime\":\"1\"}}";
        QVERIFY(folder.writeConf(conf));
        const QString keyFile = SharedSegment(key).nativeKey();
        {
            PlantedSegments planted(keyFile, kOtherUid);
            QVERIFY(planted.isPlanted());
            planted.plantOnFollowingInodes(64);

            QProcess *first = folder.start(program);
            QTRY_VERIFY_WITH_TIMEOUT(holdsSegment(keyFile, first->processId()) || first->state() == QProcess::NotRunning,
                                     20000);
            QVERIFY2(holdsSegment(keyFile, first->processId()), ProgramFolder::describe(first).constData());
            QVERIFY(::ftok(QFile::encodeName(keyFile).constData(), 'Q') != planted.keyFileKey());

            QProcess *second = folder.start(program);
            QVERIFY(second->waitForFinished(10000));
            const QByteArray output = second->readAllStandardError();
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
            QVERIFY2(output.contains("This is not the first instance"), output.constData());
            QCOMPARE(first->state(), QProcess::Running);
            first->kill();
            QVERIFY(first->waitForFinished(5000));
            // The next start clears the killed program's segment.
            SharedSegment next(key);
            QVERIFY2(next.create(1), qPrintable(next.errorString()));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstanceKey)
#include "tst_instancekey.moc"
