/*
 * Tests score editing in the main review window. Each test installs a subject into a fresh test
 * database, builds a JVMainWindows and resets its correction view. It places a student made by
 * student() in m_CurNormalStu, then drives onPageItemScoreChanged, onHandNormalStuClicked,
 * onSaveScore or onCorrectionTabChanged. It checks the running total, the unsaved-score record,
 * the save button, the pop-ups caught by m_popUps and the AnswerInfo stored in ScanInfo. init
 * installs a new pop-up catcher before every test; cleanup clears the modal handler and puts both
 * global sheet settings back to 1, so saveOutcomes' changes do not reach later tests.
 */
#include "DeskModal.h"
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "PageFixture.h"
#include "RWPageItem.h"
#include "RWRectItem.h"
#include "RWSpinBoxItem.h"
#include "RWStudentList.h"
#include "RWSubjectInfo.h"
#include "ReviewFixture.h"
#include "SheetImages.h"
#include "ui_MainWindows.h"

#include <QLabel>

using namespace ReviewFixture;

namespace {

// The sample score table gives question 5 its 2 points whatever the answer.
const double kQuestion5 = 2;
// The tests compare the label's whole text against this markup filled with the formatted total, so
// the style string must match what the window writes.
const QString kTotalFormat = QStringLiteral("<font style='font-size:24px;font:bold;'>%1</font>");

// Counts how often a widget is shown.
class ShowCounter : public QObject
{
public:
    // Counts every Show event, including those of a widget that is hidden again before the test
    // looks, which isVisible() alone could not reveal.
    int shown = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        // Returning false lets the Show event still reach the widget, so counting does not change
        // its behaviour.
        return false;
    }
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void totalLabel_data();
    void totalLabel();
    void loadingWaitFormFromAThousandAndOne_data();
    void loadingWaitFormFromAThousandAndOne();
    void objectiveChangeMovesBoxAndTotal();
    void scoreChangedBackLeavesNothingUnsaved();
    void clickingAnotherStudentAsksFirst_data();
    void clickingAnotherStudentAsksFirst();
    void saveOutcomes_data();
    void saveOutcomes();
    void failedSaveKeepsEverything_data();
    void failedSaveKeepsEverything();

private:
    StudentItemInfo student(const QString &sysId, const QByteArray &answerInfo, const QString &images = QString());
    RWSpinBoxItem *sectionBoxOf(JVMainWindows &w, int ix);
    PageFixture::PopUps m_popUps;
};

void MainWindowTest::init()
{
    m_popUps = PageFixture::PopUps();
    m_popUps.install();
}

void MainWindowTest::cleanup()
{
    DeskModal::setHandler({});
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
}

// Builds a list entry for sysId: the name is the fixed prefix plus the last two digits of the id
// (20260001 gives a suffix of 01), and the answers are parsed through the subject's shared
// current-student record.
StudentItemInfo MainWindowTest::student(const QString &sysId, const QByteArray &answerInfo, const QString &images)
{
    StudentItemInfo s;
    s.stuSysId = sysId;
    s.stuName = QStringLiteral("学生") + sysId.right(2);
    s.ocrImagePath = images;
    RWStudentInfo *record = subjectInfo().currentStudentInfo();
    // The record is shared by every call, so it is reset first; otherwise answers of the
    // previously built student would survive into this one.
    record->reset();
    record->fromJson(answerInfo);
    record->stuSysId = sysId;
    // The entry keeps its own copy of the record, so the next call's reset does not change an
    // entry already built.
    s.stuInfo = *record;
    // The total comes from the subject's score table; e.g. answers({}, {{13, 2}}) gives 2 for
    // question 13 plus kQuestion5, which totalLabel checks as 4.
    s.score = subjectInfo().scoreUtil.getTotalScore(s.stuInfo);
    return s;
}

// Returns the score box of the section whose object block lists question ix, searching every hand
// page in order and stopping at the first match; nullptr when no block lists it.
RWSpinBoxItem *MainWindowTest::sectionBoxOf(JVMainWindows &w, int ix)
{
    for (RWPageItem *item : qAsConst(w.m_HandPageItems)) {
        for (RWRectItem *block : qAsConst(item->objectItems)) {
            if (block->ixList.contains(ix))
                return item->scoreBoxes.value(block->sectionIndex);
        }
    }
    return nullptr;
}

void MainWindowTest::totalLabel_data()
{
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("text");
    QTest::newRow("7.5") << 7.5 << QStringLiteral("7.5");
    // 8.0 must show as 8 without a trailing fraction, while 7.5 keeps its decimal.
    QTest::newRow("8.0") << 8.0 << QStringLiteral("8");
}

