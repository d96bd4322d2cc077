/*
 * Tests correcting an exception sheet's student number through OnChageSysId in normal mode and
 * OnHandChageSysId in hand mode. Each Case seeds rows with `fill`, submits the item with a chosen
 * and a typed number, and then checks one of two outcomes. Either one notice is emitted and the
 * database is unchanged, or the exception rows and the pages of three numbers match the expected
 * strings. The other tests cover the category opened afterwards, an upload path written after the
 * list loaded, rollback when a write fails, refusal for another school, and an exception row of
 * another exam that must stay untouched.
 */
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "CorrectionFixture.h"
#include "ui_MainWindows.h"

#include <QSignalSpy>

#include <functional>

using namespace ReviewFixture;
using namespace CorrectionFixture;

namespace {

// Every exception row, as CorrectionFixture::errorRows gives it.
QStringList errorRows()
{
    // The extra expression appends ":" plus Examid only for exams other than E1. That is why the
    // other-exam row in otherExamKeepsItsRow ends in ":E2".
    return CorrectionFixture::errorRows(QStringLiteral("||case when Examid <> 'E1' then ':'||Examid else '' end"));
}

const QString kOld = QStringLiteral("20260001");

// A student's page: State, errorCode, FirstCheck, isAbsent, upload path,
// answers, images.
QString pageOf(const QString &stusysid)
{
    // Fields are joined with ':' and pages with '/'. A number with no pages prints as "", which is
    // how the Case lists mark an absent student.
    return DataFixture::pageRows(stusysid,
                                 QStringLiteral("State||':'||errorCode||':'||FirstCheck||':'||isAbsent||':'||"
                                                "ifnull(UploadImagepath,'')||':'||ifnull(AnswerInfo,'')||':'||"
                                                "ifnull(Imagepath,'')"))
        .join(QLatin1Char('/'));
}

DataFixture::Page placeholder(const QString &stusysid)
{
    DataFixture::Page p = page(stusysid, 0, -1, -1);
    // Empty image paths make an untouched placeholder print exactly as kUnscanned.
    p.imagepath = QStringLiteral("");
    p.ocrImagepath = QStringLiteral("");
    return p;
}

DataFixture::Page scanned(const QString &stusysid, int state = 3, int errorCode = 0)
{
    // State 3 with error 0 by default, so a page already scanned and ready. "u0," and "mine" tell
    // its own data apart from an exception row's.
    DataFixture::Page p = page(stusysid, 0, state, errorCode);
    p.uploadImagepath = QStringLiteral("u0,");
    p.answerInfo = "mine";
    return p;
}

// An open row of the item's sheet: images e.png, answers "new".
DataFixture::ErrorRow sheetRow(const QString &guid, const QString &stusysid, int errorCode, int state = 1)
{
    // The "new" answers and the e.png image let the expected page strings show which values came
    // from this row.
    DataFixture::ErrorRow r = errorRow(stusysid, errorCode, state);
    r.guid = guid;
    r.answerInfo = "new";
    r.imagepath = QStringLiteral("e.png,");
    r.ocrImagepath = QStringLiteral("o.png,");
    return r;
}

// pageOf output in field order. kFilled is State 1, error 0, FirstCheck 1, not absent, no upload
// path, answers "new", image "e.png,".
const QString kFilled = QStringLiteral("1:0:1:0::new:e.png,");
const QString kUnscanned = QStringLiteral("-1:-1:-1:0:::");
const QString kScanned = QStringLiteral("3:0:1:0:u0,:mine:img0.png");
const QString kDuplicate = QStringLiteral("2:5:1:0:u0,:mine:img0.png");

// One correction scenario. A non-empty notice means a refusal that must leave the database as it
// was. `pages` lists the old number, the chosen student and the unread number, in that order.
struct Case
{
    const char *name;
    Mode mode;
    std::function<bool()> fill;
    QString itemGuid;
    QString chosen;
    QString typedNumber;
    QString notice;
    QStringList errors;
    // Pages of the old number, the chosen student and the unread number.
    QStringList pages;
};

QVector<Case> cases()
{
    // The chosen student is already scanned and has open rows of its own: j1 with error 10, k1
    // with error 6, and m1 with error 6 in state 2.
    const auto unreadToScanned = [] {
        return add(scanned(kChosen)) && add(sheetRow("g1", kUnread, 3)) && add(sheetRow("j1", kChosen, 10))
            && add(sheetRow("k1", kChosen, 6)) && add(sheetRow("m1", kChosen, 6, 2));
    };
    // Expected error rows follow the order CorrectionFixture::errorRows gives. The hand variant of
    // the unread-to-scanned case differs only in losing the j1 row with error 10.
    return {
        {"empty inputs", Mode::Normal, [] { return add(scanned(kOld, 2, 5)) && add(sheetRow("g1", kOld, 5)); }, "g1",
         "", "", QStringLiteral("请输入准考证号或姓名"), {"20260001:g1:5:1"}, {kDuplicate, "", ""}},
        {"a typed number without hit", Mode::Normal,
         [] { return add(scanned(kOld, 2, 5)) && add(sheetRow("g1", kOld, 5)); }, "g1", " ", "9999",
         QStringLiteral("无记录"), {"20260001:g1:5:1"}, {kDuplicate, "", ""}},
        {"C: unread to unscanned", Mode::Normal,
         [] { return add(placeholder(kChosen)) && add(sheetRow("g1", kUnread, 3)); }, "g1", kChosen, kChosen, "",
         {"20260002:g1:3:2", "20260002:new:9:1"}, {"", kFilled, ""}},
        {"hand C: unread to unscanned", Mode::Hand,
         [] { return add(placeholder(kChosen)) && add(sheetRow("g1", kUnread, 3)); }, "g1", kChosen, kChosen, "",
         {"20260002:g1:3:2", "20260002:new:9:1"}, {"", kFilled, ""}},
        {"B: unread to scanned", Mode::Normal, unreadToScanned, "g1", kChosen, kChosen, "",
         {"20260002:g1:3:2", "20260002:j1:10:1", "20260002:m1:6:2", "20260002:m1:5:1", "20260002:g1:5:1"},
         {"", kDuplicate, ""}},
        {"hand B: unread to scanned, open 10 gone", Mode::Hand, unreadToScanned, "g1", kChosen, kChosen, "",
         {"20260002:g1:3:2", "20260002:m1:6:2", "20260002:m1:5:1", "20260002:g1:5:1"}, {"", kDuplicate, ""}},
        {"B: duplicate moved, old number keeps a row", Mode::Normal,
         [] {
             // The old number has two duplicate rows, g1 and h1. Only g1 moves, so the old page
             // stays a duplicate.
             return add(scanned(kOld, 2, 5)) && add(sheetRow("g1", kOld, 5)) && add(sheetRow("h1", kOld, 5))
                 && add(scanned(kChosen));
         },
         "g1", kChosen, kChosen, "", {"20260002:g1:5:1", "20260001:h1:5:1", "20260002:new:5:1"},
         {kDuplicate, kDuplicate, ""}},
        {"B: last duplicate of a number moved away", Mode::Normal,
         [] { return add(scanned(kOld, 2, 5)) && add(sheetRow("g1", kOld, 5)) && add(scanned(kChosen)); }, "g1",
         kChosen, kChosen, "", {"20260002:g1:5:1", "20260002:new:5:1"}, {kUnscanned, kDuplicate, ""}},
        {"A: handled duplicate reopened", Mode::Normal,
         [] {
             // The item already belongs to the chosen student, who also has a handled duplicate
             // row h1 in state 2.
             return add(scanned(kChosen, 3, 5)) && add(sheetRow("g1", kChosen, 5)) && add(sheetRow("h1", kChosen, 5, 2));
         },
         "g1", kChosen, kChosen, "", {"20260002:g1:5:1", "20260002:h1:5:1"},
         {"", QStringLiteral("2:5:1:0:u0,:mine:img0.png"), ""}},
        {"A: confirmed", Mode::Normal, [] { return add(scanned(kChosen, 2, 5)) && add(sheetRow("g1", kChosen, 5)); },
         "g1", kChosen, kChosen, "", {"20260002:g1:5:2", "20260002:new:9:1"}, {"", QStringLiteral("3:0:1:0:u0,:new:e.png,"), ""}},
    };
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void corrections_data();
    void corrections();
    void categoryAfterTheCorrection_data();
    void categoryAfterTheCorrection();
    void freshUploadPathWins();
    void failingMoveChangesNothing();
    void otherSchoolIsRefused_data();
    void otherSchoolIsRefused();
    void otherExamKeepsItsRow();

private:
    // Shows the item in the mode's panel with `chosen` in the box and
    // submits it.
    static void submit(JVMainWindows &w, Mode mode, const QString &guid, const QString &chosen, const QString &typed);
};

void MainWindowTest::submit(JVMainWindows &w, Mode mode, const QString &guid, const QString &chosen,
                            const QString &typed)
{
    const bool hand = mode == Mode::Hand;
    // The item is set directly, as if it had been clicked in the mode's list.
    w.m_StuScanInfo = listedItem(mode, guid);
    QLineEdit *number = hand ? w.ui->editStuNo : w.ui->lineEdit_2;
    // Blocked so that typing the number starts no search that could overwrite the label set next.
    const QSignalBlocker blocker(number);
    number->setText(typed);
    (hand ? w.ui->label_stusysid_3 : w.ui->label_stusysid)->setText(chosen);
    if (hand)
        w.OnHandChageSysId();
    else
        w.OnChageSysId();
}

void MainWindowTest::corrections_data()
{
    addCaseRows(cases());
}

// One correction over the fixture rows: the notice or none, both tables
// afterwards, the button enabled again.
void MainWindowTest::corrections()
{
    QFETCH(int, index);
    const Case c = cases().at(index);
    DeskDb db;
    QVERIFY(installSubject(c.mode));
    QVERIFY(c.fill());
    const QStringList before = snapshot();

    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, c.mode, c.itemGuid, c.chosen, c.typedNumber);

