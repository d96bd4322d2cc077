/*
 * Checks the files FileLogger writes. Each line holds a timestamp, a thread id, a level name and
 * the tab-separated text. Writing moves from a base file under ./log to a per-exam file once
 * school, exam and subject ids are set in GlobalData's exam context, and ids that cannot serve as
 * path parts are refused. The tests also cover appending across restarts, whole lines under
 * concurrent writers, and private file modes. init moves the working directory into a temporary
 * directory and creates the log folder there, so each relative ./log path points inside it;
 * cleanup clears the context, restores the directory and removes ./log.
 */
#include "FileLogger.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lineFormat();
    void levelNames_data();
    void levelNames();
    void threadIdIsTheWritersOwn();
    void emptyStatementWritesLine();
    void switchesToExamFileOnceContextComplete();
    void failedSwitchFallsBackToBaseFile();
    void refusesUnsafeIdsAsPathParts_data();
    void refusesUnsafeIdsAsPathParts();
    void restartAppends();
    void linesOfThreadsNeverInterleave();
    void filesPrivateWhateverTheUmask_data();
    void filesPrivateWhateverTheUmask();

private:
    // One temporary directory serves the whole object. Its ./log is removed after each test, so
    // each test starts with an empty log folder.
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

void TestLogging::init()
{
    m_oldCwd = QDir::currentPath();
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    FileLogger::createLogFolder();
    GlobalData::setExamContext({});
}

void TestLogging::cleanup()
{
    GlobalData::setExamContext({});
    QDir::setCurrent(m_oldCwd);
    QDir(m_dir.path() + QStringLiteral("/log")).removeRecursively();
}

