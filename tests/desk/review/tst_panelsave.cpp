/*
 * Drives the main window's three exception-save slots against a test database and checks what
 * reaches the ScanInfo pages and the ScanInfoError rows. Each test calls setMode before building
 * the window. It then calls fill to seed the student's pages, the three open exception rows and
 * the template student, and calls run to fire one update slot. Results are read back as page
 * answer texts, errorCode:State strings and whole-table snapshots, and the captured pop-ups show
 * what the operator was told. cleanup puts the globals back to one sheet of type 1 and clears the
 * modal handler.
 */
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "PageFixture.h"
#include "RWExceptionPanel.h"
#include "ReviewFixture.h"
#include "ScoreRangeCheck.h"
#include "ui_MainWindows.h"

using namespace ReviewFixture;

namespace {

const QString kStudent = QStringLiteral("20260001");

// The save slot each row exercises; stored as int in test data. The expected rows in
// emptyResultsStillSave_data tie Choose to the row with code 9, Object to code 6 and Subject to
// code 10.
enum Slot { Choose, Object, Subject };

// The AnswerInfo texts of the student's pages in page order.
QStringList pageAnswers()
{
    // ifnull turns a null AnswerInfo into an empty text, so an emptied second page compares equal
    // to QString().
    return DataFixture::pageRows(kStudent, QStringLiteral("ifnull(cast(AnswerInfo as text),'')"));
}

// errorCode:State of the student's exception rows.
QStringList rowStates()
{
    // Reads every ScanInfoError row, not only kStudent's, in rowid order. That is the order fill
    // adds them: 9, 6, 10.
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select errorCode||':'||State from ScanInfoError order by rowid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

QStringList tables()
{
    // Both tables are joined so that a before/after comparison catches a write to either one.
    return DataFixture::tableRows(QStringLiteral("ScanInfo")) + DataFixture::tableRows(QStringLiteral("ScanInfoError"));
}

bool setMode(Mode mode)
{
    // Normal gives one sheet of type 1, Sheet gives two sheets of type 1, and Hand gives one sheet
    // of type 4.
    GlobalData::g_iSheetCount = mode == Mode::Sheet ? 2 : 1;
    GlobalData::g_iAnswerSheetType = mode == Mode::Hand ? 4 : 1;
    return DataFixture::installCard();
}

// The template student refilled from saved answers (reset() fills the
// template only).
RWStudentInfo *reread(const QString &answers)
{
    // The record returned is the one currentStudentInfo gives, so a later reread or fill
    // overwrites what an earlier call returned.
    RWStudentInfo *record = currentStudentInfo();
    record->reset();
    record->fromJson(answers.toUtf8());
    return record;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyResultsStillSave_data();
    void emptyResultsStillSave();
    void handledRowKeepsTheGroupsAnomalousBefore_data();
    void handledRowKeepsTheGroupsAnomalousBefore();
    void correctionsAreApplied_data();
    void correctionsAreApplied();
    void scoreRange_data();
    void scoreRange();
    void scoreOutOfRangeWritesNothing_data();
    void scoreOutOfRangeWritesNothing();
    void failingSecondStatementLeavesTheFirstUnwritten_data();
    void failingSecondStatementLeavesTheFirstUnwritten();
    void failedHandSaveStillUpdatesTheView();

private:
    static bool fill(JVMainWindows &w, const QByteArray &answers);
    static RWExceptionPanel *panelOf(JVMainWindows &w, Mode mode);
    static void run(JVMainWindows &w, Slot slot);

    PageFixture::PopUps m_popUps;
};

// The student's pages and open rows 9, 6 and 10, and the item on display
// with the template student as the item display leaves it.
bool MainWindowTest::fill(JVMainWindows &w, const QByteArray &answers)
{
    // In sheet mode the first page is added with 1 and a second with 2; otherwise there is one
    // page with 0.
    const bool sheets = GlobalData::g_iSheetCount > 1;
    DataFixture::Page first = page(kStudent, sheets ? 1 : 0, 2);
    // The texts "old" and "second" are there to be replaced: a save must put the record's JSON on
    // the first page and, in sheet mode, empty the second.
    first.answerInfo = "old";
    bool ok = DataFixture::addPage(first);
    if (sheets) {
        DataFixture::Page second = page(kStudent, 2, 2);
        second.answerInfo = "second";
        ok = ok && DataFixture::addPage(second);
    }
    // Rows 9, 6 and 10 all start with State 1, which emptyResultsStillSave expects for the rows
    // that a slot leaves alone.
    ok = ok && DataFixture::addErrorRow(errorRow(kStudent, 9)) && DataFixture::addErrorRow(errorRow(kStudent, 6))
        && DataFixture::addErrorRow(errorRow(kStudent, 10));

    // The window's current item and the template record carry the same id and answers, so the save
    // writes this student.
    w.m_StuScanInfo.m_sysid = kStudent;
    w.m_StuScanInfo.m_answerInfo = QString::fromUtf8(answers);
    RWStudentInfo *record = currentStudentInfo();
    record->reset();
    record->fromJson(answers);
    record->stuSysId = kStudent;
    // Only the database inserts can fail here; the record setup has no result to check.
    return ok;
}

// The panel the item display fills in this mode.
RWExceptionPanel *MainWindowTest::panelOf(JVMainWindows &w, Mode mode)
{
    if (mode == Mode::Sheet)
        return w.ui->exceptionPanelMulti;
    return mode == Mode::Hand ? w.ui->exceptionHandPanel : w.ui->exceptionPanel;
}

void MainWindowTest::run(JVMainWindows &w, Slot slot)
{
    switch (slot) {
    case Choose: w.onUpdateChooseException(); break;
    case Object: w.onUpdateObjectExceptions(); break;
    case Subject: w.onUpdateSubjectException(); break;
    }
}


void MainWindowTest::init()
{
    // A fresh PopUps per test keeps texts from earlier rows out of the counts.
    m_popUps = PageFixture::PopUps();
    m_popUps.install();
}

void MainWindowTest::cleanup()
{
    DeskModal::setHandler({});
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
}

void MainWindowTest::emptyResultsStillSave_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("rows");
    // The rows text lists errorCode:State in rowid order. Only the slot's own row moves to State
    // 2.
    QTest::newRow("normal optional") << int(Mode::Normal) << int(Choose) << QStringLiteral("9:2 6:1 10:1");
    QTest::newRow("normal objective") << int(Mode::Normal) << int(Object) << QStringLiteral("9:1 6:2 10:1");
    QTest::newRow("hand optional with scores") << int(Mode::Hand) << int(Choose) << QStringLiteral("9:2 6:1 10:1");
    QTest::newRow("hand objective") << int(Mode::Hand) << int(Object) << QStringLiteral("9:1 6:2 10:1");
    QTest::newRow("hand subjective") << int(Mode::Hand) << int(Subject) << QStringLiteral("9:1 6:1 10:2");
    QTest::newRow("sheet optional") << int(Mode::Sheet) << int(Choose) << QStringLiteral("9:2 6:1 10:1");
    QTest::newRow("sheet objective") << int(Mode::Sheet) << int(Object) << QStringLiteral("9:1 6:2 10:1");
    QTest::newRow("sheet subjective") << int(Mode::Sheet) << int(Subject) << QStringLiteral("9:1 6:1 10:2");
}

// Nothing corrected: the record is written as it stands (sheet mode: the
// merged answers on page 1, page 2 emptied) and the slot's row is handled.
void MainWindowTest::emptyResultsStillSave()
{
    QFETCH(int, mode);
    QFETCH(int, slot);
    QFETCH(QString, rows);
    DeskDb db;
    QVERIFY(setMode(Mode(mode)));
    JVMainWindows w;
    QVERIFY(fill(w, DataFixture::answerInfo(1, {{13, 3}})));
    // The JSON is taken before the save: with nothing corrected, the saved text must equal the
    // record's own serialisation.
    const QString json = QString::fromUtf8(currentStudentInfo()->toJson());

    run(w, Slot(slot));

    // Sheet mode expects two pages, the first holding the merged answers and the second empty;
    // other modes expect one page.
    QCOMPARE(pageAnswers(), Mode(mode) == Mode::Sheet ? QStringList({json, QString()}) : QStringList({json}));
    QCOMPARE(rowStates(), rows.split(QLatin1Char(' ')));
    // A successful save shows no pop-up.
    QCOMPARE(m_popUps.texts, QStringList());
}

void MainWindowTest::handledRowKeepsTheGroupsAnomalousBefore_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(Mode::Normal);
    QTest::newRow("sheet") << int(Mode::Sheet);
}

