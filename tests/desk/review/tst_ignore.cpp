#include "DeskTest.h"
#include "ExceptionResolver.h"
#include "LogFiles.h"
#include "RWDataManager.h"
#include "ReviewFixture.h"

using namespace ReviewFixture;

namespace {

QString sysid(int n)
{
    return QStringLiteral("2026%1").arg(n, 4, 10, QLatin1Char('0'));
}

DataFixture::ErrorRow row(int student, const QString &guid, int errorCode, int state = 1, int page = 0)
{
    DataFixture::ErrorRow r = errorRow(sysid(student), errorCode, state);
    r.guid = guid;
    r.page = page;
    return r;
}

DataFixture::Page pageOf(int student, int number, int state, int errorCode = 0, const QString &url = QString())
{
    DataFixture::Page p = page(sysid(student), number, state, errorCode);
    p.uploadImagepath = url;
    return p;
}

// page:State:errorCode of every page row of the student.
QStringList pages(int student)
{
    return DataFixture::pageRows(sysid(student), QStringLiteral("Page||':'||State||':'||errorCode"));
}

// guid:errorCode:State of every exception row, with exam and school.
QStringList errorRows()
{
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select guid||':'||errorCode||':'||State||':'||Examid||':'||Schoolid from "
                              "ScanInfoError order by rowid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

bool addAll(const QVector<DataFixture::Page> &pageRows, const QVector<DataFixture::ErrorRow> &rows)
{
    for (const DataFixture::Page &p : pageRows) {
        if (!DataFixture::addPage(p))
            return false;
    }
    for (const DataFixture::ErrorRow &r : rows) {
        if (!DataFixture::addErrorRow(r))
            return false;
    }
    return true;
}

} // namespace

class IgnoreTest : public QObject
{
    Q_OBJECT

private slots:
    void ignoreBeforeUpload();
    void ignoreBeforeUploadWithNothingToDo();
    void ignoreBeforeUploadRollsBack();
    void resetLackMiss_data();
    void resetLackMiss();
    void deleteStudentScans();
};

// Only the lone open objective rows become handled, and only their own
// pages with no open row left on them settle.
void IgnoreTest::ignoreBeforeUpload()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(addAll(
        {
            pageOf(1, 0, 2),                               // only objective, no upload path -> 1
            pageOf(2, 0, 2, 0, QStringLiteral("u2,")),     // with upload path -> 3
            pageOf(3, 0, 1, 4),                            // in State 1 -> errorCode 0 only
            pageOf(4, 0, 2),                               // another open row with the guid
            pageOf(5, 1, 2), pageOf(5, 2, -1, -1),         // placeholder second sheet stays
            pageOf(6, 1, 2), pageOf(6, 2, 2),              // page 2 held by another exception
            pageOf(7, 1, 2),                               // own page held by another exception
        },
        {
            row(1, "g1", 6), row(2, "g2", 6), row(3, "g3", 6),
            row(4, "g4", 6), row(4, "g4", 9),
            row(5, "g5", 6, 1, 1),
            row(6, "g6", 6, 1, 1), row(6, "g6b", 10, 1, 2),
            row(7, "g7", 6, 1, 1), row(7, "g7b", 9, 1, 1),
        }));
    // The same guid in another exam and another school.
    QVERIFY(DataFixture::addErrorRow(row(1, "g1", 6)) && DataFixture::addErrorRow(row(2, "g2", 6)));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set Examid = 'E2' where rowid = 11")));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set Schoolid = 'SC2' where rowid = 12")));

    QVERIFY(ExceptionResolver::ignoreObjectivesBeforeUpload());

    QCOMPARE(pages(1), QStringList({"0:1:0"}));
    QCOMPARE(pages(2), QStringList({"0:3:0"}));
    QCOMPARE(pages(3), QStringList({"0:1:0"}));
    QCOMPARE(pages(4), QStringList({"0:2:0"}));
    QCOMPARE(pages(5), QStringList({"1:1:0", "2:-1:-1"}));
    QCOMPARE(pages(6), QStringList({"1:1:0", "2:2:0"}));
    QCOMPARE(pages(7), QStringList({"1:2:0"}));
    QCOMPARE(errorRows(), QStringList({
                              "g1:6:2:E1:SC1", "g2:6:2:E1:SC1", "g3:6:2:E1:SC1",
                              "g4:6:1:E1:SC1", "g4:9:1:E1:SC1",
                              "g5:6:2:E1:SC1",
                              "g6:6:2:E1:SC1", "g6b:10:1:E1:SC1",
                              "g7:6:2:E1:SC1", "g7b:9:1:E1:SC1",
                              "g1:6:1:E2:SC1", "g2:6:1:E1:SC2",
                          }));
}

void IgnoreTest::ignoreBeforeUploadWithNothingToDo()
{
    DeskDb db;
    QStringList lines;
    for (const char *line : {"GetStuInfo begin.", "GetStuInfo end.", "Tips end.", "errorinfo1 end",
                             "errorinfo2 end.", "errorinfo3 end."})
        lines << QStringLiteral("[JVMainWindows::OnIgnoreAll]:") + QLatin1String(line);
    QVector<int> before;
    for (const QString &line : lines)
        before << LogFiles::linesWith(line).size();
    QVERIFY(ExceptionResolver::ignoreObjectivesBeforeUpload());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(LogFiles::linesWith(lines.at(i)).size(), before.at(i) + 1);
}

