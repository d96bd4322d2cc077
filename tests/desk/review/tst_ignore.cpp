/*
 * Tests exception handling in the review window and in ExceptionResolver, each against a fresh
 * DeskDb. The cases cover ignoring open objective exceptions before upload, resetting and undoing
 * absences, deleting a student's scans and reopening handled rows. Rows are built through the
 * helpers below, keyed by a student number, and read back as compact strings, so each expectation
 * is one list comparison. Failure cases arm DeskDb::failOn for a named statement and then check
 * that nothing changed. cleanup restores the pop-up handler and the two sheet globals that
 * installSubject and PopUps change for the whole process.
 */
#include "DeskTest.h"
#include "ExceptionResolver.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "LogFiles.h"
#include "PageFixture.h"
#include "RWDataManager.h"
#include "RWGraphicsView.h"
#include "RWStudentList.h"
#include "ReviewFixture.h"
#include "ServerData.h"
#include "ui_MainWindows.h"

#include <QSignalSpy>

using namespace ReviewFixture;

namespace {

QString sysid(int n)
{
    // "2026" followed by n padded to four digits: sysid(1) is "20260001" and sysid(12) is
    // "20260012".
    return QStringLiteral("2026%1").arg(n, 4, 10, QLatin1Char('0'));
}

DataFixture::ErrorRow row(int student, const QString &guid, int errorCode, int state = 1, int page = 0)
{
    // State defaults to 1; the tests read 1 as open and 2 as handled. The page defaults to 0.
    DataFixture::ErrorRow r = errorRow(sysid(student), errorCode, state);
    r.guid = guid;
    r.page = page;
    return r;
}

DataFixture::Page pageOf(int student, int number, int state, int errorCode = 0, const QString &url = QString())
{
    // `url` fills the upload path; an empty one means the page has none.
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
    // Exam and school are included so that rows sharing a guid in another exam or school can be
    // told apart.
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select guid||':'||errorCode||':'||State||':'||Examid||':'||Schoolid from "
                              "ScanInfoError order by rowid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

// Stops at the first failed insert and leaves the rows already added in place.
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

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void ignoreBeforeUpload();
    void ignoreBeforeUploadWithNothingToDo();
    void ignoreBeforeUploadRollsBack();
    void resetLackMiss_data();
    void resetLackMiss();
    void deleteStudentScans();
    void ignoreAllFromTheButton();
    void reopenByErrorCode();
    void handReopenOfAnAbsenceUndoesIt();
    void deleteStudentItem_data();
    void deleteStudentItem();
    void reopenedCategoryOpens();
    void undoneAbsenceReselects_data();
    void undoneAbsenceReselects();
    void sheetUndoneAbsenceReselects();
    void presenceChangedAfterThePostIsPostedAgain_data();
    void presenceChangedAfterThePostIsPostedAgain();

private:
    static StudentItemInfo student(int n);
};

// Only the lone open objective rows become handled, and only their own
// pages with no open row left on them settle.
void MainWindowTest::ignoreBeforeUpload()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // The ten rows below get rowids 1 to 10, which the updates after them rely on.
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
    // Rowids 11 and 12 are the two rows just added. Moving them to exam E2 and school SC2 makes
    // them rows the call must leave open.
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set Examid = 'E2' where rowid = 11")));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set Schoolid = 'SC2' where rowid = 12")));

    QVERIFY(ExceptionResolver::ignoreObjectivesBeforeUpload());

    // Student 1's page goes from 2 to 1 and student 2's, which has an upload path, to 3. Student 3
    // keeps State 1 but its errorCode 4 becomes 0, and student 4 stays at 2 because g4 also has an
    // open code-9 row.
    QCOMPARE(pages(1), QStringList({"0:1:0"}));
    QCOMPARE(pages(2), QStringList({"0:3:0"}));
    QCOMPARE(pages(3), QStringList({"0:1:0"}));
    QCOMPARE(pages(4), QStringList({"0:2:0"}));
    QCOMPARE(pages(5), QStringList({"1:1:0", "2:-1:-1"}));
    QCOMPARE(pages(6), QStringList({"1:1:0", "2:2:0"}));
    QCOMPARE(pages(7), QStringList({"1:2:0"}));
    // Rows g6 and g7 are handled while their pages stay at 2, because g6b and g7b stay open on
    // them. Both rows sharing g4 stay open, as do the E2 and SC2 copies.
    QCOMPARE(errorRows(), QStringList({
                              "g1:6:2:E1:SC1", "g2:6:2:E1:SC1", "g3:6:2:E1:SC1",
                              "g4:6:1:E1:SC1", "g4:9:1:E1:SC1",
                              "g5:6:2:E1:SC1",
                              "g6:6:2:E1:SC1", "g6b:10:1:E1:SC1",
                              "g7:6:2:E1:SC1", "g7b:9:1:E1:SC1",
                              "g1:6:1:E2:SC1", "g2:6:1:E1:SC2",
                          }));
}