    // A refusal emits exactly one notice with arguments 5 and the text, and writes nothing.
    if (!c.notice.isEmpty()) {
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first(), QVariantList({5, c.notice}));
        QCOMPARE(snapshot(), before);
        return;
    }
    QCOMPARE(notices.size(), 0);
    QCOMPARE(errorRows(), c.errors);
    QCOMPARE(QStringList({pageOf(kOld), pageOf(kChosen), pageOf(kUnread)}), c.pages);
    // Hand mode reopens a category afterwards, and only an item that takes
    // a correction enables the button again.
    const int category = w.m_iCurToolIndex;
    // Normal mode always expects the button enabled. Hand mode expects it only when the reopened
    // category is 0 or 1 and the current index lies inside that category's list.
    const bool correctable = c.mode != Mode::Hand
        || (category >= 0 && category <= 1 && w.m_iCurItemIndex >= 0
            && w.m_iCurItemIndex < w.m_HandErrorInfoList[std::size_t(category)].size());
    // WA_ForceDisabled reflects an explicit setEnabled(false) on the button itself, regardless of
    // its parents' state.
    QCOMPARE(!(c.mode == Mode::Hand ? w.ui->btn_ChageSysid_2 : w.ui->btn_ChageSysid)->testAttribute(Qt::WA_ForceDisabled),
             correctable);
}

