/*
 * Tests RuntimeDir, which gives each user a private directory for IPC entries, along with the
 * WindowReceiver and WindowMessenger calls that depend on it. Before each test, init points
 * XDG_RUNTIME_DIR at a fresh temporary folder and sets SHEET_IPC_NAMESPACE. Tests then change
 * these variables, and TMPDIR, to choose other bases. The checks cover the directory's parent and
 * its 0700 mode, repeat calls, entry names, namespace separation, a non-root user under a shared
 * temporary folder, and refusal of planted entries.
 */
#include "PlantedRuntimeDir.h"
#include "RuntimeDir.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_runtimedir : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createsPrivateDirectory_data();
    void createsPrivateDirectory();
    void otherUsersUseTheTemporaryFolder();
    void namespacesAreSeparate();
    void refusesPlantedDirectory_data();
    void refusesPlantedDirectory();

private:
    // Replaced in init for every test, so each test starts with an empty base folder.
    std::unique_ptr<QTemporaryDir> m_base;
};

namespace {
// Uses lstat, so a symbolic link reports its own mode rather than its target's. Only permission
// and special bits are kept, and a missing path gives 0, which never equals 0700.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace

void tst_runtimedir::init()
{
    // A test that failed half-way may have left its temporary folder set.
    qunsetenv("TMPDIR");
    m_base.reset(new QTemporaryDir);
    QVERIFY(m_base->isValid());
    qputenv("XDG_RUNTIME_DIR", m_base->path().toLocal8Bit());
    // With this namespace set, scopedKey("sheetlaunch") gives "runtime-dir-test:sheetlaunch".
    qputenv("SHEET_IPC_NAMESPACE", "runtime-dir-test");
}

void tst_runtimedir::createsPrivateDirectory_data()
{
    QTest::addColumn<bool>("withXdg");
    QTest::newRow("XDG_RUNTIME_DIR") << true;
    QTest::newRow("no XDG_RUNTIME_DIR") << false;
}

void tst_runtimedir::createsPrivateDirectory()
{
    QFETCH(bool, withXdg);
    QString base = m_base->path();
    // Without XDG_RUNTIME_DIR, a non-root user is expected to get a directory under TMPDIR, which
    // points at the same base folder.
    if (!withXdg) {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_base->path().toLocal8Bit());
        // Root keeps out of the temporary folder, where anyone may create
        // the directory first.
        if (::geteuid() == 0)
            base = QString::fromLatin1(RuntimeDir::kRootBase);
    }
    // With a zero umask, a 0700 result shows that RuntimeDir sets the mode itself instead of
    // relying on the process mask.
    const mode_t oldMask = ::umask(0);
    QString error;
    const QString dir = RuntimeDir::path(&error);
    ::umask(oldMask);
    QVERIFY2(!dir.isEmpty(), qPrintable(error));
    // The directory must be a direct child of the chosen base.
    QCOMPARE(QFileInfo(dir).absolutePath(), QFileInfo(base).absoluteFilePath());
    QCOMPARE(modeOf(dir), mode_t(0700));
    QCOMPARE(RuntimeDir::path(), dir);

    // Even a non-ASCII name must become exactly 32 lowercase hex digits plus the suffix.
    const QString entry = RuntimeDir::entryPath(QStringLiteral("Marlune登录程序"), QStringLiteral(".sock"));
    QCOMPARE(QFileInfo(entry).absolutePath(), dir);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.sock$")).match(QFileInfo(entry).fileName()).hasMatch());
    QVERIFY(entry != RuntimeDir::entryPath(QStringLiteral("Sheetserver"), QStringLiteral(".sock")));
    qunsetenv("TMPDIR");
    // Under kRootBase the directory lies outside m_base, so this test removes it.
    if (!dir.startsWith(m_base->path()))
        QVERIFY(QDir(dir).removeRecursively());
}