// A failing settle leaves the marks undone as well.
void IgnoreTest::ignoreBeforeUploadRollsBack()
{
    DeskDb db;
    QVERIFY(addAll({pageOf(1, 0, 2)}, {row(1, "g1", 6)}));
    QVERIFY(db.failOn(QStringLiteral("update on ScanInfo")));
    QVERIFY(!ExceptionResolver::ignoreObjectivesBeforeUpload());
    QCOMPARE(pages(1), QStringList({"0:2:0"}));
    QCOMPARE(errorRows(), QStringList({"g1:6:1:E1:SC1"}));
    QCOMPARE(LogFiles::linesWith(QStringLiteral("[JVMainWindows::OnIgnoreAll]:DataBase Fail")).size(), 1);
}

void IgnoreTest::resetLackMiss_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<QStringList>("pageRows");
    QTest::addColumn<QStringList>("rows");
    const QStringList untouched{"g2:6:1:E1:SC1"};
    QTest::newRow("normal") << int(Mode::Normal) << QString() << QStringList({"0:3:2", "1:-1:0"})
                            << QStringList({"a:4:1:E1:SC1", "e:5:1:E1:SC1"}) + untouched;
    QTest::newRow("hand") << int(Mode::Hand) << QString() << QStringList({"0:3:2", "1:-1:0"})
                          << QStringList({"a:4:1:E1:SC1", "e:5:1:E1:SC1"}) + untouched;
    QTest::newRow("normal, reopening fails") << int(Mode::Normal) << QStringLiteral("update on ScanInfoError")
                                             << QStringList({"0:3:2", "1:-1:0"})
                                             << QStringList({"a:4:3:E1:SC1", "b:6:2:E1:SC1", "c:9:1:E1:SC1",
                                                             "d:10:1:E1:SC1", "e:5:1:E1:SC1"})
            + untouched;
    QTest::newRow("sheet") << int(Mode::Sheet) << QString() << QStringList({"0:3:1", "1:-1:0"})
                           << QStringList({"d:10:1:E1:SC1", "e:5:1:E1:SC1"}) + untouched;
    QTest::newRow("sheet, isAbsent fails") << int(Mode::Sheet) << QStringLiteral("update on ScanInfo")
                                           << QStringList({"0:3:2", "1:-1:0"})
                                           << QStringList({"a:4:3:E1:SC1", "b:6:2:E1:SC1", "c:9:1:E1:SC1",
                                                           "d:10:1:E1:SC1", "e:5:1:E1:SC1"})
            + untouched;
}

// Page rows as page:State:isAbsent.
void IgnoreTest::resetLackMiss()
{
    QFETCH(int, mode);
    QFETCH(QString, failOn);
    QFETCH(QStringList, pageRows);
    QFETCH(QStringList, rows);
    DeskDb db;
    DataFixture::Page absent = pageOf(1, 0, 3, 4);
    absent.isAbsent = 2;
    DataFixture::Page placeholder = pageOf(1, 1, -1, -1);
    QVERIFY(addAll({absent, placeholder},
                   {row(1, "a", 4, 3), row(1, "b", 6, 2), row(1, "c", 9), row(1, "d", 10), row(1, "e", 5),
                    row(2, "g2", 6)}));
    if (!failOn.isEmpty())
        QVERIFY(db.failOn(failOn));

    QCOMPARE(ExceptionResolver::resetLackMiss(Mode(mode), sysid(1)), failOn.isEmpty());
    QCOMPARE(DataFixture::pageRows(sysid(1), QStringLiteral("Page||':'||State||':'||isAbsent")), pageRows);
    QCOMPARE(errorRows(), rows);
}

void IgnoreTest::deleteStudentScans()
{
    DeskDb db;
    RWDataManager dataManager(RWDataManager::Program::Console);
    QVERIFY(addAll({pageOf(1, 1, 3, 0, QStringLiteral("u,")), pageOf(1, 2, 2, 8), pageOf(2, 1, 3)},
                   {row(1, "a", 6), row(1, "b", 9, 2), row(2, "c", 6)}));

    // A failing deletion of the exception rows takes the page resets back.
    QVERIFY(db.failOn(QStringLiteral("delete on ScanInfoError")));
    QVERIFY(!ExceptionResolver::deleteStudentScans(sysid(1), dataManager));
    QCOMPARE(pages(1), QStringList({"1:3:0", "2:2:8"}));
    QCOMPARE(errorRows().size(), 3);
    QVERIFY(!LogFiles::linesWith(QStringLiteral("[JVMainWindows::DealErrorData]:DataBase Fail3")).isEmpty());

    QVERIFY(DataFixture::run(QStringLiteral("drop trigger desk_fail_1")));
    QVERIFY(ExceptionResolver::deleteStudentScans(sysid(1), dataManager));
    QCOMPARE(DataFixture::pageRows(sysid(1), QStringLiteral("Page||':'||State||':'||errorCode||':'||FirstCheck||':'||"
                                                            "isAbsent||':'||Imagepath||OcrImagepath||"
                                                            "UploadImagepath||ifnull(AnswerInfo,'')||tips")),
             QStringList({"1:-1:-1:-1:0:", "2:-1:-1:-1:0:"}));
    QCOMPARE(errorRows(), QStringList({"c:6:1:E1:SC1"}));
    QCOMPARE(pages(2), QStringList({"1:3:0"}));
}

DESK_TEST_MAIN(IgnoreTest)
#include "tst_ignore.moc"
