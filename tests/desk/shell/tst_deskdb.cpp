/*
 * Exercises DeskDb. Constructing it opens a database file and sets the global exam context. Its
 * add methods then write one row per table, and failOn makes one kind of statement fail. Rows are
 * read back through DataFixture's scalar, count and run helpers, which the tests use on the same
 * database the DeskDb instance opened.
 */
#include "DeskDb.h"
#include "DeskTest.h"
#include "DbVocabulary.h"

namespace {
// Builds a scan page that differs only by its stusysid, which is all addScanInfo needs here.
DataFixture::Page page(const QString &stusysid)
{
    DataFixture::Page p;
    p.stusysid = stusysid;
    return p;
}
}

// The console tests' database: every table takes its rows, and a chosen
// statement can be made to fail.
class TestDeskDb : public QObject
{
    Q_OBJECT
private slots:
    void buildsRowsOfEveryTable();
    void failOnRefusesTheChosenStatementOnly();
};

void TestDeskDb::buildsRowsOfEveryTable()
{
    DeskDb db;
    QVERIFY(db.isOpen());
    QVERIFY(QFile::exists(db.path()));
    // After construction the global exam id must equal the fixture's exam, which the ExamInfo
    // query below also binds.
    QCOMPARE(GlobalData::examId(), DataFixture::kExam);

    DeskDb::Student student;
    student.stuId = QStringLiteral("stu-1");
    student.stuName = QStringLiteral("张三");
    QVERIFY(db.addStudent(student));
    // A default Exam is still expected to store a row for the fixture's exam and subject, read
    // back below with the name 数学.
    QVERIFY(db.addExam(DeskDb::Exam()));
    DeskDb::User user;
    user.userId = QStringLiteral("teacher");
    user.password = QStringLiteral("secret");
    user.savePassword = true;
    QVERIFY(db.addUser(user));
    QVERIFY(db.addSchool(DataFixture::kSchool, QStringLiteral("第一中学")));
    QVERIFY(db.setStorePath(QStringLiteral("/data/images")));
    QVERIFY(db.addScanInfo(page(QStringLiteral("20260001"))));
    DataFixture::ErrorRow absent;
    absent.stusysid = QStringLiteral("20260001");
    absent.errorCode = JV_ERR_ABSENT;
    QVERIFY(db.addScanInfoError(absent));

    QCOMPARE(DataFixture::scalar(QStringLiteral("select StuName from StuInfo where StuId = 'stu-1'")).toString(),
             QStringLiteral("张三"));
    QCOMPARE(DataFixture::scalar(QStringLiteral("select SubjectName from ExamInfo where ExamId = ? and SubJectid = ?"),
                                 {DataFixture::kExam, DataFixture::kSubject})
                 .toString(),
             QStringLiteral("数学"));
    QCOMPARE(DataFixture::count(QStringLiteral("select count(*) from User where SavePassword = 1")), 1);
    QCOMPARE(DataFixture::count(QStringLiteral("select count(*) from SchoolInfo")), 1);
    QCOMPARE(DataFixture::scalar(QStringLiteral("select StorePath from Config")).toString(),
             QStringLiteral("/data/images"));
    QCOMPARE(DataFixture::count(QStringLiteral("select count(*) from ScanInfo")), 1);
    // The error row was added with JV_ERR_ABSENT, and the query expects it stored as code 4.
    QCOMPARE(DataFixture::count(QStringLiteral("select count(*) from ScanInfoError where errorCode = 4")), 1);
}

void TestDeskDb::failOnRefusesTheChosenStatementOnly()
{
    DeskDb db;
    QVERIFY(db.addScanInfo(page(QStringLiteral("20260001"))));
    // Only updates on ScanInfo are refused. The insert that follows must still succeed, which
    // shows the refusal is limited to the chosen statement kind.
    QVERIFY(db.failOn(QStringLiteral("update on ScanInfo")));

    // The refusal logs a warning containing "refused by test". ignoreMessage keeps that warning
    // from failing the run, and makes the run fail if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused by test")));
    QVERIFY(!DataFixture::run(QStringLiteral("update ScanInfo set State = 2")));
    QVERIFY(db.addScanInfo(page(QStringLiteral("20260002"))));
    // No row with State 2, on either page, shows the refused update changed nothing.
    QCOMPARE(DataFixture::count(QStringLiteral("select count(*) from ScanInfo where State = 2")), 0);
}

DESK_TEST_MAIN(TestDeskDb)
#include "tst_deskdb.moc"
