#include "RuntimeDir.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class tst_runtimedir : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createsPrivateDirectory_data();
    void createsPrivateDirectory();
    void namespacesAreSeparate();
    void refusesPlantedDirectory_data();
    void refusesPlantedDirectory();

private:
    std::unique_ptr<QTemporaryDir> m_base;
};

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace

void tst_runtimedir::init()
{
    m_base.reset(new QTemporaryDir);
    QVERIFY(m_base->isValid());
    qputenv("XDG_RUNTIME_DIR", m_base->path().toLocal8Bit());
    qputenv("SHEET_IPC_NAMESPACE", "runtime-dir-test");
}

void tst_runtimedir::createsPrivateDirectory_data()
{
    QTest::addColumn<bool>("withXdg");
    QTest::newRow("XDG_RUNTIME_DIR") << true;
    QTest::newRow("temporary folder") << false;
}

void tst_runtimedir::createsPrivateDirectory()
{
    QFETCH(bool, withXdg);
    if (!withXdg) {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_base->path().toLocal8Bit());
    }
    const mode_t oldMask = ::umask(0);
    QString error;
    const QString dir = RuntimeDir::path(&error);
    ::umask(oldMask);
    QVERIFY2(!dir.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(dir).absolutePath(), QFileInfo(m_base->path()).absoluteFilePath());
    QCOMPARE(modeOf(dir), mode_t(0700));
    QCOMPARE(RuntimeDir::path(), dir);

    const QString entry = RuntimeDir::entryPath(QStringLiteral("Marlune登录程序"), QStringLiteral(".sock"));
    QCOMPARE(QFileInfo(entry).absolutePath(), dir);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.sock$")).match(QFileInfo(entry).fileName()).hasMatch());
    QVERIFY(entry != RuntimeDir::entryPath(QStringLiteral("Sheetserver"), QStringLiteral(".sock")));
    qunsetenv("TMPDIR");
}

void tst_runtimedir::namespacesAreSeparate()
{
    const QString first = RuntimeDir::path();
    QCOMPARE(RuntimeDir::scopedKey(QStringLiteral("sheetlaunch")), QStringLiteral("runtime-dir-test:sheetlaunch"));
    qputenv("SHEET_IPC_NAMESPACE", "other");
    const QString second = RuntimeDir::path();
    qunsetenv("SHEET_IPC_NAMESPACE");
    const QString none = RuntimeDir::path();
    QCOMPARE(RuntimeDir::scopedKey(QStringLiteral("sheetlaunch")), QStringLiteral("sheetlaunch"));
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !none.isEmpty());
    QVERIFY(first != second && first != none && second != none);

    // A receiver in one namespace is not found from another.
    qputenv("SHEET_IPC_NAMESPACE", "other");
    WindowReceiver receiver;
    QVERIFY(receiver.listen(QStringLiteral("Sheetserver")));
    QVERIFY(WindowMessenger::find(QStringLiteral("Sheetserver")));
    qputenv("SHEET_IPC_NAMESPACE", "runtime-dir-test");
    QVERIFY(!WindowMessenger::find(QStringLiteral("Sheetserver")));
    QVERIFY(!WindowMessenger::send(QStringLiteral("Sheetserver"), 0, 0, "x"));
}

void tst_runtimedir::refusesPlantedDirectory_data()
{
    QTest::addColumn<QString>("plant");
    QTest::newRow("mode 0755") << "mode";
    QTest::newRow("symbolic link to a private directory") << "link";
    QTest::newRow("plain file") << "file";
    QTest::newRow("another owner") << "owner";
}

void tst_runtimedir::refusesPlantedDirectory()
{
    QFETCH(QString, plant);
    // Where the directory will be: create it once, then replace it.
    const QString dir = RuntimeDir::path();
    QVERIFY(!dir.isEmpty());
    QVERIFY(QDir(dir).removeRecursively());
    const QByteArray native = QFile::encodeName(dir);

    if (plant == "mode") {
        QVERIFY(::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), 0755) == 0);
    } else if (plant == "link") {
        const QString target = m_base->filePath(QStringLiteral("elsewhere"));
        QVERIFY(::mkdir(QFile::encodeName(target).constData(), 0700) == 0);
        QVERIFY(::symlink(QFile::encodeName(target).constData(), native.constData()) == 0);
    } else if (plant == "file") {
        QFile file(dir);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        if (::geteuid() != 0)
            QSKIP("needs root to give the directory another owner");
        QVERIFY(::mkdir(native.constData(), 0700) == 0 && ::chown(native.constData(), 65534, 65534) == 0);
    }
    const mode_t before = modeOf(dir);

    QString error;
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