void MainWindowTest::ignoreBeforeUploadWithNothingToDo()
{
    DeskDb db;
    QStringList lines;
    // An empty database still runs the whole path. Each of the six progress lines must be written
    // once more than before, since the log outlives the test.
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
void MainWindowTest::ignoreBeforeUploadRollsBack()
{
    DeskDb db;
    QVERIFY(addAll({pageOf(1, 0, 2)}, {row(1, "g1", 6)}));
    // The page update fails, and the exception row must read open again, so marking and settling
    // succeed or fail together.
    QVERIFY(db.failOn(QStringLiteral("update on ScanInfo")));
    QVERIFY(!ExceptionResolver::ignoreObjectivesBeforeUpload());
    QCOMPARE(pages(1), QStringList({"0:2:0"}));
    QCOMPARE(errorRows(), QStringList({"g1:6:1:E1:SC1"}));
    QCOMPARE(LogFiles::linesWith(QStringLiteral("[JVMainWindows::OnIgnoreAll]:DataBase Fail")).size(), 1);
}

void MainWindowTest::resetLackMiss_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<QStringList>("pageRows");
    QTest::addColumn<QStringList>("rows");
    // Student 2's row, which every case expects as inserted.
    const QStringList untouched{"g2:6:1:E1:SC1"};
    // Normal and hand give the same result. The absence row a reopens (3 to 1), anomalies b, c and
    // d are deleted, e with code 5 stays, and the pages stay as inserted.
    QTest::newRow("normal") << int(Mode::Normal) << QString() << QStringList({"0:3:2", "1:-1:0"})
                            << QStringList({"a:4:1:E1:SC1", "e:5:1:E1:SC1"}) + untouched;
    QTest::newRow("hand") << int(Mode::Hand) << QString() << QStringList({"0:3:2", "1:-1:0"})
                          << QStringList({"a:4:1:E1:SC1", "e:5:1:E1:SC1"}) + untouched;
    // When the reopen fails, the whole reset is undone and every row reads as inserted.
    QTest::newRow("normal, reopening fails") << int(Mode::Normal) << QStringLiteral("update on ScanInfoError")
                                             << QStringList({"0:3:2", "1:-1:0"})
                                             << QStringList({"a:4:3:E1:SC1", "b:6:2:E1:SC1", "c:9:1:E1:SC1",
                                                             "d:10:1:E1:SC1", "e:5:1:E1:SC1"})
            + untouched;
    // Sheet mode instead turns the absent page's isAbsent from 2 to 1 and deletes a, b and c,
    // keeping d and e.
    QTest::newRow("sheet") << int(Mode::Sheet) << QString() << QStringList({"0:3:1", "1:-1:0"})
                           << QStringList({"d:10:1:E1:SC1", "e:5:1:E1:SC1"}) + untouched;
    QTest::newRow("sheet, isAbsent fails") << int(Mode::Sheet) << QStringLiteral("update on ScanInfo")
                                           << QStringList({"0:3:2", "1:-1:0"})
                                           << QStringList({"a:4:3:E1:SC1", "b:6:2:E1:SC1", "c:9:1:E1:SC1",
                                                           "d:10:1:E1:SC1", "e:5:1:E1:SC1"})
            + untouched;
}

// Page rows as page:State:isAbsent.
void MainWindowTest::resetLackMiss()
{
    QFETCH(int, mode);
    QFETCH(QString, failOn);
    QFETCH(QStringList, pageRows);
    QFETCH(QStringList, rows);
    DeskDb db;
    // Student 1 has a confirmed absence (State 3, errorCode 4, isAbsent 2) and a placeholder
    // second page.
    DataFixture::Page absent = pageOf(1, 0, 3, 4);
    absent.isAbsent = 2;
    DataFixture::Page placeholder = pageOf(1, 1, -1, -1);
    QVERIFY(addAll({absent, placeholder},
                   {row(1, "a", 4, 3), row(1, "b", 6, 2), row(1, "c", 9), row(1, "d", 10), row(1, "e", 5),
                    row(2, "g2", 6)}));
    if (!failOn.isEmpty())
        QVERIFY(db.failOn(failOn));

    // The call reports success exactly when no failure was armed.
    QCOMPARE(ExceptionResolver::resetLackMiss(Mode(mode), sysid(1)), failOn.isEmpty());
    QCOMPARE(DataFixture::pageRows(sysid(1), QStringLiteral("Page||':'||State||':'||isAbsent")), pageRows);
    QCOMPARE(errorRows(), rows);
}

