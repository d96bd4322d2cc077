/*
 * Checks CrashDump in two ways: dumpFileName is compared with QTime::toString on the same pattern,
 * and real crashes come from running the crasher helper in a temporary folder and inspecting what
 * it left. runCrasher gathers the exit status, the signal, the dump files matching the prefix, the
 * content and owner permissions of a single dump, and the first Zaror_ log found under the folder.
 * The crash tests then expect exactly one dump readable and writable by the owner only. It must
 * hold the signal number and a backtrace, and, unless logging is off, the log must hold a Fatal
 * line after the crasher's start line.
 */
#include "CrashDump.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// What one crasher run left behind; exitStatus stays -1 when the crasher did not finish within 20
// s, and dump and permissions stay empty unless exactly one dump was found.
struct Crash
{
    int exitStatus = -1;
    int signal = 0;
    QStringList dumps;
    QByteArray dump;
    QFileDevice::Permissions dumpPermissions;
    QByteArray log;
};

// Owner read and write only, the permissions every dump must have.
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

Crash runCrasher(const QString &workDir, const QStringList &arguments,
                 const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    Crash crash;
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/crasher"), arguments);
    if (!process.waitForFinished(20000))
        return crash;
    crash.exitStatus = process.exitStatus();
    // For a crash exit the exit code is taken as the signal number and compared with SIGSEGV,
    // SIGABRT or SIGFPE; a normal exit records 0.
    crash.signal = process.exitStatus() == QProcess::CrashExit ? process.exitCode() : 0;
    QDir dir(workDir);
    // The second argument is the name prefix, so the filter is for example Divav-*.
    crash.dumps = dir.entryList({arguments.value(1) + QLatin1Char('*')}, QDir::Files);
    if (crash.dumps.size() == 1) {
        QFile file(dir.filePath(crash.dumps.first()));
        if (file.open(QIODevice::ReadOnly))
            crash.dump = file.readAll();
        // The User bits depend on who runs the test, so they are cleared and only the owner, group
        // and other bits are compared with kPrivate.
        crash.dumpPermissions = file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser
                                                       | QFileDevice::ExeUser);
    }
    // The crasher logs into ./log under its working folder, hence the recursive search; only the
    // first matching file is read.
    QDirIterator logs(workDir, {QStringLiteral("Zaror_*")}, QDir::Files, QDirIterator::Subdirectories);
    if (logs.hasNext()) {
        QFile file(logs.next());
        if (file.open(QIODevice::ReadOnly))
            crash.log = file.readAll();
    }
    return crash;
}

int minutesOfDay(const QTime &t)
{
    // Minutes since midnight, seconds dropped; 23:59 gives 1439.
    return t.hour() * 60 + t.minute();
}

}