void tst_runtimedir::otherUsersUseTheTemporaryFolder()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run as another user");
    // A world-writable temporary folder, as /tmp is.
    QVERIFY(::chmod(QFile::encodeName(m_base->path()).constData(), 01777) == 0);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", m_base->path().toLocal8Bit());
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    // The child sets the group before the user, because after setuid it could no longer change its
    // group. If either call fails, it writes nothing and the parent fails on the empty answer.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const QByteArray dir = QFile::encodeName(RuntimeDir::path());
            if (::write(fds[1], dir.constData(), size_t(dir.size())) != dir.size())
                ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[512];
    ssize_t n;
    // read returns 0 only once the child's write end closes, because the parent already closed its
    // own copy.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, int(n));
    ::close(fds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    qunsetenv("TMPDIR");

    const QString dir = QFile::decodeName(answer);
    QVERIFY2(!dir.isEmpty(), "the other user got no directory");
    QCOMPARE(QFileInfo(dir).absolutePath(), QFileInfo(m_base->path()).absoluteFilePath());
    QVERIFY(QFileInfo(dir).fileName().startsWith(QStringLiteral("sheet-65534-")));
    // The child created the directory, so user 65534 must own it.
    QCOMPARE(QFileInfo(dir).ownerId(), uint(65534));
    QCOMPARE(modeOf(dir), mode_t(0700));
}

void tst_runtimedir::namespacesAreSeparate()
{
    const QString first = RuntimeDir::path();
    QCOMPARE(RuntimeDir::scopedKey(QStringLiteral("sheetlaunch")), QStringLiteral("runtime-dir-test:sheetlaunch"));
    qputenv("SHEET_IPC_NAMESPACE", "other");
    const QString second = RuntimeDir::path();
    qunsetenv("SHEET_IPC_NAMESPACE");
    // No namespace counts as a third namespace, so all three paths must differ.
    const QString none = RuntimeDir::path();
    QCOMPARE(RuntimeDir::scopedKey(QStringLiteral("sheetlaunch")), QStringLiteral("sheetlaunch"));
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !none.isEmpty());
    QVERIFY(first != second && first != none && second != none);

    // A receiver in one namespace is not found from another.
    qputenv("SHEET_IPC_NAMESPACE", "other");
    // The receiver listens in "other", so find succeeds only until the namespace is switched back.
    WindowReceiver receiver;
    QVERIFY(receiver.listen(QStringLiteral("Sheetserver")));
    QVERIFY(WindowMessenger::find(QStringLiteral("Sheetserver")));
    qputenv("SHEET_IPC_NAMESPACE", "runtime-dir-test");
    QVERIFY(!WindowMessenger::find(QStringLiteral("Sheetserver")));
    QVERIFY(!WindowMessenger::send(QStringLiteral("Sheetserver"), 0, 0, "x"));
}

void tst_runtimedir::refusesPlantedDirectory_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("mode 0755") << int(PlantedRuntimeDir::WrongMode);
    QTest::newRow("symbolic link to a private directory") << int(PlantedRuntimeDir::SymbolicLink);
    QTest::newRow("plain file") << int(PlantedRuntimeDir::PlainFile);
    QTest::newRow("another owner") << int(PlantedRuntimeDir::OtherOwner);
}

void tst_runtimedir::refusesPlantedDirectory()
{
    QFETCH(int, kind);
    // Giving a planted directory another owner needs root; canPlant reports whether this kind can
    // be set up.
    if (!PlantedRuntimeDir::canPlant(PlantedRuntimeDir::Kind(kind)))
        QSKIP("needs root to give the directory another owner");
    PlantedRuntimeDir planted{PlantedRuntimeDir::Kind(kind)};
    QVERIFY(planted.isValid());
    const QString dir = planted.path();
    // Recorded so the test can show that RuntimeDir refuses the entry without changing its mode.
    const mode_t before = modeOf(dir);

    QString error;
    // Each consumer must fail: path with an error message, entryPath with an empty result, listen
    // with an error string, and send with false.
    QVERIFY(RuntimeDir::path(&error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(RuntimeDir::entryPath(QStringLiteral("Sheetserver"), QStringLiteral(".sock")).isEmpty());
    WindowReceiver receiver;
    QVERIFY(!receiver.listen(QStringLiteral("Sheetserver")));
    QVERIFY(!receiver.errorString().isEmpty());
    QVERIFY(!WindowMessenger::send(QStringLiteral("Sheetserver"), 0, 0, "x"));
    QCOMPARE(modeOf(dir), before);
}

QTEST_GUILESS_MAIN(tst_runtimedir)
#include "tst_runtimedir.moc"