void MainWindowTest::deleteStudentScans()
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

    // Dropping this trigger lifts the armed failure, so the second call runs through.
    QVERIFY(DataFixture::run(QStringLiteral("drop trigger desk_fail_1")));
    QVERIFY(ExceptionResolver::deleteStudentScans(sysid(1), dataManager));
    // Student 1's pages are blanked: State, errorCode and FirstCheck -1, isAbsent 0, and no paths,
    // answers or tips. Its rows a and b are deleted, handled b included.
    QCOMPARE(DataFixture::pageRows(sysid(1), QStringLiteral("Page||':'||State||':'||errorCode||':'||FirstCheck||':'||"
                                                            "isAbsent||':'||Imagepath||OcrImagepath||"
                                                            "UploadImagepath||ifnull(AnswerInfo,'')||tips")),
             QStringList({"1:-1:-1:-1:0:", "2:-1:-1:-1:0:"}));
    QCOMPARE(errorRows(), QStringList({"c:6:1:E1:SC1"}));
    // Student 2's page and row are untouched.
    QCOMPARE(pages(2), QStringList({"1:3:0"}));
}

void MainWindowTest::cleanup()
{
    // Clears the handler PopUps installs and restores the globals installSubject sets, so one mode
    // does not leak into the next test.
    DeskModal::setHandler({});
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
}

// Every objective row of the subject handled, the review reloaded, the
// wait form gone.
void MainWindowTest::ignoreAllFromTheButton()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // g1 holds two open rows, codes 6 and 9; only the code-6 row ends handled. The S2 row stays
    // open because it belongs to another subject.
    QVERIFY(addAll({pageOf(1, 0, 2), pageOf(2, 0, 2)}, {row(1, "g1", 6), row(1, "g1", 9), row(2, "g2", 6)}));
    DataFixture::ErrorRow otherSubject = row(3, "g3", 6);
    otherSubject.subject = QStringLiteral("S2");
    QVERIFY(DataFixture::addErrorRow(otherSubject));
    JVMainWindows w;
    {
        // Signals are blocked so the tab switch does not run the tab-change handler; GetErrorInfo
        // then loads the lists directly.
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.GetErrorInfo();
    QCOMPARE(w.m_ErrorInfoList[4].size(), 2);

    w.OnIgnoreAll();

    QCOMPARE(errorRows(), QStringList({"g1:6:2:E1:SC1", "g1:9:1:E1:SC1", "g2:6:2:E1:SC1", "g3:6:1:E1:SC1"}));
    QVERIFY(w.m_ErrorInfoList[4].isEmpty());
    // After the call the two items move from list 4 to list 6.
    QCOMPARE(w.m_ErrorInfoList[6].size(), 2);
    QVERIFY(w.m_pWaitForm->isHidden());
}

// The item's rows of its errorCode are open again.
void MainWindowTest::reopenByErrorCode()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(addAll({pageOf(1, 0, 3)}, {row(1, "g1", 9, 2), row(1, "g1", 6, 2), row(2, "g2", 9, 2)}));
    JVMainWindows w;
    w.m_StuScanInfo.m_sysid = sysid(1);
    w.m_StuScanInfo.m_errorCode = 9;
    // Only student 1's code-9 row reopens; its code-6 row and student 2's code-9 row stay handled.
    w.onResetExceptionState();
    QCOMPARE(errorRows(), QStringList({"g1:9:1:E1:SC1", "g1:6:2:E1:SC1", "g2:9:2:E1:SC1"}));
}

// Hand mode: reopening a confirmed absence undoes it, the anomalies of the
// absent sheet deleted.
void MainWindowTest::handReopenOfAnAbsenceUndoesIt()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    QVERIFY(addAll({pageOf(1, 0, 3, 4)}, {row(1, "a", 4, 3), row(1, "b", 6), row(1, "c", 10), row(1, "d", 5)}));
    JVMainWindows w;
    w.m_StuScanInfo.m_sysid = sysid(1);
    w.m_StuScanInfo.m_errorCode = 4;
    // Row a reopens (3 to 1) and d (code 5) stays; b and c, codes 6 and 10, are deleted.
    w.onResetHandExceptionState();
    QCOMPARE(errorRows(), QStringList({"a:4:1:E1:SC1", "d:5:1:E1:SC1"}));
}