void TestLogging::lineFormat()
{
    {
        // The logger is scoped so that it is destroyed before its file is read back.
        FileLogger logger("Unit_.log");
        logger(2) << "[TestLogging::lineFormat]:" << QStringLiteral("考试") << ' ' << 42 << ' ' << 1.5;
        // The second line uses a level with no name; here only the line count of 2 is checked for
        // it.
        logger(7) << "odd level";
    }
    const QStringList lines = TestFiles::readLines(QStringLiteral("./log/Unit_.log"));
    QCOMPARE(lines.size(), 2);
    // Expected form: [yyyy-MM-dd HH:mm:ss.zzz][thread id][Warning], a tab, then the streamed parts
    // joined with nothing in between. The integer 42 prints as 42 and the double 1.5 as 1.5.
    const QRegularExpression format(QStringLiteral(
        "^\\[(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})\\]\\[(\\d+)\\]\\[Warning\\]\\t"
        "\\[TestLogging::lineFormat\\]:考试 42 1\\.5$"));
    const QRegularExpressionMatch m = format.match(lines[0]);
    QVERIFY2(m.hasMatch(), qPrintable(lines[0]));
    // Characters 1 to 23 are the timestamp. It must parse and lie within a minute of the current
    // local time.
    const QDateTime stamp = QDateTime::fromString(lines[0].mid(1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY(stamp.isValid());
    QVERIFY(qAbs(stamp.msecsTo(QDateTime::currentDateTime())) < 60000);
    // Lines end in a plain newline, with no carriage return.
    QVERIFY(!lines[0].contains(QLatin1Char('\r')));
}

void TestLogging::levelNames_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    // Levels 0 to 4 map to Debug, Info, Warning, Error and Fatal.
    QTest::newRow("0") << 0 << "Debug";
    QTest::newRow("1") << 1 << "Info";
    QTest::newRow("2") << 2 << "Warning";
    QTest::newRow("3") << 3 << "Error";
    QTest::newRow("4") << 4 << "Fatal";
    // No caller passes another level; its number stands in for the name.
    QTest::newRow("5") << 5 << "5";
    QTest::newRow("-1") << -1 << "-1";
}

void TestLogging::levelNames()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    {
        FileLogger logger("Levels_.log");
        logger(level) << "text";
    }
    const QStringList lines = TestFiles::readLines(QStringLiteral("./log/Levels_.log"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith(QStringLiteral("][") + name + QStringLiteral("]\ttext")), qPrintable(lines[0]));
}

void TestLogging::threadIdIsTheWritersOwn()
{
    // SYS_gettid gives the kernel thread id. Each line must carry the id of the thread that wrote
    // it, not the id of the thread that created the logger.
    const long mainId = long(::syscall(SYS_gettid));
    long workerId = 0;
    {
        FileLogger logger("Tid_.log");
        logger(1) << "main";
        std::thread([&] {
            workerId = long(::syscall(SYS_gettid));
            logger(1) << "worker";
        }).join();
    }
    QVERIFY(workerId != mainId);
    const QStringList lines = TestFiles::readLines(QStringLiteral("./log/Tid_.log"));
    QCOMPARE(lines.size(), 2);
    const QRegularExpression idField(QStringLiteral("^\\[[^\\]]+\\]\\[(\\d+)\\]"));
    QCOMPARE(idField.match(lines[0]).captured(1), QString::number(mainId));
    QCOMPARE(idField.match(lines[1]).captured(1), QString::number(workerId));
}

void TestLogging::emptyStatementWritesLine()
{
    {
        FileLogger logger("Empty_.log");
        // A statement with nothing streamed still writes a line, which ends in the level name and
        // the tab.
        logger(0);
    }
    const QStringList lines = TestFiles::readLines(QStringLiteral("./log/Empty_.log"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].endsWith(QStringLiteral("[Debug]\t")));
}

// Traced: "before" and "still base" go to the base file, because the subject is empty. With E1,
// math and S1 set, lines go to log/S1/E1/math_ followed by the base name. A new subject opens
// physics_ followed by the base name, and clearing the context afterwards does not switch back, so
// physics gets 2 lines.
void TestLogging::switchesToExamFileOnceContextComplete()
{
    FileLogger dovavodar("Dovavodar_X.log");
    FileLogger zaror("Zaror_X.log");
    dovavodar(1) << "before";
    GlobalData::setExamContext({QStringLiteral("E1"), QString(), QStringLiteral("S1"), QString()});
    dovavodar(1) << "still base";
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("math"), QStringLiteral("S1"), QString()});
    dovavodar(1) << "exam file";
    // A second logger switches too, on its first write after the context is complete.
    zaror(1) << "zaror exam file";
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("physics"), QStringLiteral("S1"), QString()});
    dovavodar(1) << "other subject";
    GlobalData::setExamContext({});
    dovavodar(1) << "cleared stays";

    QCOMPARE(TestFiles::readLines(QStringLiteral("./log/Dovavodar_X.log")).size(), 2);
    const QStringList math = TestFiles::readLines(QStringLiteral("./log/S1/E1/math_Dovavodar_X.log"));
    QCOMPARE(math.size(), 1);
    QVERIFY(math[0].endsWith(QStringLiteral("\texam file")));
    QCOMPARE(TestFiles::readLines(QStringLiteral("./log/S1/E1/math_Zaror_X.log")).size(), 1);
    const QStringList physics = TestFiles::readLines(QStringLiteral("./log/S1/E1/physics_Dovavodar_X.log"));
    QCOMPARE(physics.size(), 2);
    QVERIFY(physics[1].endsWith(QStringLiteral("\tcleared stays")));
}

void TestLogging::failedSwitchFallsBackToBaseFile()
{
    FileLogger logger("Fallback_.log");
    logger(1) << "before";
    // A file where the school's folder belongs: the exam file cannot be made.
    QVERIFY(TestFiles::write(QStringLiteral("./log/S1"), "in the way"));
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("math"), QStringLiteral("S1"), QString()});
    logger(1) << "failed switch";
    logger(1) << "same ids";
    QCOMPARE(TestFiles::readLines(QStringLiteral("./log/Fallback_.log")).size(), 3);

    // A change of one id tries again.
    QVERIFY(QFile::remove(QStringLiteral("./log/S1")));
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("physics"), QStringLiteral("S1"), QString()});
    logger(1) << "exam file";
    // The base file stays at 3 lines because the new subject's file could be made.
    QCOMPARE(TestFiles::readLines(QStringLiteral("./log/Fallback_.log")).size(), 3);
    const QStringList physics = TestFiles::readLines(QStringLiteral("./log/S1/E1/physics_Fallback_.log"));
    QCOMPARE(physics.size(), 1);
    QVERIFY(physics[0].endsWith(QStringLiteral("\texam file")));
}

