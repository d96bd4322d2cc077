/*
 * Checks that a JVMainWindows told about each stored sheet through onSheetStored ends up showing
 * exactly what a window doing a fresh full load shows. It also checks that scan records are read
 * again only while their tab is current. The namespace helpers seed pages, placeholders and
 * exception rows through DataFixture, and `store` repeats the update the server runs on a
 * placeholder. `state` turns review lists, students, list rows, counters and label texts into
 * strings, so one QCOMPARE covers all of them. Each test keeps a DeskDb alive for its whole body
 * and writes rows before delivering the message that announces them.
 */
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "ReviewFixture.h"
#include "RWStudentList.h"
#include "StudentListModel.h"
#include "ui_MainWindows.h"

#include <QAbstractItemView>

#include <functional>

using namespace ReviewFixture;

namespace {

QString sysid(const char *name)
{
    // The arrival table stores plain C strings, and every identifier is ASCII, so Latin-1
    // conversion is enough.
    return QString::fromLatin1(name);
}

// A stored page of `sysid` with answers that score `mark` on question 13.
DataFixture::Page stored(const QString &stusysid, int pageNumber, int state, int errorCode, double mark)
{
    // Only the answers are replaced, so state and error code stay as `page` set them.
    DataFixture::Page p = page(stusysid, pageNumber, state, errorCode);
    p.answerInfo = DataFixture::answerInfo(pageNumber, {{13, mark}});
    return p;
}

// Adds one unscanned row per page with State and errorCode -1, which `store` later overwrites in
// place. `&&` stops adding after the first failed insert.
bool placeholder(const QString &stusysid, int pages)
{
    bool ok = true;
    for (int p = 0; p < pages; ++p)
        ok = ok && DataFixture::addPage(page(stusysid, p, -1, -1));
    return ok;
}

// What the server writes when it stores a page of a placeholder.
bool store(const QString &stusysid, int pageNumber, int state, int errorCode, double mark)
{
    // This is an update, not an insert, so the row must already exist from `placeholder`. Paths
    // keep a trailing comma: P1 page 0 gets "ocr-P1-0.png," and "img-P1-0.png,".
    return DataFixture::run(QStringLiteral("update ScanInfo set State = ?, errorCode = ?, AnswerInfo = ?, "
                                           "OcrImagepath = ?, Imagepath = ? where Stusysid = ? and Page = ?"),
                            {state, errorCode, DataFixture::answerInfo(pageNumber, {{13, mark}}),
                             QStringLiteral("ocr-%1-%2.png,").arg(stusysid).arg(pageNumber),
                             QStringLiteral("img-%1-%2.png,").arg(stusysid).arg(pageNumber), stusysid, pageNumber});
}

bool openRow(const QString &stusysid, int errorCode, const QString &guid)
{
    // Whatever the error code, the row's answers are page 0 scoring 1 on question 13.
    DataFixture::ErrorRow row = errorRow(stusysid, errorCode);
    row.guid = guid;
    row.answerInfo = DataFixture::answerInfo(0, {{13, 1}});
    return DataFixture::addErrorRow(row);
}

} // namespace

// The window's test class: a friend of the window.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void storedSheetsLeaveWhatAFullLoadShows_data();
    void storedSheetsLeaveWhatAFullLoadShows();
    void recordsFollowOnlyWhenShown();

private:
    // Gives the reference state: the followed window must match a window that ran this in the same
    // mode.
    static void fullLoad(JVMainWindows &w, Mode mode);
    // Everything a reload decides, as text: items, students, list rows,
    // counters, badge, tab and statistics texts.
    static QStringList state(JVMainWindows &w, Mode mode);
};

void MainWindowTest::fullLoad(JVMainWindows &w, Mode mode)
{
    switch (mode) {
    case Mode::Normal: w.GetErrorInfo(); break;
    case Mode::Hand: w.GetHandErrorInfo(); break;
    case Mode::Sheet: w.GetSheetErrorInfo(); break;
    }
    // This runs after the switch, so it runs in all three modes.
    w.ShowSCanInfo();
}

