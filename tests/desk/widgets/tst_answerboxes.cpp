/*
 * Round-trips answer records through two review boxes: RWObjectsBoxs for one objective question
 * and RWOptionalBoxs for a choice group. Each test builds a record with ReviewRecords and builds
 * the box from it. It then reads the check boxes the box made by text, grid row and check state,
 * clicks some of them, reads the record back and compares it with the input. val is a bit mask by
 * box position, with bit 0 for the first box. The read-back rewrites val, and for a group also the
 * chosen count and index list, while the other fields pass through. Objective boxes sit four to a
 * row and group boxes three, and the height is 40 plus 22 per row.
 */
#include "DeskTest.h"
#include "RWObjectsBoxs.h"
#include "RWOptionalBoxs.h"
#include "ReviewRecords.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace {

QList<QCheckBox *> boxesOf(QWidget *owner)
{
    return owner->findChildren<QCheckBox *>();
}

QStringList textsOf(const QList<QCheckBox *> &boxes)
{
    QStringList texts;
    for (const QCheckBox *box : boxes)
        texts << box->text();
    return texts;
}

QStringList checkedOf(const QList<QCheckBox *> &boxes)
{
    QStringList texts;
    for (const QCheckBox *box : boxes) {
        if (box->isChecked())
            texts << box->text();
    }
    return texts;
}

// Clicks the boxes labelled so, in order.
void click(const QList<QCheckBox *> &boxes, const QStringList &labels)
{
    // Each label clicks only the first box with that text, so a repeated text reaches just one
    // box. A label with no matching box is skipped, and a label listed twice toggles its box back.
    for (const QString &label : labels) {
        for (QCheckBox *box : boxes) {
            if (box->text() == label) {
                box->click();
                break;
            }
        }
    }
}

// Grid rows of the boxes, as counts per row.
QList<int> rowCounts(const QList<QCheckBox *> &boxes)
{
    QList<int> counts;
    for (QCheckBox *box : boxes) {
        // Assumes every box sits directly in a QGridLayout on its parent widget; only the row
        // index is counted.
        auto *grid = qobject_cast<QGridLayout *>(box->parentWidget()->layout());
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        // Grows the list up to this box's row, so rows with no box before it read 0.
        while (counts.size() <= row)
            counts << 0;
        ++counts[row];
    }
    return counts;
}

// Inclusive range of character codes, one single-character string each; letters('A', 'D') gives A,
// B, C and D.
QStringList letters(int from, int to)
{
    QStringList texts;
    for (int c = from; c <= to; ++c)
        texts << QString(QChar(c));
    return texts;
}

} // namespace

class TestAnswerBoxes : public QObject
{
    Q_OBJECT
private slots:
    void objectiveRoundTrip_data();
    void objectiveRoundTrip();
    void optionalRoundTrip_data();
    void optionalRoundTrip();
};