// The running total after a written-answer score is changed.
void MainWindowTest::totalLabel()
{
    QFETCH(double, score);
    QFETCH(QString, text);
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    w.resetCorrectionView();
    w.m_CurNormalStu = student(QStringLiteral("20260001"), PageFixture::answers({}, {{13, 2}}));
    QCOMPARE(w.m_CurNormalStu.score, kQuestion5 + 2);
    w.m_bShowNormalStu = true;
    // Question 13 gets score minus question 5's fixed 2 points, so the total lands exactly on
    // score; e.g. row 7.5 sets 5.5, and 5.5 + 2 = 7.5.
    w.onPageItemScoreChanged(13, QStringLiteral("0"), score - kQuestion5, QStringLiteral("AnswerQuestion"), 0);
    QCOMPARE(w.m_CurNormalStu.score, score);
    QCOMPARE(w.m_labelTotalScore->text(), kTotalFormat.arg(text));
    QCOMPARE(w.m_labelScoreTips->text(),
             QStringLiteral("tips: 如需修改分数，客观题请修改答案，填空题请修改对错，主观题请直接修改分数"));
}

void MainWindowTest::loadingWaitFormFromAThousandAndOne_data()
{
    QTest::addColumn<int>("students");
    QTest::addColumn<bool>("waitForm");
    // The boundary of the wait form: 1000 students reload without it, 1001 show it.
    QTest::newRow("1000") << 1000 << false;
    QTest::newRow("1001") << 1001 << true;
}

// The wait form covers the reload of a large map; the reload here finds no
// correctly recognised student, so the view is empty.
void MainWindowTest::loadingWaitFormFromAThousandAndOne()
{
    QFETCH(int, students);
    QFETCH(bool, waitForm);
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    w.resetCorrectionView();
    for (int i = 0; i < students; ++i)
        w.m_NormalStuMap.insert(QString::number(20270000 + i), StudentItemInfo());
    // A non-empty label and one page image let the test see that the reload clears them.
    w.m_labelTotalScore->setText(QStringLiteral("9"));
    w.m_HandPageImages.append(QImage(10, 10, QImage::Format_RGB32));
    ShowCounter shows;
    w.m_pWaitForm->installEventFilter(&shows);

    // Switching to tab 1 triggers the reload of the student map.
    w.onCorrectionTabChanged(1);
    // The counter, not visibility, proves the form appeared, since it must already be hidden
    // again.
    QCOMPARE(shows.shown > 0, waitForm);
    QVERIFY(!w.m_pWaitForm->isVisible());
    QVERIFY(w.m_NormalStuMap.isEmpty());
    QVERIFY(w.m_labelTotalScore->text().isEmpty());
    QVERIFY(w.m_labelScoreTips->text().isEmpty());
    QVERIFY(w.m_HandPageImages.isEmpty());
    QVERIFY(w.ui->exceptionHandPanel->isHidden());
}

// The section's score box and the total move by the difference between the
// scores of the two masks.
void MainWindowTest::objectiveChangeMovesBoxAndTotal()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    w.resetCorrectionView();
    // Objective question 6 starts with answer mask 1.
    StudentItemInfo s = student(QStringLiteral("20260001"), PageFixture::answers({{6, 1}, {1, 1}}, {}));
    w.m_CurNormalStu = s;
    w.m_bShowNormalStu = true;
    w.setHandStudentScore(w.m_CurNormalStu);
    RWSpinBoxItem *box = sectionBoxOf(w, 6);
    QVERIFY(box);
    const double boxBefore = box->score;
    const double totalBefore = w.m_CurNormalStu.score;
    RWScoreUtil &scores = subjectInfo().scoreUtil;
    // The expected change is worked out from the score table for masks 3 and 1; it must be
    // positive, or the box and total checks could not tell a change from none.
    const double difference = scores.getObjectScore(6, QString(), 3) - scores.getObjectScore(6, QString(), 1);
    QVERIFY(difference > 0);

    // The value 3 is the new answer mask, with the box's own section so the right box is updated.
    w.onPageItemScoreChanged(6, QStringLiteral("0"), 3, QStringLiteral("Object"), box->sectionIdx);
    QCOMPARE(box->score, boxBefore + difference);
    QCOMPARE(w.m_CurNormalStu.score, totalBefore + difference);
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 1);
    QVERIFY(!w.ui->btnSaveScore->isHidden());
}