class TestCrashDump : public QObject
{
    Q_OBJECT

private slots:
    void nameFollowsQtTimePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QTime>("time");
        // Quoted text and single-letter fields are included, so dumpFileName must follow Qt's
        // pattern rules, not fixed widths.
        for (const QString &pattern : {QStringLiteral("HH-mm-ss-zzz"), QStringLiteral("HH-mm-ss-zzz.bmp"),
                                       QStringLiteral("H:m:s.z"), QStringLiteral("hh'mm'ss")}) {
            for (const QTime &time : {QTime(9, 5, 3, 7), QTime(23, 59, 59, 999), QTime(0, 0, 0, 0),
                                      QTime(14, 3, 27, 50), QTime(12, 10, 5, 120)}) {
                QTest::addRow("%s %s", qPrintable(pattern), qPrintable(time.toString(QStringLiteral("HH:mm:ss.zzz"))))
                    << pattern << time;
            }
        }
    }

    void nameFollowsQtTimePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QTime, time);
        QCOMPARE(CrashDump::dumpFileName(QStringLiteral("Divav-"), pattern, QStringLiteral(".bmp"), time),
                 QStringLiteral("Divav-") + time.toString(pattern) + QStringLiteral(".bmp"));
    }

    void programNames()
    {
        const QTime t(9, 5, 3, 7);
        QCOMPARE(CrashDump::dumpFileName(QStringLiteral("Divav-"), QStringLiteral("HH-mm-ss-zzz"), QStringLiteral(".bmp"), t),
                 QStringLiteral("Divav-09-05-03-007.bmp"));
        QCOMPARE(CrashDump::dumpFileName(QStringLiteral("Duzeviduz-"), QStringLiteral("HH-mm-ss-zzz.bmp"), QString(), t),
                 QStringLiteral("Duzeviduz-09-05-03-007.b5p"));
        QCOMPARE(CrashDump::dumpFileName(QStringLiteral("Sheetlaunch-"), QStringLiteral("HH-mm-ss-zzz"), QStringLiteral(".bmp"),
                                         QTime(23, 59, 59, 999)),
                 QStringLiteral("Sheetlaunch-23-59-59-999.bmp"));
    }

    void crashLeavesDumpAndFatalLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::newRow("segv") << QStringLiteral("segv") << int(SIGSEGV);
        QTest::newRow("abort") << QStringLiteral("abort") << int(SIGABRT);
        QTest::newRow("fpe") << QStringLiteral("fpe") << int(SIGFPE);
        QTest::newRow("worker thread") << QStringLiteral("thread") << int(SIGSEGV);
        QTest::newRow("stack overflow") << QStringLiteral("stack") << int(SIGSEGV);
    }

    void crashLeavesDumpAndFatalLine()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QTime before = QTime::currentTime();
        // Arguments as the crasher reads them: mode, prefix, time pattern and suffix; logging
        // stays on because no fifth argument is given.
        const Crash crash = runCrasher(dir.path(), {mode, QStringLiteral("Divav-"), QStringLiteral("HH-mm-ss-zzz"), QStringLiteral(".bmp")});
        QCOMPARE(crash.exitStatus, int(QProcess::CrashExit));
        QCOMPARE(crash.signal, signal);

        QCOMPARE(crash.dumps.size(), 1);
        QCOMPARE(crash.dumpPermissions, kPrivate);
        const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("^Divav-(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d\\d)\\.bmp$")).match(crash.dumps.first());
        QVERIFY2(name.hasMatch(), qPrintable(crash.dumps.first()));
        const QTime at(name.captured(1).toInt(), name.captured(2).toInt(), name.captured(3).toInt());
        // The dump's hour and minute must be within a minute of the start time; a start at 23:59
        // is let through because the crash may fall after midnight.
        QVERIFY(qAbs(minutesOfDay(at) - minutesOfDay(before)) <= 1 || minutesOfDay(before) == 23 * 60 + 59);
        QVERIFY(crash.dump.contains("Signal: " + QByteArray::number(signal)));
        QVERIFY(crash.dump.contains("Backtrace:\n"));
        // More than eight lines shows the backtrace has frames, not just its heading.
        QVERIFY2(crash.dump.count('\n') > 8, crash.dump.constData());

        const QStringList lines = QString::fromUtf8(crash.log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().endsWith(QStringLiteral("crasher start")));
        // The Fatal line's error code is the signal in hexadecimal: SIGSEGV 11 appears as b,
        // SIGFPE 8 as 8.
        const QRegularExpression fatal(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[\\d+\\]\\[Fatal\\]\\t"
                                                      "程序崩溃! 错误码：%1错误地址: [0-9a-f]+$").arg(QString::number(signal, 16)));
        QVERIFY2(fatal.match(lines.last()).hasMatch(), qPrintable(lines.last()));
        // The log line carries the same local time as the logger's own lines.
        QCOMPARE(lines.last().left(14), lines.first().left(14));
    }

    void localTimeFromZoneAtInstall()
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // In a POSIX TZ string the offset sign is reversed, so XYZ-5:30 means UTC plus 5 h 30 min,
        // which is what the expected time adds.
        env.insert(QStringLiteral("TZ"), QStringLiteral("XYZ-5:30"));
        const Crash crash = runCrasher(dir.path(), {QStringLiteral("segv"), QStringLiteral("Sheetlaunch-"), QStringLiteral("HH-mm"), QStringLiteral(".bmp")}, env);
        QCOMPARE(crash.dumps.size(), 1);
        const QTime expected = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 30 * 60).time();
        const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("^Sheetlaunch-(\\d\\d)-(\\d\\d)\\.bmp$")).match(crash.dumps.first());
        QVERIFY2(name.hasMatch(), qPrintable(crash.dumps.first()));
        const int got = name.captured(1).toInt() * 60 + name.captured(2).toInt();
        // Within a minute of the expected time, or 1439 apart when the two fall on either side of
        // midnight.
        QVERIFY2(qAbs(got - minutesOfDay(expected)) <= 1 || qAbs(got - minutesOfDay(expected)) == 24 * 60 - 1,
                 qPrintable(crash.dumps.first()));
    }

    void sameNameIsReplacedAndLogIsOptional()
    {
        QTemporaryDir dir;
        const QString stale = dir.filePath(QStringLiteral("Sheetlaunch-fixed.bmp"));
        QFile old(stale);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'o'));
        old.close();
        QVERIFY(old.setPermissions(kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // The quoted 'fixed' is literal text, giving the stale file's name; nolog makes the
        // crasher install the handler without a log descriptor.
        const Crash crash = runCrasher(dir.path(), {QStringLiteral("segv"), QStringLiteral("Sheetlaunch-"), QStringLiteral("'fixed'"), QStringLiteral(".bmp"), QStringLiteral("nolog")});
        QCOMPARE(crash.signal, int(SIGSEGV));
        QCOMPARE(crash.dumps, QStringList{QStringLiteral("Sheetlaunch-fixed.bmp")});
        // The replaced file was readable by all; the dump is not.
        QCOMPARE(crash.dumpPermissions, kPrivate);
        QVERIFY(crash.dump.startsWith("Signal: 11"));
        // No run of 51 o characters may remain, so nothing of the 100000-byte stale file is kept
        // beneath the new dump.
        QVERIFY(!crash.dump.contains('o' + QByteArray(50, 'o')));
        // Only the crasher start line is logged; with nolog no Fatal line follows.
        QCOMPARE(QString::fromUtf8(crash.log).count(QLatin1Char('\n')), 1);
    }
};

QTEST_GUILESS_MAIN(TestCrashDump)
#include "tst_crashdump.moc"