// Both questions of the one-of-two group answered, corrected to the first:
// the handled row still lists the group, the pages hold the correction.
void MainWindowTest::handledRowKeepsTheGroupsAnomalousBefore()
{
    QFETCH(int, mode);
    DeskDb db;
    QVERIFY(setMode(Mode(mode)));
    JVMainWindows w;
    QVERIFY(fill(w, DataFixture::answerInfo(3)));
    // The fixture answers give exactly one anomalous group; setting val to 1 picks its first
    // question.
    QVector<RWChooseTopicRet> groups = currentStudentInfo()->getChooseTopicExcepts();
    QCOMPARE(groups.size(), 1);
    groups[0].val = 1;
    panelOf(w, Mode(mode))->setOptionalExceptions(groups);

    w.onUpdateChooseException();

    // The handled row (code 9, State 2) still names group 1, even though the saved page no longer
    // has it anomalous.
    const QString except = DataFixture::scalar(QStringLiteral("select ChooseTopicExcept from ScanInfoError where "
                                                              "errorCode = 9 and State = 2"))
                               .toString();
    QVERIFY(except.contains(QStringLiteral("\"chooseTopicGroup\":1")));
    const RWStudentInfo *saved = reread(pageAnswers().first());
    QCOMPARE(saved->chooseTopicRets.first().val, 1);
    QVERIFY(saved->getChooseTopicExcepts().isEmpty());
}