void MainWindowTest::scoreChangedBackLeavesNothingUnsaved()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    w.resetCorrectionView();
    w.m_CurNormalStu = student(QStringLiteral("20260001"), PageFixture::answers({}, {{13, 2}}));
    w.m_bShowNormalStu = true;
    const double total = w.m_CurNormalStu.score;
    // Moving question 13 from 2 to 6 creates an unsaved record and shows the save button.
    w.onPageItemScoreChanged(13, QStringLiteral("0"), 6, QStringLiteral("AnswerQuestion"), 0);
    QVERIFY(!w.ui->btnSaveScore->isHidden());
    w.onPageItemScoreChanged(13, QStringLiteral("0"), 9, QStringLiteral("AnswerQuestion"), 0);
    // A second change replaces the first rather than adding to it: the total is up by 9 - 2 = 7.
    QCOMPARE(w.m_CurNormalStu.score, total + 7);
    // Going back to the stored 2 drops the unsaved record, hides the button and restores the
    // total.
    w.onPageItemScoreChanged(13, QStringLiteral("0"), 2, QStringLiteral("AnswerQuestion"), 0);
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 0);
    QVERIFY(w.ui->btnSaveScore->isHidden());
    QCOMPARE(w.m_CurNormalStu.score, total);
}

void MainWindowTest::clickingAnotherStudentAsksFirst_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saved");
    QTest::newRow("保存") << QStringLiteral("Btn_OK") << true;
    QTest::newRow("close") << QStringLiteral("Btn_Close") << false;
}

// The student on display again: nothing. Another one with unsaved scores:
// the question first, then the save or the edits dropped.
void MainWindowTest::clickingAnotherStudentAsksFirst()
{
    QFETCH(QString, button);
    QFETCH(bool, saved);
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    const QByteArray stored = PageFixture::answers({}, {{13, 2}});
    // The student's page is in the database with state 3 and question 13 at 2, which the discard
    // case must find unchanged.
    DataFixture::Page row = page(QStringLiteral("20260001"), 0, 3);
    row.answerInfo = stored;
    QVERIFY(DataFixture::addPage(row));
    const QString image = PageFixture::savedImage(QStringLiteral("page.png"), 620, 877);

    JVMainWindows w;
    w.resetCorrectionView();
    // The image list ends with a comma; one saved image yields one page image.
    StudentItemInfo first = student(QStringLiteral("20260001"), stored, image + QLatin1Char(','));
    w.onHandNormalStuClicked(first);
    QCOMPARE(w.m_CurNormalStu.stuSysId, first.stuSysId);
    QCOMPARE(w.m_HandPageImages.size(), 1);
    w.onPageItemScoreChanged(13, QStringLiteral("0"), 8, QStringLiteral("AnswerQuestion"), 0);
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 1);

    // Clicking the student already shown neither asks nor drops the pending edit.
    w.onHandNormalStuClicked(first);
    QVERIFY(m_popUps.texts.isEmpty());
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 1);

    // The pop-up catcher answers the save question with this button.
    m_popUps.press = button;
    StudentItemInfo second = student(QStringLiteral("20260002"), PageFixture::answers({}, {}), image + QLatin1Char(','));
    w.onHandNormalStuClicked(second);
    QVERIFY(m_popUps.saw(QStringLiteral("是否保存修改的%1的分数?").arg(first.stuName)));
    QCOMPARE(w.m_CurNormalStu.stuSysId, second.stuSysId);
    // Either answer clears the unsaved record and the second student is shown.
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 0);
    const QByteArray now = DataFixture::scalar(QStringLiteral("select AnswerInfo from ScanInfo where Stusysid = ?"),
                                               {first.stuSysId})
                               .toByteArray();
    RWStudentInfo read;
    read.fromJson(now);
    // The saved row holds the edited 8; the closed prompt leaves the stored 2.
    QCOMPARE(read.answerQuestions.value(QStringLiteral("13")).score, saved ? 8.0f : 2.0f);
}

void MainWindowTest::saveOutcomes_data()
{
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("stateAfter");
    // State 5 gets a different notice asking for a new upload, and every row's state goes back to
    // 3.
    QTest::newRow("recognised") << 1 << 3 << QStringLiteral("保存成功!") << 3;
    QTest::newRow("uploaded") << 1 << 5 << QStringLiteral("保存成功, 请重新上传该学生的信息!") << 3;
    // In sheet mode both page rows of the student must take the new answers.
    QTest::newRow("sheet mode, every page") << 2 << 3 << QStringLiteral("保存成功!") << 3;
}

