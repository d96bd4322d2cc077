/*
 * Tests a single RWHandChooseTopic row and a RWHandChooseGroup of rows. It covers the number
 * texts, checking of typed scores in a shown window, the full-marks and zero buttons, the
 * check-and-lock rules of modes 1 and 2, score keys under a block index, and the order of result
 * lists. initTestCase installs full scores by ix and block once. init hides any hint before each
 * test so that shownTip only sees the current test's hint. Row state is encoded as short strings
 * so each data row can state the expected state of all three rows at once.
 */
#include "DeskTest.h"
#include "RWHandChooseGroup.h"
#include "RWHandChooseTopic.h"
#include "RWLabel.h"
#include "RWToolTip.h"
#include "ReviewRecords.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNoFullScore = QStringLiteral("未获取到该题满分，无法给分");

// The full score is inserted as QString::arg formats it, for example "10" or "8".
QString rangeWarning(const QString &full)
{
    return QStringLiteral("请输入分值区间为[0，%1]且区间最小单元为0.5分的分值").arg(full);
}

QCheckBox *numBox(RWHandChooseTopic *row)
{
    return row->findChild<QCheckBox *>(QStringLiteral("topicNumBox"));
}

QDoubleSpinBox *scoreBox(RWHandChooseTopic *row)
{
    return row->findChild<QDoubleSpinBox *>(QStringLiteral("scoreBox"));
}

// Finds a row's button by its visible text. It returns nullptr when no button has that text, and
// the callers click the result without a check.
QPushButton *button(RWHandChooseTopic *row, const QString &text)
{
    for (QPushButton *candidate : row->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The hint on screen, empty when none is shown.
QString shownTip()
{
    // The hint is a separate top-level window, so the search looks at top-level widgets and takes
    // the first visible RWToolTip.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *tip = qobject_cast<RWToolTip *>(widget); tip && tip->isVisible())
            return tip->text();
    }
    return QString();
}

// Types into the score box as the operator does; Enter ends the entry.
void typeScore(RWHandChooseTopic *row, const QString &text, bool enter = true)
{
    QDoubleSpinBox *box = scoreBox(row);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    if (enter)
        QTest::keyClick(box, Qt::Key_Enter);
}

// One character per row in list order, for example "010" when only the middle row is checked.
QString checkedOf(const QList<RWHandChooseTopic *> &rows)
{
    QString flags;
    for (RWHandChooseTopic *row : rows)
        flags += row->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

QString enabledOf(const QList<RWHandChooseTopic *> &rows)
{
    QString flags;
    for (RWHandChooseTopic *row : rows)
        flags += row->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

// Scores joined with spaces, as QString::number prints them: "4 3 0".
QString scoresOf(const QList<RWHandChooseTopic *> &rows)
{
    QStringList scores;
    for (RWHandChooseTopic *row : rows)
        scores << QString::number(row->score());
    return scores.join(QLatin1Char(' '));
}

// "10=4 11=3": stored scores by item key.
QMap<QString, double> storedScores(const QString &text)
{
    QMap<QString, double> scores;
    for (const QString &entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        scores.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1).toDouble());
    return scores;
}

// A window that shows the widget, so its boxes take keys and focus.
struct Shown
{
    explicit Shown(QWidget *content)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.resize(260, 200);
        window.show();
    }
    QWidget window;
};

} // namespace

class TestHandChoose : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { RWToolTip::hideText(); }
    void topicTexts_data();
    void topicTexts();
    void scoreEntry_data();
    void scoreEntry();
    void scoreButtons_data();
    void scoreButtons();
    void groupChoice_data();
    void groupChoice();
    void groupUnderBlockIndex();
    void resultFollowsIxOrder();
};

void TestHandChoose::initTestCase()
{
    // ix 6 has a full score above 100. ix 15 and 16 exist only under block "2". ix 9 has no full
    // score, which the button test uses.
    QVERIFY(ReviewRecords::installFullScores({{5, "0", 10},
                                              {6, "0", 120},
                                              {10, "0", 10},
                                              {11, "0", 10},
                                              {12, "0", 10},
                                              {15, "2", 8},
                                              {16, "2", 8}}));
}