void MainWindowTest::categoryAfterTheCorrection_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("category");
    QTest::newRow("normal: the open category stays") << int(Mode::Normal) << 0;
    QTest::newRow("hand: the first category with items") << int(Mode::Hand) << 1;
}

// Both sheets end as duplicates (category 1); the unread-number category 0
// is left empty.
void MainWindowTest::categoryAfterTheCorrection()
{
    QFETCH(int, mode);
    QFETCH(int, category);
    DeskDb db;
    QVERIFY(installSubject(Mode(mode)));
    QVERIFY(add(scanned(kChosen)) && add(sheetRow("g1", kUnread, 3)) && add(sheetRow("h1", kOld, 4)));
    JVMainWindows w;
    // Normal starts in category 0 and hand in category 2, so hand's expected 1 shows the window
    // moved to another category.
    w.m_iCurToolIndex = 0;
    w.m_iHandToolIndex = 2;
    submit(w, Mode(mode), QStringLiteral("g1"), kChosen, kChosen);
    QCOMPARE(Mode(mode) == Mode::Hand ? w.m_iHandToolIndex : w.m_iCurToolIndex, category);
}

// The server wrote the upload path after the list was loaded: the filled
// page takes it and is ready (State 3).
void MainWindowTest::freshUploadPathWins()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // The upload path exists only on the database row, and the listed item's copy is cleared
    // below. The filled page can therefore only get "u9," by reading the row again.
    DataFixture::ErrorRow row = sheetRow("g1", kUnread, 3);
    row.uploadImagepath = QStringLiteral("u9,");
    QVERIFY(add(placeholder(kChosen)) && add(row));
    JVMainWindows w;
    w.m_StuScanInfo = listedItem(Mode::Normal, QStringLiteral("g1"));
    w.m_StuScanInfo.m_uploadImagePath = QStringLiteral("");
    const QSignalBlocker blocker(w.ui->lineEdit_2);
    w.ui->lineEdit_2->setText(kChosen);
    w.ui->label_stusysid->setText(kChosen);
    w.OnChageSysId();
    // With the upload path present, the page ends in State 3 instead of kFilled's State 1.
    QCOMPARE(pageOf(kChosen), QStringLiteral("3:0:1:0:u9,:new:e.png,"));
}