void MainWindowTest::saveOutcomes()
{
    QFETCH(int, sheetCount);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(int, stateAfter);
    DeskDb db;
    QVERIFY(installSubject(sheetCount > 1 ? Mode::Sheet : Mode::Hand));
    // cleanup resets this global to 1 after the test.
    GlobalData::g_iAnswerSheetType = 4;
    const QString sysId = QStringLiteral("20260001");
    const QByteArray stored = PageFixture::answers({}, {{13, 2}});
    for (int p = 0; p < (sheetCount > 1 ? 2 : 1); ++p) {
        DataFixture::Page row = page(sysId, p, state);
        row.answerInfo = stored;
        QVERIFY(DataFixture::addPage(row));
    }
    JVMainWindows w;
    w.resetCorrectionView();
    w.m_CurNormalStu = student(sysId, stored);
    // The map entry lets the test check that the list score follows the saved total.
    w.m_NormalStuMap.insert(sysId, w.m_CurNormalStu);
    // With the scan item's id set, its m_answerInfo is rewritten by the save.
    w.m_StuScanInfo.m_sysid = sysId;
    w.m_bShowNormalStu = true;
    w.onPageItemScoreChanged(13, QStringLiteral("0"), 9, QStringLiteral("AnswerQuestion"), 0);
    w.onSaveScore();

    // On failure the message lists every pop-up text seen, joined with '/'.
    QVERIFY2(m_popUps.saw(message), qPrintable(m_popUps.texts.join(QLatin1Char('/'))));
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 0);
    QVERIFY(w.ui->btnSaveScore->isHidden());
    QCOMPARE(w.m_NormalStuMap.value(sysId).score, w.m_CurNormalStu.score);
    RWStudentInfo shown;
    QVERIFY(shown.fromJson(w.m_StuScanInfo.m_answerInfo.toUtf8()));
    QCOMPARE(shown.answerQuestions.value(QStringLiteral("13")).score, 9.0f);
    // Each row comes back as State:AnswerInfo, split at the first colon below.
    const QStringList rows = DataFixture::pageRows(sysId, QStringLiteral("State || ':' || AnswerInfo"));
    QCOMPARE(rows.size(), sheetCount > 1 ? 2 : 1);
    for (const QString &r : rows) {
        QVERIFY2(r.startsWith(QString::number(stateAfter) + QLatin1Char(':')), qPrintable(r));
        RWStudentInfo read;
        QVERIFY(read.fromJson(r.section(QLatin1Char(':'), 1).toUtf8()));
        QCOMPARE(read.answerQuestions.value(QStringLiteral("13")).score, 9.0f);
    }
}

void MainWindowTest::failedSaveKeepsEverything_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("write refused") << false;
    // The sheet was discarded after the list was read: no row takes the save.
    QTest::newRow("page reset to not scanned") << true;
}

// A save that wrote nothing: the failure notice, the unsaved records kept,
// the student and the review lists with the answers they had.
void MainWindowTest::failedSaveKeepsEverything()
{
    QFETCH(bool, reset);
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    const QString sysId = QStringLiteral("20260001");
    const QByteArray stored = PageFixture::answers({}, {{13, 2}});
    DataFixture::Page row = page(sysId, 0, reset ? -1 : 3);
    row.answerInfo = stored;
    QVERIFY(DataFixture::addPage(row));
    if (!reset)
        QVERIFY(db.failOn(QStringLiteral("update on ScanInfo")));

    JVMainWindows w;
    w.resetCorrectionView();
    StuScanInfo item;
    item.m_sysid = sysId;
    item.m_answerInfo = QString::fromUtf8(stored);
    // An item in review list 6 with the stored answers, to show the failed save leaves list
    // entries alone.
    w.m_HandErrorInfoList[6].append(item);
    w.m_StuScanInfo = item;
    w.m_CurNormalStu = student(sysId, stored);
    w.m_bShowNormalStu = true;
    const double total = w.m_CurNormalStu.score;
    w.onPageItemScoreChanged(13, QStringLiteral("0"), 9, QStringLiteral("AnswerQuestion"), 0);
    w.onSaveScore();

    QVERIFY(m_popUps.saw(QStringLiteral("保存失败，请稍后重试!")));
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), 1);
    // The student's answers still hold the stored 2 while the total keeps the edit's +7, so the
    // edit stays pending for another try.
    QCOMPARE(w.m_CurNormalStu.stuInfo.answerQuestions.value(QStringLiteral("13")).score, 2.0f);
    QCOMPARE(w.m_CurNormalStu.score, total + 7);
    QCOMPARE(w.m_StuScanInfo.m_answerInfo, QString::fromUtf8(stored));
    QCOMPARE(w.m_HandErrorInfoList[6].first().m_answerInfo, QString::fromUtf8(stored));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_scoreedit.moc"