void TestHandChoose::topicTexts_data()
{
    QTest::addColumn<QString>("blockIndex");
    QTest::addColumn<QString>("number");
    // Block "0" and an empty block both show the plain number; block "2" is appended after a dot.
    QTest::newRow("no block") << "0" << "12";
    QTest::newRow("empty block") << "" << "12";
    QTest::newRow("block 2") << "2" << "12.2";
}

void TestHandChoose::topicTexts()
{
    QFETCH(QString, blockIndex);
    QFETCH(QString, number);
    RWHandChooseTopic row;
    row.setTopicInfo(5, 12, blockIndex, QStringLiteral("解答题"));
    QCOMPARE(numBox(&row)->text(), number);
    QCOMPARE(row.findChild<RWLabel *>(QStringLiteral("topicNumLabel"))->text(),
             QStringLiteral("第%1题（解答题）").arg(number));
    QCOMPARE(row.ix, 5);
    QCOMPARE(row.num, 12);
    QCOMPARE(row.blockIndex, blockIndex);
}

void TestHandChoose::scoreEntry_data()
{
    QTest::addColumn<float>("fullScore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("kept");
    QTest::addColumn<QString>("tip");

    // "3.3" is off the half-point grid, so the box ends at 3.0 and warns. "12" is cut to the full
    // score 10.
    QTest::newRow("off the half-point grid") << 10.0f << "3.3" << 3.0 << rangeWarning("10");
    QTest::newRow("above the full score") << 10.0f << "12" << 10.0 << rangeWarning("10");
    // Typing "1" then "1" is checked once, at Enter, as 11, giving a single warning.
    QTest::newRow("two keystrokes, one entry") << 10.0f << "11" << 10.0 << rangeWarning("10");
    QTest::newRow("the full score") << 10.0f << "10" << 10.0 << QString();
    QTest::newRow("half point") << 10.0f << "7.5" << 7.5 << QString();
    QTest::newRow("full score above 100") << 120.0f << "115" << 115.0 << QString();
    // With full score -1 the typed 3 is not kept. The score falls to 0 and the no-full-score hint
    // appears.
    QTest::newRow("no full score") << -1.0f << "3" << 0.0 << kNoFullScore;
}

// The score is checked once, when the entry ends; the report carries what
// was typed.
void TestHandChoose::scoreEntry()
{
    QFETCH(float, fullScore);
    QFETCH(QString, typed);
    QFETCH(double, kept);
    QFETCH(QString, tip);

    auto *row = new RWHandChooseTopic;
    Shown shown(row);
    row->setTopicInfo(5, 12, QStringLiteral("0"), QStringLiteral("解答题"));
    row->setFullScore(fullScore);
    QSignalSpy changes(row, &RWHandChooseTopic::dataChanged);

    // No dataChanged signal is emitted while typing before Enter.
    typeScore(row, typed, false);
    QCOMPARE(changes.count(), 0);
    QTest::keyClick(scoreBox(row), Qt::Key_Enter);

    QCOMPARE(row->score(), kept);
    QCOMPARE(scoreBox(row)->value(), kept);
    QCOMPARE(changes.count(), 1);
    // The signal carries ix, block, the typed value and false. When "12" is cut to 10, it still
    // reports 12.
    QCOMPARE(changes.at(0),
             (QVariantList{5, QStringLiteral("0"), typed.toDouble(), false}));
    QCOMPARE(shownTip(), tip);
}

void TestHandChoose::scoreButtons_data()
{
    QTest::addColumn<int>("ix");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<double>("kept");
    QTest::addColumn<QString>("tip");
    QTest::newRow("full marks") << 5 << "满分" << 10.0 << QString();
    QTest::newRow("full marks above 100") << 6 << "满分" << 120.0 << QString();
    QTest::newRow("zero") << 5 << "0分" << 0.0 << QString();
    // ix 9 has no full score, so full marks keeps the 4 set earlier and shows the no-full-score
    // hint. Neither button emits dataChanged in any row.
    QTest::newRow("full marks without a standard answer") << 9 << "满分" << 4.0 << kNoFullScore;
}

void TestHandChoose::scoreButtons()
{
    QFETCH(int, ix);
    QFETCH(QString, pressed);
    QFETCH(double, kept);
    QFETCH(QString, tip);

    auto *row = new RWHandChooseTopic;
    Shown shown(row);
    row->setTopicInfo(ix, ix, QStringLiteral("0"), QStringLiteral("解答题"));
    row->setScore(4);
    QSignalSpy changes(row, &RWHandChooseTopic::dataChanged);
    button(row, pressed)->click();
    QCOMPARE(row->score(), kept);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(shownTip(), tip);
}

void TestHandChoose::groupChoice_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("val");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("after");

    // Each row gives: stored as "ix=score", before as per-row scores set after building, clicks as
    // row positions, then the expected checked, enabled and score strings.
    const QList<int> none;
    for (int mode : {1, 2}) {
        // With val 0 nothing is checked, and the single stored score (ix 11's 5) appears on every
        // row.
        QTest::addRow("k=%d, nothing chosen: the stored score on every row", mode)
            << mode << 0 << "11=5" << "" << none << "000" << "111" << "5 5 5";
    }
    // val 2 checks row B (ix 11). In mode 1, B takes the first stored score (ix 10's 4), and A and
    // C are disabled with 0.
    QTest::newRow("k=1, one chosen: it takes the first stored score, the others are locked")
        << 1 << 2 << "10=4" << "" << none << "010" << "010" << "0 4 0";
    // In mode 2 one check is below the count of two, so nothing locks and each row keeps its own
    // stored score.
    QTest::newRow("k=2, one chosen: it keeps its score, the others stay open")
        << 2 << 2 << "10=4 11=3" << "" << none << "010" << "111" << "4 3 0";
    QTest::newRow("k=1, checking B moves A's score to B and locks A")
        << 1 << 0 << "" << "6 0 0" << QList<int>{1} << "010" << "010" << "0 6 0";
    QTest::newRow("k=1, unchecking unlocks without changing scores")
        << 1 << 2 << "11=7" << "" << QList<int>{1} << "000" << "111" << "0 7 0";
    // val 3 checks A and B. Unchecking B leaves only A, which reaches the count of one and locks B
    // and C.
    QTest::newRow("k=1, two recognised: unchecking one leaves the other and locks it")
        << 1 << 3 << "10=4" << "" << QList<int>{1} << "100" << "100" << "4 0 0";
    QTest::newRow("k=1, a locked row cannot be checked")
        << 1 << 1 << "10=3" << "" << QList<int>{2} << "100" << "100" << "3 0 0";
    QTest::newRow("k=2, one check locks nothing")
        << 2 << 0 << "" << "0 0 5" << QList<int>{0} << "100" << "111" << "0 0 5";
    // The second check reaches two, so C is disabled and its 5 moves to B, the row just checked.
    QTest::newRow("k=2, the second check locks C and moves its score")
        << 2 << 0 << "" << "0 0 5" << QList<int>{0, 1} << "110" << "110" << "0 5 0";
    QTest::newRow("k=2, unchecking one of two unlocks")
        << 2 << 0 << "" << "0 0 5" << QList<int>{0, 1, 0} << "010" << "111" << "0 5 0";
}