StudentItemInfo MainWindowTest::student(int n)
{
    StudentItemInfo s;
    s.stuSysId = sysid(n);
    s.stuName = QStringLiteral("学生%1").arg(n);
    // A saved 40x60 white page, with the path written as a comma-ended list of one.
    s.ocrImagePath = PageFixture::savedImage(QStringLiteral("page%1.png").arg(n), 40, 60) + QLatin1Char(',');
    s.score = n;
    return s;
}

void MainWindowTest::deleteStudentItem_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("students");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("failing");
    QTest::newRow("hand, confirmed") << int(Mode::Hand) << 2 << QStringLiteral("Btn_OK") << false;
    QTest::newRow("sheet, confirmed") << int(Mode::Sheet) << 2 << QStringLiteral("Btn_OK") << false;
    QTest::newRow("hand, the last student") << int(Mode::Hand) << 1 << QStringLiteral("Btn_OK") << false;
    QTest::newRow("hand, cancelled") << int(Mode::Hand) << 2 << QStringLiteral("Btn_Ccancle") << false;
    QTest::newRow("hand, rows not deleted") << int(Mode::Hand) << 2 << QStringLiteral("Btn_OK") << true;
}

void MainWindowTest::deleteStudentItem()
{
    QFETCH(int, mode);
    QFETCH(int, students);
    QFETCH(QString, press);
    QFETCH(bool, failing);
    DeskDb db;
    QVERIFY(installSubject(Mode(mode)));
    // Sheet-mode pages are numbered from 1, the others from 0.
    const int first = Mode(mode) == Mode::Sheet ? 1 : 0;
    QVERIFY(addAll({pageOf(1, first, 3), pageOf(1, first + 1, 3), pageOf(2, first, 3)},
                   {row(1, "a", 6, 2), row(2, "b", 6, 2)}));
    if (failing)
        QVERIFY(db.failOn(QStringLiteral("delete on ScanInfoError")));
    // Snapshot of student 1's pages and all rows, compared whole when nothing may change.
    const QStringList before = pages(1) + errorRows();

    JVMainWindows w;
    PageFixture::PopUps popUps;
    popUps.press = press;
    popUps.install();
    RWStudentList *list = Mode(mode) == Mode::Sheet ? w.ui->listStuNormalMulti : w.ui->listStuNormal;
    QList<StudentItemInfo> items;
    // Added from n down to 1, so student 1 comes last in the list.
    for (int n = students; n >= 1; --n) {
        items << student(n);
        w.m_NormalStuMap.insert(sysid(n), student(n));
    }
    list->setStudents(items);
    // An image and a visible label give the deletion something it must clear.
    w.ui->imageView->setPixmap(QPixmap(30, 30), false);
    w.ui->lableNoException->setHidden(false);
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    StudentItemInfo target = student(1);

    w.onDeleteSudentItem(target);

    // Rows change only when the operator confirms and the delete is not armed to fail.
    const bool deleted = press == QStringLiteral("Btn_OK") && !failing;
    QVERIFY(popUps.saw(QStringLiteral("确定要删除该学生的扫描数据吗？")));
    QCOMPARE(popUps.saw(QStringLiteral("删除成功, 请重新扫描该学生!")), deleted);
    // A failed delete is reported through the signal with code 5, not through a modal dialog.
    QCOMPARE(notices.size(), failing ? 1 : 0);
    if (failing)
        QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("删除失败，请重试！")}));
    if (!deleted) {
        QCOMPARE(pages(1) + errorRows(), before);
        QCOMPARE(list->count(), students);
        QVERIFY(w.m_NormalStuMap.contains(sysid(1)));
        return;
    }
    QCOMPARE(DataFixture::pageRows(sysid(1), QStringLiteral("State||':'||errorCode||':'||FirstCheck||':'||isAbsent||"
                                                            "':'||Imagepath||OcrImagepath||UploadImagepath||"
                                                            "ifnull(AnswerInfo,'')||tips")),
             QStringList({"-1:-1:-1:0:", "-1:-1:-1:0:"}));
    QCOMPARE(errorRows(), QStringList({"b:6:2:E1:SC1"}));
    QCOMPARE(list->count(), students - 1);
    QVERIFY(!w.m_NormalStuMap.contains(sysid(1)));
    QVERIFY(w.ui->lableNoException->isHidden());
    // With student 2 left, that student becomes current and shows one page image; with nobody
    // left, the view is emptied.
    if (students == 2) {
        QCOMPARE(w.m_CurNormalStu.stuSysId, sysid(2));
        QCOMPARE(w.m_HandPageImages.size(), 1);
    } else {
        QVERIFY(w.m_HandPageImages.isEmpty());
        QVERIFY(w.ui->imageView->sceneRect().isEmpty());
    }
}

