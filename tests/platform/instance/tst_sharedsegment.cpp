/*
 * Checks SharedSegment's single-instance claim across processes. instance_holder child processes
 * create a segment under a key and print a one-line verdict, and the test compares those verdicts
 * with what a SharedSegment in this process gets on the same key. Holders are started with
 * startHolder and released with stopHolder, or killed so that they leave a segment behind. The
 * ftok cases plant System V segments directly, to check that a create clears segments under a
 * reused key but leaves a held one alone. Everything runs in an IPC namespace of its own, and that
 * namespace's runtime folder is removed at the end.
 */
#include "SharedSegment.h"

#include "PlantedSegments.h"
#include "RuntimeDir.h"
#include "TestProcesses.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Starts a holder and waits for its verdict: "created <size>" or "refused <error>".
std::unique_ptr<QProcess> startHolder(const QString &key, int size, QString *verdict,
                                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    // The holder gets the key and the size as its two arguments, and its verdict is its first
    // output line. The caller owns the returned process and must stop or kill it.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    *verdict = QString::fromLatin1(TestProcesses::startAndReadLine(
        *process, QCoreApplication::applicationDirPath() + QStringLiteral("/instance_holder"), {key, QString::number(size)}));
    return process;
}

void stopHolder(QProcess &process)
{
    // Closing the holder's stdin is what releases it: secondInstanceIsRefused shows the key free
    // for a create right after this returns. The wait lasts at most 5 s.
    process.closeWriteChannel();
    process.waitForFinished(5000);
}

}