void TestAnswerBoxes::objectiveRoundTrip_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("optionCnt");
    QTest::addColumn<QString>("valStr");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("val");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("height");

    const QStringList abcd = letters('A', 'D');
    // A is bit 0 and C is bit 2: 1 + 4 = 5.
    QTest::newRow("multiple AC") << "MultiChoice" << 4 << "AC" << QStringList() << abcd << QStringList{"A", "C"} << 5
                                 << "第3题  (多选题)" << 62;
    QTest::newRow("single, nothing marked")
        << "SingleChoice" << 4 << "未选" << QStringList() << abcd << QStringList() << 0 << "第3题  (单选题)" << 62;
    // Single choice does not make the boxes exclusive: B and D both stay checked, giving 2 + 8 =
    // 10.
    QTest::newRow("single, B and D clicked")
        << "SingleChoice" << 4 << "未选" << QStringList{"B", "D"} << abcd << QStringList{"B", "D"} << 10
        << "第3题  (单选题)" << 62;
    QTest::newRow("judge TF") << "Judge" << 2 << "TF" << QStringList() << QStringList{"T", "F"}
                              << QStringList{"T", "F"} << 3 << "第3题  (判断题)" << 62;
    // Clicking T unchecks it, leaving only F at bit 1, which is 2.
    QTest::newRow("judge, only F left") << "Judge" << 2 << "TF" << QStringList{"T"} << QStringList{"T", "F"}
                                        << QStringList{"F"} << 2 << "第3题  (判断题)" << 62;
    // FillBlank still gets lettered boxes, but its title shows empty brackets.
    QTest::newRow("fill-in type") << "FillBlank" << 4 << "B" << QStringList() << abcd << QStringList{"B"} << 2
                                  << "第3题  ()" << 62;
    QTest::newRow("five options") << "SingleChoice" << 5 << "E" << QStringList() << letters('A', 'E')
                                  << QStringList{"E"} << 16 << "第3题  (单选题)" << 84;
    // A count of zero or below makes no boxes, so the mask reads 0 and the height is the bare 40.
    QTest::newRow("no options") << "SingleChoice" << 0 << "A" << QStringList() << QStringList() << QStringList() << 0
                                << "第3题  (单选题)" << 40;
    QTest::newRow("option count unset") << "SingleChoice" << -1 << "A" << QStringList() << QStringList()
                                        << QStringList() << 0 << "第3题  (单选题)" << 40;
    // Only the first two of four boxes take the judge texts T and F; F at bit 1 and D at bit 3
    // give 10.
    QTest::newRow("judge with four options")
        << "Judge" << 4 << "FD" << QStringList() << QStringList{"T", "F", "C", "D"} << QStringList{"F", "D"} << 10
        << "第3题  (判断题)" << 62;
    // After the 26th box the texts become the numbers 27 and 28. Z is bit 25 and 28 is bit 27. The
    // 28 boxes fill seven rows of four, so the height is 7 × 22 + 40 = 194.
    QTest::newRow("past Z") << "MultiChoice" << 28 << "Z" << QStringList{"28"}
                            << letters('A', 'Z') + QStringList{"27", "28"} << QStringList{"Z", "28"}
                            << (1 << 25) + (1 << 27) << "第3题  (多选题)" << 7 * 22 + 40;
}

void TestAnswerBoxes::objectiveRoundTrip()
{
    QFETCH(QString, type);
    QFETCH(int, optionCnt);
    QFETCH(QString, valStr);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, checked);
    QFETCH(int, val);
    QFETCH(QString, title);
    QFETCH(int, height);

    const ObjectInfo in = ReviewRecords::objective(3, type, optionCnt, valStr);
    RWObjectsBoxs box(in);
    const QList<QCheckBox *> boxes = boxesOf(&box);
    QCOMPARE(textsOf(boxes), texts);
    if (!boxes.isEmpty()) {
        QList<int> rows;
        // Expected rows hold four boxes each, with the remainder last: 5 boxes give {4, 1} and 28
        // give seven rows of 4.
        for (int left = boxes.size(); left > 0; left -= 4)
            rows << qMin(left, 4);
        QCOMPARE(rowCounts(boxes), rows);
    }
    click(boxes, clicks);
    QCOMPARE(checkedOf(boxes), checked);
    QCOMPARE(box.findChild<QLabel *>(QStringLiteral("labelTitle"))->text(), title);
    QCOMPARE(box.height(), height);

    const ObjectInfo out = box.getObjectInfo();
    QCOMPARE(out.val, val);
    // Only val may differ from the input; comparing both JSON forms checks that every field they
    // carry comes back as given.
    ObjectInfo expected = in;
    expected.val = val;
    QCOMPARE(out.toJson(), expected.toJson());
    QCOMPARE(out.toExceptJson(), expected.toExceptJson());
}