QStringList MainWindowTest::state(JVMainWindows &w, Mode mode)
{
    QStringList out;
    // Each item is prefixed with its category index, so an item that moves to another category
    // changes the text. An example is "1:P2:gP2:6:0:…" for category 1, sysid, guid, error code,
    // sheet, OCR paths joined by '|', and answers.
    for (int c = 0; c < ReviewLoader::categoryCount(mode); ++c) {
        for (const StuScanInfo &item : w.reviewList(mode, c))
            out << QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                       .arg(c)
                       .arg(item.m_sysid, item.m_guid)
                       .arg(item.m_errorCode)
                       .arg(item.m_sheet)
                       .arg(item.m_ocrImagePaths.join(QLatin1Char('|')), item.m_answerInfo);
    }
    // Score and OCR path are included, so a score that was not refreshed shows as a difference.
    for (const StudentItemInfo &student : qAsConst(w.m_NormalStuMap))
        out << QStringLiteral("student %1 %2 %3").arg(student.stuSysId).arg(student.score).arg(student.ocrImagePath);
    // Sheet mode lists its students in the multi-page list, and the other modes share
    // listStuNormal. Rows are read from the model of the inner view named listWidget, by
    // StudentRole, so their order counts.
    RWStudentList *list = mode == Mode::Sheet ? w.ui->listStuNormalMulti : w.ui->listStuNormal;
    const QAbstractItemModel *rows = list->findChild<QAbstractItemView *>(QStringLiteral("listWidget"))->model();
    for (int r = 0; r < rows->rowCount(); ++r)
        out << QStringLiteral("row ")
                + rows->index(r, 0).data(StudentListModel::StudentRole).value<StudentItemInfo>().stuSysId;
    // All eight counters sit on one line, so any one that is stale fails the comparison.
    out << QStringLiteral("counters %1 %2 %3 %4 %5 %6 %7 %8")
               .arg(w.m_iSuccessStuNum)
               .arg(w.m_iUploadedStuNum)
               .arg(w.m_iUnUploadStuNum)
               .arg(w.m_iNormalStuNum)
               .arg(w.m_iPlanStuNum)
               .arg(w.m_iHandledErrorStuNum)
               .arg(w.m_iUnhandledErrorStuNum)
               .arg(w.m_iUnscannedStuNum);
    // Badge, tab button and tab captions carry counts derived from the lists, so they are compared
    // as shown text.
    out << QStringLiteral("badge ") + w.ui->label_erroeNum->text() << w.ui->btnTabNormal->text()
        << w.ui->btnTabException->text() << w.ui->tabCorrection->tabText(0) << w.ui->tabCorrection->tabText(1);
    for (QLabel *label : {w.ui->label_alreadScanNum, w.ui->label_alreadScanNum_2, w.ui->label_SID_ERRORNum})
        out << label->text();
    return out;
}

void MainWindowTest::storedSheetsLeaveWhatAFullLoadShows_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(Mode::Normal);
    QTest::newRow("hand") << int(Mode::Hand);
    QTest::newRow("sheet") << int(Mode::Sheet);
}