class TestSharedSegment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Gives this run its own IPC namespace, so the keys in the data rows do not meet holders
        // from other runs on the same machine.
        TestProcesses::useOwnIpcNamespace();
    }

    void cleanupTestCase() { QDir(RuntimeDir::path()).removeRecursively(); }
    void secondInstanceIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("size");
        QTest::newRow("launcher") << QStringLiteral("sheetlaunch") << 1;
        QTest::newRow("server") << QStringLiteral("sheetserver") << 1;
        QTest::newRow("console") << QStringLiteral("sheetdesk") << 1;
        // The same check on a 1024-byte segment; the other rows use 1 byte.
        QTest::newRow("server segment") << QStringLiteral("ZarorToInface") << 1024;
    }

    void secondInstanceIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(int, size);
        QString verdict;
        auto first = startHolder(key, size, &verdict);
        QVERIFY(first);
        QCOMPARE(verdict, QStringLiteral("created %1").arg(size));

        auto second = startHolder(key, size, &verdict);
        QVERIFY(second);
        // The refused holder reports the QSharedMemory error as its number and then exits with
        // code 1.
        QCOMPARE(verdict, QStringLiteral("refused %1").arg(int(QSharedMemory::AlreadyExists)));
        QVERIFY(second->waitForFinished(5000));
        QCOMPARE(second->exitCode(), 1);

        // The claim holds against this process as well, not only against other holders.
        SharedSegment here(key);
        QVERIFY(!here.create(size));
        QCOMPARE(here.error(), QSharedMemory::AlreadyExists);

        stopHolder(*first);
        // Once the first holder has gone, the same object can create, and it gets the full
        // requested size.
        QVERIFY(here.create(size));
        QCOMPARE(here.size(), size);
    }

    void startAfterKillSucceeds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("size");
        QTest::newRow("launcher") << QStringLiteral("sheetlaunch") << 1;
        QTest::newRow("server segment") << QStringLiteral("ZarorToInface") << 1024;
    }

    void startAfterKillSucceeds()
    {
        QFETCH(QString, key);
        QFETCH(int, size);
        QString verdict;
        auto first = startHolder(key, size, &verdict);
        QVERIFY(first);
        QCOMPARE(verdict, QStringLiteral("created %1").arg(size));
        // kill() sends SIGKILL, so the holder gets no chance to remove its segment.
        first->kill();
        QVERIFY(first->waitForFinished(5000));

        // The killed holder's segment is still there, with its content.
        QSharedMemory leftover;
        // Attaches by the native key that SharedSegment derives from the key, bypassing
        // SharedSegment's own claim logic. The 'x' read next is what the holder put in the first
        // byte.
        leftover.setNativeKey(SharedSegment(key).nativeKey());
        QVERIFY(leftover.attach(QSharedMemory::ReadOnly));
        QCOMPARE(*static_cast<const char *>(leftover.constData()), 'x');
        leftover.detach();

        // A new holder must still be able to create on the key, although the dead holder's segment
        // is still there.
        auto next = startHolder(key, size, &verdict);
        QVERIFY(next);
        QCOMPARE(verdict, QStringLiteral("created %1").arg(size));
        stopHolder(*next);
    }

    // ftok() keeps only 16 bits of a key file's inode, so a fresh key file
    // can land on a segment a dead process of any kind left behind. Here the
    // stale segments sit under the keys of inodes just freed in the folder
    // the key files go to, which the file system hands out again.
    void staleSegmentUnderAFreshKeyIsCleared()
    {
        QVector<int> stale;
        QStringList scratch;
        // Four scratch files raise the odds that the key file later gets one of the freed inodes.
        for (int i = 0; i < 4; ++i) {
            const QString name = RuntimeDir::path()
                + QStringLiteral("/sharedsegment-scratch-%1-%2").arg(QCoreApplication::applicationPid()).arg(i);
            const QByteArray native = QFile::encodeName(name);
            const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            scratch << name;
            // IPC_EXCL skips any key that already has a segment, so only segments made here are
            // counted and later removed.
            const int id = ::shmget(::ftok(native.constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
            if (id >= 0)
                stale << id;
        }
        for (const QString &name : qAsConst(scratch))
            QFile::remove(name);

        // A key with the pid in it gives a key file that has not been used before in this folder.
        SharedSegment fresh(QStringLiteral("fresh-%1").arg(QCoreApplication::applicationPid()));
        const bool created = fresh.create(1);
        int cleared = 0;
        // A stale id that IPC_STAT no longer finds was removed by the create. Any id still there
        // is removed here, so none outlive the test.
        for (int id : qAsConst(stale)) {
            struct shmid_ds ds;
            if (::shmctl(id, IPC_STAT, &ds) != 0)
                ++cleared;
            else
                ::shmctl(id, IPC_RMID, nullptr);
        }
        // Checked only after the loop, because a failing QVERIFY2 returns at once and would skip
        // the removal of the planted segments.
        QVERIFY2(created, qPrintable(fresh.errorString()));
        // With no reused inode the case under test never happened, so the run counts as skipped
        // rather than passed.
        if (cleared == 0)
            QSKIP("the key files got inodes other than the freed ones");
    }

    // A segment a live process holds on the key file's key (this process
    // here; another user's alike) cannot be cleared: the create takes a
    // fresh key file, past the keys of the inodes that follow, and leaves
    // that segment as it is.
    void heldSegmentOnTheKeyDecidesNothing()
    {
        const QString key = QStringLiteral("held-%1").arg(QCoreApplication::applicationPid());
        const QString keyFile = SharedSegment(key).nativeKey();
        PlantedSegments planted(keyFile);
        QVERIFY(planted.isPlanted());
        // Plants segments on the keys of the 16 inodes after the key file's, so the create cannot
        // simply move on to the next inode.
        planted.plantOnFollowingInodes(16);

        SharedSegment segment(key);
        QVERIFY2(segment.create(1), qPrintable(segment.errorString()));
        // The key file keeps its path; only its inode changes, and with it its ftok key, as the
        // next line checks.
        QCOMPARE(segment.nativeKey(), keyFile);
        QVERIFY(::ftok(QFile::encodeName(keyFile).constData(), 'Q') != planted.keyFileKey());
        // The planted segment is still present after the create.
        QVERIFY(::shmget(planted.keyFileKey(), 0, 0) >= 0);
        // The key files set aside are gone.
        QCOMPARE(QDir(RuntimeDir::path()).entryList({QFileInfo(keyFile).fileName() + QStringLiteral(".taken*")}),
                 QStringList());
    }

    void namespacesDoNotMeet()
    {
        QString verdict;
        auto first = startHolder(QStringLiteral("sheetdesk"), 1, &verdict);
        QVERIFY(first);
        QCOMPARE(verdict, QStringLiteral("created 1"));

        QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
        // A second holder on the same key, but under another namespace name, must also create.
        other.insert(QStringLiteral("SHEET_IPC_NAMESPACE"), RuntimeDir::ipcNamespace() + QStringLiteral("-other"));
        auto elsewhere = startHolder(QStringLiteral("sheetdesk"), 1, &verdict, other);
        QVERIFY(elsewhere);
        QCOMPARE(verdict, QStringLiteral("created 1"));
        stopHolder(*elsewhere);
        stopHolder(*first);

        // RuntimeDir::path() follows SHEET_IPC_NAMESPACE, so the variable is switched to remove
        // the other namespace's folder and then set back. cleanupTestCase only removes this run's
        // folder.
        const QByteArray ours = qgetenv("SHEET_IPC_NAMESPACE");
        qputenv("SHEET_IPC_NAMESPACE", other.value(QStringLiteral("SHEET_IPC_NAMESPACE")).toUtf8());
        QDir(RuntimeDir::path()).removeRecursively();
        qputenv("SHEET_IPC_NAMESPACE", ours);
    }

    // Programs a holder starts must not keep its claim alive.
    void childDoesNotInheritTheClaim()
    {
        {
            SharedSegment mine(QStringLiteral("sheetlaunch"));
            QVERIFY(mine.create(1));
            QProcess child;
            // sleep is started while the claim is held, so it could inherit whatever holds the
            // claim.
            child.start(QStringLiteral("sleep"), {QStringLiteral("5")});
            QVERIFY(child.waitForStarted());
            // After detach, only the child could still keep the key claimed. The next holder
            // creating shows that it does not.
            mine.detach();
            QString verdict;
            auto next = startHolder(QStringLiteral("sheetlaunch"), 1, &verdict);
            QVERIFY(next);
            QCOMPARE(verdict, QStringLiteral("created 1"));
            stopHolder(*next);
            // The child is killed rather than left to finish its 5 s sleep.
            child.kill();
            child.waitForFinished();
        }
    }
};

QTEST_GUILESS_MAIN(TestSharedSegment)
#include "tst_sharedsegment.moc"