// A refused move of the item's rows rolls back the duplicate filing and the
// handled mark before it.
void MainWindowTest::failingMoveChangesNothing()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(add(scanned(kChosen)) && add(sheetRow("g1", kUnread, 3)));
    const QStringList before = snapshot();
    // Makes the move of the item's rows to another number fail, after the earlier writes of the
    // correction have run.
    QVERIFY(db.failOn(QStringLiteral("update of Stusysid on ScanInfoError")));

    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, Mode::Normal, QStringLiteral("g1"), kChosen, kChosen);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("数据库出错，请重试")}));
    QCOMPARE(snapshot(), before);
    // After a failure the button is enabled again, so the operator can retry.
    QVERIFY(!w.ui->btn_ChageSysid->testAttribute(Qt::WA_ForceDisabled));
}

void MainWindowTest::otherSchoolIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(Mode::Normal);
    QTest::newRow("hand") << int(Mode::Hand);
}

// The chosen student's rows belong to another school, which the page write
// cannot reach: the sheet stays with its exception, the operator is told.
void MainWindowTest::otherSchoolIsRefused()
{
    QFETCH(int, mode);
    DeskDb db;
    QVERIFY(installSubject(Mode(mode)));
    QVERIFY(add(placeholder(kChosen)) && add(sheetRow("g1", kUnread, 3)));
    // The chosen student's page moves to school SC2 while the item stays where it was.
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set Schoolid = 'SC2' where Stusysid = ?"), {kChosen}));
    const QStringList before = snapshot();

    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, Mode(mode), QStringLiteral("g1"), kChosen, kChosen);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("数据库出错，请重试")}));
    QCOMPARE(snapshot(), before);
}

void MainWindowTest::otherExamKeepsItsRow()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    // Two rows share guid g1, and the error-6 one is then moved to exam E2.
    QVERIFY(add(placeholder(kChosen)) && add(sheetRow("g1", kUnread, 3)) && add(sheetRow("g1", kUnread, 6)));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set Examid = 'E2' where errorCode = 6")));

    JVMainWindows w;
    submit(w, Mode::Normal, QStringLiteral("g1"), kChosen, kChosen);
    // The E2 row keeps its number and state, so only the item's own exam is corrected.
    QCOMPARE(errorRows(), QStringList({"20260002:g1:3:2", "XXXXXXXX:g1:6:1:E2", "20260002:new:9:1"}));
    QCOMPARE(pageOf(kChosen), kFilled);
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_sysidcorrection.moc"