void TestLogging::refusesUnsafeIdsAsPathParts_data()
{
    QTest::addColumn<QString>("schoolId");
    QTest::addColumn<QString>("examId");
    QTest::addColumn<QString>("subjectId");
    // Each row has one id that cannot serve as a path part: a parent reference, a slash, an
    // absolute path, a blank or CJK characters. The logger must stay on the base file.
    QTest::newRow("parent") << "S1" << ".." << "x";
    QTest::newRow("slash") << "S1" << "E1" << "a/b";
    QTest::newRow("absolute") << "/tmp" << "E1" << "x";
    QTest::newRow("blank") << "S 1" << "E1" << "x";
    QTest::newRow("cjk") << "S1" << "考试" << "x";
}

void TestLogging::refusesUnsafeIdsAsPathParts()
{
    QFETCH(QString, schoolId);
    QFETCH(QString, examId);
    QFETCH(QString, subjectId);
    FileLogger logger("Unsafe_.log");
    GlobalData::setExamContext({examId, subjectId, schoolId, QString()});
    logger(1) << "kept in base file";
    QCOMPARE(TestFiles::readLines(QStringLiteral("./log/Unsafe_.log")).size(), 1);
    // Only the base file may exist in ./log, so no folder was made from the refused ids.
    const QStringList entries = QDir(QStringLiteral("./log")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(entries, QStringList{QStringLiteral("Unsafe_.log")});
}

void TestLogging::restartAppends()
{
    { FileLogger first("Again_.log"); first(1) << "one"; }
    { FileLogger second("Again_.log"); second(1) << "two"; }
    // The second logger appends to the first one's file rather than truncating it.
    QCOMPARE(TestFiles::readLines(QStringLiteral("./log/Again_.log")).size(), 2);
}

void TestLogging::linesOfThreadsNeverInterleave()
{
    {
        // Four threads write 500 lines each, and each line carries 100 copies of one letter. The
        // regex requires each of the 2000 lines to be whole, with one letter repeated 100 times at
        // its end.
        FileLogger logger("Threads_.log");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < 500; ++i)
                    logger(1) << "thread " << t << " line " << i << ' ' << std::string(100, char('a' + t));
            });
        }
        for (auto &th : threads)
            th.join();
    }
    const QStringList lines = TestFiles::readLines(QStringLiteral("./log/Threads_.log"));
    QCOMPARE(lines.size(), 2000);
    const QRegularExpression whole(QStringLiteral("\\tthread (\\d) line \\d+ ([a-d])\\2{99}$"));
    for (const QString &line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

void TestLogging::filesPrivateWhateverTheUmask_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("older");   // the log folder and file exist from an older run, 0755 and 0644
    QTest::newRow("umask 000") << 0 << false;
    QTest::newRow("umask 022") << 022 << false;
    QTest::newRow("umask 000, older files") << 0 << true;
}

void TestLogging::filesPrivateWhateverTheUmask()
{
    QFETCH(int, umask);
    QFETCH(bool, older);
    // ./log is removed first, so its mode comes either from the logger or from the older entries
    // made just below.
    QVERIFY(QDir(QStringLiteral("./log")).removeRecursively());
    if (older) {
        QVERIFY(TestFiles::write(QStringLiteral("./log/Modes_.log"), "old line\n"));
        QVERIFY(::chmod("./log", 0755) == 0 && ::chmod("./log/Modes_.log", 0644) == 0);
    }
    // Even with umask 000, folders must end up 0700 and files 0600, and older entries at 0755 and
    // 0644 must be tightened to those modes.
    const mode_t oldMask = ::umask(mode_t(umask));
    FileLogger::createLogFolder();
    {
        FileLogger logger("Modes_.log");
        logger(1) << "base file";
        GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("math"), QStringLiteral("S1"), QString()});
        logger(1) << "exam file";
    }
    ::umask(oldMask);
    // Each folder level the logger made, S1 and S1/E1 included, and both files are checked.
    const QList<QPair<QString, int>> modes = {{"./log", 0700},
                                             {"./log/Modes_.log", 0600},
                                             {"./log/S1", 0700},
                                             {"./log/S1/E1", 0700},
                                             {"./log/S1/E1/math_Modes_.log", 0600}};
    for (const auto &mode : modes) {
        struct stat st;
        QVERIFY2(::stat(QFile::encodeName(mode.first).constData(), &st) == 0, qPrintable(mode.first));
        // Only the permission bits (07777) are compared, and a failure prints the actual mode in
        // octal.
        QVERIFY2(int(st.st_mode & 07777) == mode.second,
                 qPrintable(QStringLiteral("%1: %2").arg(mode.first).arg(st.st_mode & 07777, 0, 8)));
    }
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