void TestHandChoose::groupChoice()
{
    QFETCH(int, mode);
    QFETCH(int, val);
    QFETCH(QString, stored);
    QFETCH(QString, before);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, checked);
    QFETCH(QString, enabled);
    QFETCH(QString, after);

    // Group 4 with nums 21–23 and ixs 10–12, each with full score 10.
    const RWChooseTopicRet ret =
        ReviewRecords::choiceGroup(4, mode, {21, 22, 23}, {10, 11, 12}, val, storedScores(stored));
    RWHandChooseGroup group(ret);
    const QList<RWHandChooseTopic *> rows = group.findChildren<RWHandChooseTopic *>();
    QCOMPARE(rows.size(), 3);
    const QStringList scores = before.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < scores.size(); ++i)
        rows.at(i)->setScore(scores.at(i).toDouble());
    for (int row : clicks)
        numBox(rows.at(row))->click();

    QCOMPARE(checkedOf(rows), checked);
    QCOMPARE(enabledOf(rows), enabled);
    QCOMPARE(scoresOf(rows), after);
    // checkedCount must match the number of '1's in the checked string.
    QCOMPARE(group.checkedCount(), checked.count(QLatin1Char('1')));
}

// Scores and full scores of a group cut into blocks are read under the
// block's keys; the rows still show the plain number and lock each other.
void TestHandChoose::groupUnderBlockIndex()
{
    // Block "2" makes keys "ix-2". The stored 6 under "15-2" shows on both rows, and the full
    // score 8 comes from the block-2 entries.
    const RWChooseTopicRet ret = ReviewRecords::choiceGroup(3, 1, {15, 16}, {15, 16}, 0,
                                                            {{QStringLiteral("15-2"), 6}}, QStringLiteral("2"));
    auto *group = new RWHandChooseGroup(ret);
    Shown shown(group);
    const QList<RWHandChooseTopic *> rows = group->findChildren<RWHandChooseTopic *>();
    QCOMPARE(numBox(rows.at(0))->text(), QStringLiteral("15"));
    QCOMPARE(numBox(rows.at(1))->text(), QStringLiteral("16"));
    QCOMPARE(scoresOf(rows), QStringLiteral("6 6"));

    // Full marks on the second row gives 8, and typing 9 on the first is cut to 8 with a warning
    // that cites 8.
    button(rows.at(1), QStringLiteral("满分"))->click();
    typeScore(rows.at(0), QStringLiteral("9"));
    QCOMPARE(scoresOf(rows), QStringLiteral("8 8"));
    QCOMPARE(shownTip(), rangeWarning("8"));

    // In mode 1, checking the first row disables the second and sets its score to 0.
    numBox(rows.at(0))->click();
    QCOMPARE(enabledOf(rows), QStringLiteral("10"));
    QCOMPARE(scoresOf(rows), QStringLiteral("8 0"));

    const RWChooseTopicRet out = group->getChooseTopicRet();
    QCOMPARE(out.chooseTopicGroup, 3);
    QCOMPARE(out.chooseTopicMode, 1);
    QCOMPARE(out.blockIndex, QStringLiteral("2"));
    // Scores come back under block keys; the checked first question sets bit 0, so val is 1.
    QCOMPARE(out.scores, (QMap<QString, double>{{QStringLiteral("15-2"), 8}, {QStringLiteral("16-2"), 0}}));
    QCOMPARE(out.val, 1);
    QCOMPARE(out.chosenCount, 1);
    QCOMPARE(out.chosenList, QList<int>{15});
}

// Bit i of the mask stands for the i-th question by ix, and the lists of
// the result are in that same order.
void TestHandChoose::resultFollowsIxOrder()
{
    // nums and ixs are given out of ix order. The rows keep the given order, so rows.at(2) is ix
    // 11, while the result lists are sorted by ix.
    const RWChooseTopicRet ret = ReviewRecords::choiceGroup(5, 1, {23, 21, 22}, {12, 10, 11}, 0);
    RWHandChooseGroup group(ret);
    const QList<RWHandChooseTopic *> rows = group.findChildren<RWHandChooseTopic *>();
    numBox(rows.at(2))->click();
    QCOMPARE(group.checkedIxList(), QList<int>{11});

    const RWChooseTopicRet out = group.getChooseTopicRet();
    // ix 11 is second by ix, so bit 1 is set and val and the mask are both 2.
    QCOMPARE(out.val, 2);
    QCOMPARE(out.ixList, (QVector<int>{10, 11, 12}));
    QCOMPARE(out.numList, (QVector<int>{21, 22, 23}));
    QCOMPARE(out.chosenList, QList<int>{11});
    QCOMPARE(group.checkedMask(), 2);
}

DESK_TEST_MAIN(TestHandChoose)
#include "tst_handchoose.moc"