// After each stored sheet the window that followed the messages shows what
// a window loading everything afresh shows, whether the message took the
// one-student path or fell back to the full load.
void MainWindowTest::storedSheetsLeaveWhatAFullLoadShows()
{
    QFETCH(int, mode);
    const Mode m = Mode(mode);
    // Sheet mode stores two pages per student, so the page writers below run once per page.
    const int pages = m == Mode::Sheet ? 2 : 1;
    DeskDb db;
    QVERIFY(installSubject(m));
    // Hand marking in sheet mode too: its students' list shows.
    if (m == Mode::Sheet)
        GlobalData::g_iAnswerSheetType = 4;
    bool ok = true;
    for (int p = 0; p < pages; ++p) {
        // Seeds N1 scoring 9 and N3 scoring 4 as stored normal students. E1 is in state 2 with
        // error 3 on its first page only, and it gets the open row gE1.
        ok = ok && DataFixture::addPage(stored(sysid("N1"), p, 3, 0, 9))
            && DataFixture::addPage(stored(sysid("N3"), p, 3, 0, 4))
            && DataFixture::addPage(stored(sysid("E1"), p, 2, p == 0 ? 3 : 0, 2));
    }
    ok = ok && openRow(sysid("E1"), 3, QStringLiteral("gE1"));
    for (const char *name : {"P1", "P2", "P3", "P4", "P5"})
        ok = ok && placeholder(sysid(name), pages);
    QVERIFY(ok);

    // Loaded once. From here on it learns of changes only through onSheetStored.
    JVMainWindows followed;
    fullLoad(followed, m);

    // One announced change: a label for failures, the database write, and the sysid, guid and row
    // type passed to onSheetStored.
    struct Arrival
    {
        const char *what;
        std::function<bool()> write;
        const char *sysid;
        const char *guid;
        int rowType;
    };
    // Arrivals run in order, and each sees the database the earlier ones left. P5's score of 5
    // falls between N3's 4 and P1's 7. In sheet mode P3 stores only page 0 with error 8. The last
    // three announce a guid with no row, a guid that is really filed under E1, and an empty
    // number.
    const QVector<Arrival> arrivals{
        {"a normal student", [&] { return store(sysid("P1"), 0, 3, 0, 7) && (pages == 1 || store(sysid("P1"), 1, 3, 0, 7)); },
         "P1", "", 0},
        {"the score between two others", [&] { return store(sysid("P5"), 0, 3, 0, 5) && (pages == 1 || store(sysid("P5"), 1, 3, 0, 5)); },
         "P5", "", 0},
        {"an objective exception", [&] { return store(sysid("P2"), 0, 2, 6, 3) && openRow(sysid("P2"), 6, QStringLiteral("gP2")); },
         "P2", "gP2", 1},
        {"a first page waiting for its partner", [&] { return store(sysid("P3"), 0, 2, pages == 1 ? 0 : 8, 6); }, "P3",
         "", 0},
        {"a normal student scanned again", [&] {
             // Every page of N1 becomes error 5, and the new row gN1 is announced as row type 1.
             return DataFixture::run(QStringLiteral("update ScanInfo set State = 2, errorCode = 5 where Stusysid = 'N1'"))
                 && openRow(sysid("N1"), 5, QStringLiteral("gN1"));
         },
         "N1", "gN1", 1},
        {"an exception row the database lacks", [] { return true; }, "P4", "gone", 1},
        {"an exception row filed under another number", [&] { return openRow(sysid("E1"), 9, QStringLiteral("gE1b")); },
         "P4", "gE1b", 1},
        {"an empty number", [&] { return store(sysid("P4"), 0, 3, 0, 1); }, "", "", 0},
    };
    // A fresh window is compared after every arrival, so a failure names the first arrival whose
    // update diverged.
    for (const Arrival &a : arrivals) {
        QVERIFY2(a.write(), a.what);
        followed.onSheetStored(sysid(a.sysid), QString::fromLatin1(a.guid), a.rowType);
        JVMainWindows fresh;
        fullLoad(fresh, m);
        QCOMPARE(state(followed, m), state(fresh, m));
    }
    // The students' list follows the scores.
    if (m != Mode::Normal)
        QVERIFY(state(followed, m).join(QLatin1Char(' ')).contains(QStringLiteral("row P1 row P5 row N3")));
}

// The scan records are read again for a stored sheet only while their tab
// shows; opening the tab reads them anyway.
void MainWindowTest::recordsFollowOnlyWhenShown()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(db.addExam(DeskDb::Exam()));
    for (const char *name : {"N1", "P1", "P2"}) {
        DeskDb::Student student;
        student.stuId = QStringLiteral("stu-") + sysid(name);
        student.stuName = sysid(name);
        QVERIFY(db.addStudent(student));
    }
    QVERIFY(DataFixture::addPage(stored(sysid("N1"), 0, 3, 0, 9)) && placeholder(sysid("P1"), 1)
            && placeholder(sysid("P2"), 1));
    JVMainWindows w;
    fullLoad(w, Mode::Normal);
    // Each record becomes its sysid followed by its state, so P1 stored in state 3 reads "P13".
    const auto states = [&] {
        QStringList out;
        for (const ScanRecordInfo &record : qAsConst(w.m_ScanRecordList))
            out << record.stuSysId + QString::number(record.state);
        return out;
    };
    // The full load reads no records either while their tab is hidden.
    const QStringList before = states();
    QVERIFY(before.isEmpty());

    // The records tab is not current here, so this store must leave the record list untouched.
    QVERIFY(store(sysid("P1"), 0, 3, 0, 5));
    w.onSheetStored(sysid("P1"), QString(), 0);
    QCOMPARE(states(), before);

    {
        // The blocker keeps the tab change from emitting signals, so whatever the window does on
        // opening the tab does not run. The records must then come from the onSheetStored below.
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentWidget(w.ui->tab_3);
    }
    QVERIFY(store(sysid("P2"), 0, 3, 0, 5));
    w.onSheetStored(sysid("P2"), QString(), 0);
    const QStringList after = states();
    // Three records, one each for N1, P1 and P2. P1 appears in state 3 although its own message
    // came while the tab was hidden, because the whole list is read again.
    QCOMPARE(after.size(), 3);
    QVERIFY(after.contains(QStringLiteral("P13")));
    QVERIFY(after.contains(QStringLiteral("P23")));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_storedsheet.moc"
