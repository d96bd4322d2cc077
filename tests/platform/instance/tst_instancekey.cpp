// The single-instance segment's key against another local user: a key file
// and a segment planted under another uid stop no program as "a second
// instance".
#include "SharedSegment.h"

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

// Another user's key file with a segment of that user on its ftok() key,
// kept attached so that nobody can clear it while it stands. Segments are
// machine-wide and ftok() keeps 16 bits of the inode, so a test running
// alongside may already hold the key: the file is then set aside, kept so
// that its inode is not reused, and made anew.
class ForeignSegment
{
public:
    explicit ForeignSegment(const QString &keyFile)
        : m_keyFile(keyFile)
    {
        constexpr int kAttempts = 16;
        for (int attempt = 0; attempt < kAttempts && m_id < 0; ++attempt) {
            if (!plantKeyFile())
                return;
            m_id = ::shmget(::ftok(QFile::encodeName(keyFile).constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
            if (m_id < 0 && errno != EEXIST)
                return;
            if (m_id < 0)
                setKeyFileAside(attempt);
        }
        if (m_id < 0)
            return;
        shmid_ds ds;
        ::shmctl(m_id, IPC_STAT, &ds);
        ds.shm_perm.uid = kOtherUid;
        ds.shm_perm.gid = kOtherUid;
        if (::shmctl(m_id, IPC_SET, &ds) != 0)
            return;
        m_address = ::shmat(m_id, nullptr, SHM_RDONLY);
    }
    ~ForeignSegment()
    {
        if (m_address != reinterpret_cast<void *>(-1))
            ::shmdt(m_address);
        if (m_id >= 0)
            ::shmctl(m_id, IPC_RMID, nullptr);
        QFile::remove(m_keyFile);
        for (const QString &aside : qAsConst(m_setAside))
            QFile::remove(aside);
    }
    bool isPlanted() const { return m_address != reinterpret_cast<void *>(-1); }

private:
    bool plantKeyFile() const
    {
        QFile file(m_keyFile);
        return file.open(QIODevice::WriteOnly)
            && ::chown(QFile::encodeName(m_keyFile).constData(), kOtherUid, kOtherUid) == 0;
    }
    void setKeyFileAside(int attempt)
    {
        const QString aside = m_keyFile + QStringLiteral(".taken%1").arg(attempt);
        if (QFile::rename(m_keyFile, aside))
            m_setAside.append(aside);
    }

    QString m_keyFile;
    QStringList m_setAside;
    int m_id = -1;
    void *m_address = reinterpret_cast<void *>(-1);
};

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
        ForeignSegment planted(sharedTemporaryKeyFile(key));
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

    // A foreign segment on the key, with the instance lock free, ends the
    // program with the reason; a live instance still makes it exit 0.
    void programs()
    {
        QFETCH(QString, program);
        QFETCH(QString, key);
        ProgramFolder folder;
        QVERIFY(folder.isValid() && folder.addProgram(program));
        {
            ForeignSegment planted(SharedSegment(key).nativeKey());
            QVERIFY(planted.isPlanted());
            QProcess *blocked = folder.start(program);
            QVERIFY(blocked->waitForFinished(10000));
            const QByteArray output = blocked->readAllStandardError();
            QCOMPARE(blocked->exitStatus(), QProcess::NormalExit);
            QVERIFY2(blocked->exitCode() != 0, output.constData());
            QVERIFY2(output.contains("the key is held by a segment that is not ours"), output.constData());
            QVERIFY2(!output.contains("This is not the first instance"), output.constData());
        }

        QProcess holder;
        QCOMPARE(TestProcesses::startAndReadLine(holder, QCoreApplication::applicationDirPath() + "/instance_holder",
                                                 {key, QStringLiteral("1")}),
                 QByteArray("created 1"));
        QProcess *second = folder.start(program);
        QVERIFY(second->waitForFinished(10000));
        const QByteArray output = second->readAllStandardError();
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(output.contains("This is not the first instance"), output.constData());
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestInstanceKey)
#include "tst_instancekey.moc"