void MainWindowTest::correctionsAreApplied_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("hand") << int(Mode::Hand);
    QTest::newRow("sheet") << int(Mode::Sheet);
}

// An entered written-answer score reaches the saved answers.
void MainWindowTest::correctionsAreApplied()
{
    QFETCH(int, mode);
    DeskDb db;
    QVERIFY(setMode(Mode(mode)));
    JVMainWindows w;
    QVERIFY(fill(w, DataFixture::answerInfo(1, {{13, 3}, {14, 4}})));
    // Question 13 is given 9.5 out of 10; question 14 is not in the panel.
    AnswerQuestionInfo entry;
    entry.ix = 13;
    entry.num = 13;
    entry.score = 9.5f;
    entry.fullScore = 10;
    panelOf(w, Mode(mode))->setSubjectExceptions({entry});

    w.onUpdateSubjectException();

    const RWStudentInfo *saved = reread(pageAnswers().first());
    QCOMPARE(saved->answerQuestions.value(QStringLiteral("13")).score, 9.5f);
    // Question 14 keeps the 4 it had in the fixture answers, so only the entered score changed.
    QCOMPARE(saved->answerQuestions.value(QStringLiteral("14")).score, 4.0f);
}

void MainWindowTest::scoreRange_data()
{
    QTest::addColumn<double>("full");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("refusal");
    // A refusal names the question and the range [0, full]. For example, full 7.5 with score 8
    // gives a text ending in [0，7.5].
    const QString range = QStringLiteral("请确保第12题的分数分值区间为[0，10]");
    // Both ends of the range are accepted. 10.5 and -0.5 with full 10 are refused, and full -1
    // gets the no-full-score text whatever the score.
    QTest::newRow("0") << 10.0 << 0.0 << QString();
    QTest::newRow("full") << 10.0 << 10.0 << QString();
    QTest::newRow("full - 1") << 10.0 << 9.0 << QString();
    QTest::newRow("full + 0.5") << 10.0 << 10.5 << range;
    QTest::newRow("-0.5") << 10.0 << -0.5 << range;
    QTest::newRow("fraction full") << 7.5 << 8.0 << QStringLiteral("请确保第12题的分数分值区间为[0，7.5]");
    QTest::newRow("no standard score") << -1.0 << 0.0 << QStringLiteral("第12题：未获取到该题满分，无法给分");
}

void MainWindowTest::scoreRange()
{
    QFETCH(double, full);
    QFETCH(double, score);
    QFETCH(QString, refusal);
    // An empty text means the score is accepted.
    QCOMPARE(ScoreRangeCheck::refusal(QStringLiteral("12"), full, score), refusal);
}

void MainWindowTest::scoreOutOfRangeWritesNothing_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("ix");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("message");
    // The entries set no fullScore here; the expected texts give question 13 a full of 10,
    // question 15 a full of 8, and question 12 none.
    QTest::newRow("subjective above full") << int(Subject) << 13 << 10.5
                                           << QStringLiteral("请确保第13题的分数分值区间为[0，10]");
    QTest::newRow("subjective without standard score") << int(Subject) << 12 << 0.0
                                                       << QStringLiteral("第12题：未获取到该题满分，无法给分");
    QTest::newRow("optional with scores above full") << int(Choose) << 15 << 8.5
                                                     << QStringLiteral("请确保第15题的分数分值区间为[0，8]");
}