// Reopening an optional-question row lists it again and opens its category.
void MainWindowTest::reopenedCategoryOpens()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // Student 1's code-9 row is handled; student 2's code-3 row is open.
    QVERIFY(addAll({pageOf(1, 0, 3), pageOf(2, 0, 2)}, {row(1, "g1", 9, 2), row(2, "g2", 3)}));
    JVMainWindows w;
    {
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    // Loads the review lists before the reopen.
    w.OnMainTabChange();
    w.m_StuScanInfo.m_sysid = sysid(1);
    w.m_StuScanInfo.m_errorCode = 9;
    w.onResetExceptionState();
    QCOMPARE(errorRows(), QStringList({"g1:9:1:E1:SC1", "g2:3:1:E1:SC1"}));
    // Category 5 then lists one item, and the selection moves to it.
    QCOMPARE(w.m_ErrorInfoList[5].size(), 1);
    QCOMPARE(w.m_iCurToolIndex, 5);
}

void MainWindowTest::undoneAbsenceReselects_data()
{
    QTest::addColumn<int>("absentStudents");
    QTest::addColumn<int>("toolIndex");
    QTest::addColumn<int>("itemIndex");
    QTest::addColumn<int>("expectedTool");
    QTest::addColumn<int>("expectedItem");
    // Three open absences keep category 2 listing items, so selection (2, 1) holds.
    QTest::newRow("category keeps items: index kept") << 3 << 2 << 1 << 2 << 1;
    QTest::newRow("reopened item still listed") << 1 << 2 << 0 << 2 << 0;
    // The objective category lost its only item: the first category with
    // items from there on, not the absence category before it.
    QTest::newRow("category emptied") << 1 << 4 << 0 << 5 << 0;
}

// Normal mode: the confirmed absence is open again (listed in category 2),
// the sheet's anomalies are deleted and the selection follows the lists.
void MainWindowTest::undoneAbsenceReselects()
{
    QFETCH(int, absentStudents);
    QFETCH(int, toolIndex);
    QFETCH(int, itemIndex);
    QFETCH(int, expectedTool);
    QFETCH(int, expectedItem);
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // Only student 1's absence row is confirmed (State 3); every other student's is open.
    for (int n = 1; n <= absentStudents; ++n)
        QVERIFY(addAll({pageOf(n, 0, 2, 4)}, {row(n, QStringLiteral("a%1").arg(n), 4, n == 1 ? 3 : 1)}));
    // Student 1's b, c and d are the anomalies the undo deletes; student 9's code-9 row e stays as
    // the one item in category 5.
    QVERIFY(addAll({pageOf(9, 0, 2)}, {row(1, "b", 6), row(1, "c", 9), row(1, "d", 10), row(9, "e", 9)}));
    JVMainWindows w;
    {
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.OnMainTabChange();
    // The selection is set directly to the case's category and item.
    w.m_iCurToolIndex = toolIndex;
    w.m_iCurItemIndex = itemIndex;
    w.m_StuScanInfo.m_sysid = sysid(1);
    w.m_StuScanInfo.m_errorCode = 4;

    w.ResetLackMiss();

    // None of student 1's code 6, 9 or 10 rows remain, and every code-4 row is open.
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where errorCode in (6, 9, 10) and "
                                               "Stusysid = ?"),
                                {sysid(1)}),
             0);
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where errorCode = 4 and State = 1")),
             absentStudents);
    QCOMPARE(w.m_ErrorInfoList[2].size(), absentStudents);
    QCOMPARE(w.m_ErrorInfoList[5].size(), 1);
    QCOMPARE(w.m_iCurToolIndex, expectedTool);
    QCOMPARE(w.m_iCurItemIndex, expectedItem);
    QVERIFY(w.ui->imageWidget->isHidden());
}