void TestAnswerBoxes::optionalRoundTrip_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QVector<int>>("nums");
    QTest::addColumn<QVector<int>>("ixs");
    QTest::addColumn<int>("val");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("outVal");
    QTest::addColumn<int>("outCount");
    QTest::addColumn<QList<int>>("outIxs");

    const QVector<int> nums{21, 22, 23, 24, 25};
    const QVector<int> ixs{40, 41, 42, 43, 44};
    const QString two = QStringLiteral("题组二中选做的题目为:");
    // val 5 sets positions 0 and 2, so 21 and 23 start checked and their indexes 40 and 42 come
    // back.
    QTest::newRow("as recognised") << 2 << nums << ixs << 5 << QStringList() << two << QStringList{"21", "23"}
                                   << QList<int>{3, 2} << 84 << 5 << 2 << QList<int>{40, 42};
    // Clicking 21 and 23 clears them, then 22 and 25 set positions 1 and 4: 2 + 16 = 18, with
    // indexes 41 and 44.
    QTest::newRow("22 and 25 instead") << 2 << nums << ixs << 5 << QStringList{"21", "23", "22", "25"} << two
                                       << QStringList{"22", "25"} << QList<int>{3, 2} << 84 << 18 << 2
                                       << QList<int>{41, 44};
    QTest::newRow("none checked") << 2 << nums << ixs << 0 << QStringList() << two << QStringList()
                                  << QList<int>{3, 2} << 84 << 0 << 0 << QList<int>();
    // val 31 checks all five boxes even though the mode passed in is 2, and the count reads back
    // as 5.
    QTest::newRow("more than the mode") << 2 << nums << ixs << 31 << QStringList() << two
                                        << QStringList{"21", "22", "23", "24", "25"} << QList<int>{3, 2} << 84 << 31
                                        << 5 << QList<int>{40, 41, 42, 43, 44};
    // With no numbers there are no boxes or rows, so the val of 5 reads back as 0.
    QTest::newRow("no questions") << 2 << QVector<int>() << QVector<int>() << 5 << QStringList() << two
                                  << QStringList() << QList<int>() << 40 << 0 << 0 << QList<int>();
    // Group 21 is written in digits in the title; clicking 24 sets position 3, giving 8 and index
    // 43.
    QTest::newRow("group beyond the numerals")
        << 21 << nums << ixs << 0 << QStringList{"24"} << QStringLiteral("题组21中选做的题目为:")
        << QStringList{"24"} << QList<int>{3, 2} << 84 << 8 << 1 << QList<int>{43};
    // A number listed twice takes its last place; a place past the indexes
    // falls back to the first index.
    QTest::newRow("number listed twice") << 1 << QVector<int>{31, 32, 31} << QVector<int>{50, 51, 52} << 0
                                         << QStringList{"31"} << QStringLiteral("题组一中选做的题目为:")
                                         << QStringList{"31"} << QList<int>{3} << 62 << 1 << 1
                                         << QList<int>{52};
    // val 4 sets position 2, so 23 starts checked.
    QTest::newRow("fewer indexes than numbers")
        << 1 << QVector<int>{21, 22, 23} << QVector<int>{40} << 4 << QStringList()
        << QStringLiteral("题组一中选做的题目为:") << QStringList{"23"} << QList<int>{3} << 62 << 4 << 1
        << QList<int>{40};
}

void TestAnswerBoxes::optionalRoundTrip()
{
    QFETCH(int, group);
    QFETCH(QVector<int>, nums);
    QFETCH(QVector<int>, ixs);
    QFETCH(int, val);
    QFETCH(QStringList, clicks);
    QFETCH(QString, title);
    QFETCH(QStringList, checked);
    QFETCH(QList<int>, rows);
    QFETCH(int, height);
    QFETCH(int, outVal);
    QFETCH(int, outCount);
    QFETCH(QList<int>, outIxs);

    RWChooseTopicRet in =
        ReviewRecords::choiceGroup(group, 2, nums, ixs, val, {{QStringLiteral("40"), 3.5}}, QStringLiteral("2"));
    // These chosen fields on the input are out of date: the read-back recomputes the count and
    // index list from the checks instead of keeping 9 and {99}.
    in.chosenCount = 9;
    in.chosenList = {99};
    RWOptionalBoxs box(in);
    const QList<QCheckBox *> boxes = boxesOf(&box);
    QCOMPARE(box.findChild<QLabel *>()->text(), title);
    QCOMPARE(rowCounts(boxes), rows);
    QCOMPARE(box.height(), height);
    click(boxes, clicks);
    QCOMPARE(checkedOf(boxes), checked);

    const RWChooseTopicRet out = box.getChooseTopicRet();
    QCOMPARE(out.val, outVal);
    QCOMPARE(out.chosenCount, outCount);
    QCOMPARE(out.chosenList, outIxs);
    // Group, mode, numbers, indexes, block index and scores pass through unchanged, whatever was
    // clicked.
    QCOMPARE(out.chooseTopicGroup, group);
    QCOMPARE(out.chooseTopicMode, 2);
    QCOMPARE(out.numList, nums);
    QCOMPARE(out.ixList, ixs);
    QCOMPARE(out.blockIndex, QStringLiteral("2"));
    QCOMPARE(out.scores, in.scores);
}

DESK_TEST_MAIN(TestAnswerBoxes)
#include "tst_answerboxes.moc"