// Hand marking: a refused score stops the save before anything is written.
void MainWindowTest::scoreOutOfRangeWritesNothing()
{
    QFETCH(int, slot);
    QFETCH(int, ix);
    QFETCH(double, score);
    QFETCH(QString, message);
    DeskDb db;
    QVERIFY(setMode(Mode::Hand));
    JVMainWindows w;
    QVERIFY(fill(w, DataFixture::answerInfo(1, {{13, 3}})));
    // A subjective refusal uses one panel entry. An optional one chooses ix in the single group
    // and gives it the score.
    if (slot == Subject) {
        AnswerQuestionInfo entry;
        entry.ix = ix;
        entry.num = ix;
        entry.score = float(score);
        w.ui->exceptionHandPanel->setSubjectExceptions({entry});
    } else {
        QVector<RWChooseTopicRet> groups = currentStudentInfo()->chooseTopicRets;
        QCOMPARE(groups.size(), 1);
        groups[0].chosenList = {ix};
        groups[0].scores.insert(QString::number(ix), score);
        w.ui->exceptionHandPanel->setHandChooseExceptions(groups);
        // Confirms the panel keeps the score, so the refusal comes from the save rather than from
        // a dropped value.
        QCOMPARE(w.ui->exceptionHandPanel->getHandChooseExceptions().first().scores.value(QString::number(ix)), score);
    }
    const QStringList before = tables();

    run(w, Slot(slot));

    // Equal snapshots show the refused save wrote nothing to either table.
    QCOMPARE(tables(), before);
    // Exactly one pop-up appears, and it is the refusal.
    QCOMPARE(m_popUps.texts.size(), 1);
    QVERIFY2(m_popUps.saw(message), qPrintable(m_popUps.texts.join(QLatin1Char(';'))));
}

void MainWindowTest::failingSecondStatementLeavesTheFirstUnwritten_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("message");
    // The normal objective save reports a different text from the optional and subjective saves.
    const QString later = QStringLiteral("处理时遇到异常，请稍后重试！");
    QTest::newRow("normal optional") << int(Mode::Normal) << int(Choose) << later;
    QTest::newRow("normal objective") << int(Mode::Normal) << int(Object) << QStringLiteral("处理时遇到异常，请重试！");
    QTest::newRow("sheet subjective") << int(Mode::Sheet) << int(Subject) << later;
}

// The page is written first, the exception row second: a refused row
// takes the page write back.
void MainWindowTest::failingSecondStatementLeavesTheFirstUnwritten()
{
    QFETCH(int, mode);
    QFETCH(int, slot);
    QFETCH(QString, message);
    DeskDb db;
    QVERIFY(setMode(Mode(mode)));
    JVMainWindows w;
    QVERIFY(fill(w, DataFixture::answerInfo(1, {{13, 3}})));
    const QStringList before = tables();
    // Makes the ScanInfoError update fail. Because the page update runs first, unchanged tables
    // show that the page write was undone.
    QVERIFY(db.failOn(QStringLiteral("update on ScanInfoError")));

    run(w, Slot(slot));

    QCOMPARE(tables(), before);
    QCOMPARE(m_popUps.texts.size(), 1);
    QVERIFY2(m_popUps.saw(message), qPrintable(m_popUps.texts.first()));
}

// Hand marking: the view is set up again after a failed save of the
// optional choice with scores (it moves off the empty category chosen).
void MainWindowTest::failedHandSaveStillUpdatesTheView()
{
    DeskDb db;
    QVERIFY(setMode(Mode::Hand));
    JVMainWindows w;
    QVERIFY(fill(w, DataFixture::answerInfo(1, {{13, 3}})));
    // Builds the hand error list and its display before selecting category 3, so there is a view
    // for the failed save to move.
    w.GetHandErrorInfo();
    w.ShowErrorList();
    w.m_iHandToolIndex = 3;
    const QStringList before = tables();
    QVERIFY(db.failOn(QStringLiteral("update on ScanInfoError")));

    w.onUpdateChooseException();

    QCOMPARE(tables(), before);
    QVERIFY(m_popUps.saw(QStringLiteral("处理时遇到异常，请重试！")));
    // After the failure both the hand index and the current index have moved from 3 to 4.
    QCOMPARE(w.m_iHandToolIndex, 4);
    QCOMPARE(w.m_iCurToolIndex, 4);
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_panelsave.moc"
