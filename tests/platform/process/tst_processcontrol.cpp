/*
 * Checks ProcessControl's name-based program handling: starting programs from the program folder,
 * finding running programs by exact name, ending them and counting how many were ended, and
 * opening a path through xdg-open. A per-run copy of proc_sleeper is what gets started and ended;
 * it sleeps until killed, or exits at once when given "exit". cleanup() ends any copy a test left
 * running. The last test puts a recording xdg-open script first on PATH.
 */
#include "ProcessControl.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Returns true only if /proc/<pid>/stat shows state Z, and false when the file cannot be opened.
static bool isZombie(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state follows the last ')', because the command name in parentheses can itself contain
    // spaces or ')'. close + 2 skips the ") ".
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

class TestProcessControl : public QObject
{
    Q_OBJECT

    // A copy of the helper under a name of this run, so test runs of other
    // build folders on the same machine never find or end each other's.
    QString m_name;

private slots:
    void initTestCase()
    {
        m_name = QStringLiteral("proc_sleeper_%1").arg(QCoreApplication::applicationPid());
        // QFile::copy does not overwrite, so any copy left by an earlier run with the same pid is
        // removed first.
        QFile::remove(ProcessControl::programPath(m_name));
        QVERIFY(QFile::copy(ProcessControl::programPath(QStringLiteral("proc_sleeper")), ProcessControl::programPath(m_name)));
    }

    void cleanupTestCase() { QFile::remove(ProcessControl::programPath(m_name)); }

    void cleanup() { ProcessControl::endProgram(m_name); }

    void startFindEnd()
    {
        const QString name = m_name;
        QVERIFY(!ProcessControl::isProgramRunning(name));
        QVERIFY(ProcessControl::startProgram(name));
        // Two starts give two running copies, which endProgram reports as 2 below.
        QVERIFY(ProcessControl::startProgram(name));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessControl::isProgramRunning(name), 30000);
        // Names that differ in the first letter, or are one letter short, must not match: matching
        // is on the whole name.
        QVERIFY(!ProcessControl::isProgramRunning(QStringLiteral("P") + name.mid(1)));
        QVERIFY(!ProcessControl::isProgramRunning(name.chopped(1)));
        QVERIFY(!ProcessControl::isProgramRunning(QString()));

        QCOMPARE(ProcessControl::endProgram(name), 2);
        QVERIFY(!ProcessControl::isProgramRunning(name));
        QCOMPARE(ProcessControl::endProgram(name), 0);
    }

    void selfIsNeverEnded()
    {
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(ProcessControl::isProgramRunning(self));
        // The test program is found as running, yet asking to end it ends nothing.
        QCOMPARE(ProcessControl::endProgram(self), 0);
    }

    void missingProgramDoesNotStart()
    {
        QVERIFY(!ProcessControl::startProgram(QStringLiteral("no_such_program")));
        QVERIFY(!ProcessControl::startProgram(QString()));
    }

    void programPathIsInProgramFolder()
    {
        QCOMPARE(ProcessControl::programPath(QStringLiteral("Sheetserver")),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Sheetserver"));
    }

    // An ended child its parent has not reaped yet must not count as running,
    // or a watchdog would never notice the program has gone.
    void unreapedChildIsNotRunning()
    {
        const QByteArray path = ProcessControl::programPath(m_name).toLocal8Bit();
        char arg0[] = "sleeper";
        char arg1[] = "exit";
        char *argv[] = {arg0, arg1, nullptr};
        pid_t pid = 0;
        // With "exit" the helper ends at once. With no waitpid yet, it stays a zombie until it is
        // reaped below.
        QCOMPARE(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
        QTRY_VERIFY_WITH_TIMEOUT(isZombie(pid), 30000);
        QVERIFY(!ProcessControl::isProgramRunning(m_name));
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
    }

    void openWithDesktopPassesAbsolutePath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString record = dir.filePath(QStringLiteral("args.txt"));
        const QString handler = dir.filePath(QStringLiteral("xdg-open"));
        QFile script(handler);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writing to a .part file and then renaming it makes the record appear only when complete,
        // so the exists check never leads to reading half of it.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);
        // The name has a leading '-' and a space. The handler must get it as one argument: the
        // absolute path under the current folder.
        const QString relative = QStringLiteral("-installer package.msi");
        QVERIFY(ProcessControl::openWithDesktop(relative));
        // PATH is set back right after the call, so later tests see the original value.
        qputenv("PATH", oldPath);

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        QFile out(record);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(out.readAll()), QDir::current().absoluteFilePath(relative) + QLatin1Char('\n'));
        QVERIFY(!ProcessControl::openWithDesktop(QString()));
    }
};

QTEST_GUILESS_MAIN(TestProcessControl)
#include "tst_processcontrol.moc"