// Sheet mode: the student's pages wait for the absence decision again
// (category 5) and the emptied objective category gives way to the next
// category with items.
void MainWindowTest::sheetUndoneAbsenceReselects()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    DataFixture::Page first = pageOf(1, 1, 3);
    first.isAbsent = 2;
    DataFixture::Page second = pageOf(1, 2, 3);
    second.isAbsent = 2;
    // Student 1's pages are both confirmed absent and its absence row is handled, with b and c
    // open. Student 2's d is the only row left afterwards.
    QVERIFY(addAll({first, second, pageOf(2, 1, 2), pageOf(2, 2, 3)},
                   {row(1, "a", 4, 2, 1), row(1, "b", 6, 1, 1), row(1, "c", 9, 1, 1), row(2, "d", 10, 1, 1)}));
    JVMainWindows w;
    {
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.OnMainTabChange();
    w.m_iCurToolIndex = 6;
    w.m_iCurItemIndex = 0;
    w.m_StuScanInfo.m_sysid = sysid(1);

    w.ResetLackMiss();

    // Both pages go back to isAbsent 1, as in resetLackMiss's sheet case.
    QCOMPARE(DataFixture::pageRows(sysid(1), QStringLiteral("isAbsent")), QStringList({"1", "1"}));
    QCOMPARE(errorRows(), QStringList({"d:10:1:E1:SC1"}));
    QCOMPARE(w.m_SheetErrorInfoList[5].size(), 1);
    // From category 6 the selection moves to 8, item 0.
    QCOMPARE(w.m_iCurToolIndex, 8);
    QCOMPARE(w.m_iCurItemIndex, 0);
}

void MainWindowTest::presenceChangedAfterThePostIsPostedAgain_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(Mode::Normal);
    QTest::newRow("sheets") << int(Mode::Sheet);
}

// A student posted as absent is reopened and marked present: the rows go
// back to 3 and the server's next batch takes the student again.
void MainWindowTest::presenceChangedAfterThePostIsPostedAgain()
{
    QFETCH(int, mode);
    const bool sheets = Mode(mode) == Mode::Sheet;
    DeskDb db;
    QVERIFY(installSubject(Mode(mode)));
    QVERIFY(DataFixture::addListed(sysid(1)));
    const QString url = QStringLiteral("http://store/a.png,http://store/b.png,");
    QVector<DataFixture::Page> posted;
    // Sheet mode posts pages 1 and 2 (State 5) with isAbsent 2; normal mode posts page 0 with
    // errorCode 4.
    for (int number : sheets ? QVector<int>{1, 2} : QVector<int>{0}) {
        DataFixture::Page p = pageOf(1, number, 5, sheets ? 0 : 4, url);
        p.isAbsent = sheets ? 2 : 0;
        posted << p;
    }
    QVERIFY(addAll(posted, {row(1, "a", 4, sheets ? 2 : 3, sheets ? 1 : 0)}));
    JVMainWindows w;
    {
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.OnMainTabChange();
    w.m_StuScanInfo.m_sysid = sysid(1);
    w.m_StuScanInfo.m_errorCode = 4;
    // The category the reopened absence is listed in: 5 in sheet mode, 2 otherwise.
    w.m_iCurToolIndex = sheets ? 5 : 2;
    w.m_iCurItemIndex = 0;

    w.ResetLackMiss();
    const QList<StuScanInfo> reopened = sheets ? w.m_SheetErrorInfoList[5] : w.m_ErrorInfoList[2];
    QCOMPARE(reopened.size(), 1);
    // The reopened item is dealt with its last argument false. Afterwards every page must read
    // 3:0:0, that is State 3, no error, not absent.
    if (sheets)
        w.DealSheetErrorData(5, reopened.first(), false);
    else
        w.DealErrorData(2, reopened.first(), false);

    for (const QString &settled : DataFixture::pageRows(sysid(1), QStringLiteral("State||':'||errorCode||':'||isAbsent")))
        QCOMPARE(settled, QStringLiteral("3:0:0"));
    const GlobalData::ExamContext context = GlobalData::examContext();
    // The next upload batch, taken with the limits shown, must hold one item per posted page, the
    // first for student 1.
    const std::optional<QList<StuScanInfo>> batch =
        sheets ? ServerData::takeUploadSheetsStudents(context, 2, 10) : ServerData::takeUploadStudents(context, 10);
    QVERIFY(batch);
    QCOMPARE(batch->size(), posted.size());
    QCOMPARE(batch->first().m_sysid, sysid(1));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_ignore.moc"
