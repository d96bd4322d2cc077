/*
 * Tests RWExceptionPanel from the outside. Each test fills one of its four pages (optional,
 * hand-choose, objective, subjective) through a setter, reads the records back through the
 * matching getter, and finds child widgets by object name to count rows, click buttons and read
 * labels. Signals are counted with QSignalSpy, and modal message boxes are answered by a lambda
 * installed with DeskModal::setHandler. initTestCase installs the full-score table once for every
 * test. cleanup clears the modal handler after each test so that no lambda outlives the locals it
 * captures.
 */
#include "DeskModal.h"
#include "DeskTest.h"
#include "RWExceptionPanel.h"
#include "RWHandChooseGroup.h"
#include "RWHandChooseTopic.h"
#include "RWObjectsBoxs.h"
#include "RWOptionalBoxs.h"
#include "ReviewRecords.h"
#include "RiskTitle.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

// QTest::addColumn can only hold types known to the meta-type system, so these two vector types
// must be declared before the data functions use them as columns.
Q_DECLARE_METATYPE(QVector<ObjectInfo>)
Q_DECLARE_METATYPE(QVector<RWChooseTopicRet>)

using ReviewRecords::choiceGroup;
using ReviewRecords::objective;

namespace {

// These are the panel's title texts after setPage. kRiskGrade is expected for pages 0 and 2, and
// kRiskLow for page 1. They are compared exactly, including the embedded newline.
const QString kRiskGrade = QStringLiteral("Ⅱ级（影响考生成绩，\n可稍后处理）");
const QString kRiskLow = QStringLiteral("Ⅲ级（风险低,可忽略)");

// Dereferences the findChild result without a check, so every name passed in must be the object
// name of a QLabel beneath the owner.
QString labelText(QWidget *owner, const char *name)
{
    return owner->findChild<QLabel *>(QLatin1String(name))->text();
}

// click() emits the button's signals before returning, so any slot, emitted signal or modal
// handler has already run when press returns.
void press(RWExceptionPanel &panel, const char *button)
{
    panel.findChild<QPushButton *>(QLatin1String(button))->click();
}

// Clicks the check boxes of the hand-choose rows with these ixs.
void markRows(RWExceptionPanel &panel, const QList<int> &ixs)
{
    // Rows are matched on their ix field, not on their position. A row is clicked at most once,
    // and clicking a row that is already checked unchecks it.
    for (RWHandChooseTopic *row : panel.findChildren<RWHandChooseTopic *>()) {
        if (ixs.contains(row->ix))
            row->findChild<QCheckBox *>(QStringLiteral("topicNumBox"))->click();
    }
}

// Counts the layout items of a page's row container. The tests expect one item per record the
// panel kept.
int gridCount(RWExceptionPanel &panel, const char *contents)
{
    return panel.findChild<QWidget *>(QLatin1String(contents))->layout()->count();
}

// ix 30.. and block indexes ("0", then "2" for the second item) line up with the full-score table
// installed in initTestCase. score runs 4.5, 5.5, 6.5. fullScore, type and isException are given
// values that subjectiveRoundTrip expects the panel not to hand back.
QVector<AnswerQuestionInfo> writtenAnswers(int count)
{
    QVector<AnswerQuestionInfo> items;
    for (int i = 0; i < count; ++i) {
        AnswerQuestionInfo item;
        item.ix = 30 + i;
        item.num = 13 + i;
        item.type = QStringLiteral("解答题");
        item.blockIndex = i == 1 ? QStringLiteral("2") : QStringLiteral("0");
        item.score = 4.5f + float(i);
        item.fullScore = 12;
        item.isException = true;
        items << item;
    }
    return items;
}

// Group i+1 gets mode 1, val 1, nums starting at 21+3i and ixs starting at 40+3i. For example,
// group 2 has ixs 43–45. Only ixs 40–42 have full scores installed.
QVector<RWChooseTopicRet> choiceGroups(int count)
{
    QVector<RWChooseTopicRet> groups;
    for (int i = 0; i < count; ++i)
        groups << choiceGroup(i + 1, 1, {21 + 3 * i, 22 + 3 * i, 23 + 3 * i}, {40 + 3 * i, 41 + 3 * i, 42 + 3 * i}, 1);
    return groups;
}

// Each record is numbered 1..count and built with the same type, 4 as its points value and "A" as
// its answer.
QVector<ObjectInfo> objectives(int count)
{
    QVector<ObjectInfo> items;
    for (int i = 0; i < count; ++i)
        items << objective(i + 1, QStringLiteral("SingleChoice"), 4, QStringLiteral("A"));
    return items;
}

} // namespace

// QTest runs the private slots in declaration order. Slots ending in _data supply the rows for the
// slot of the same name.
class TestExceptionPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { DeskModal::setHandler({}); }
    void objectiveRoundTrip_data();
    void objectiveRoundTrip();
    void optionalRoundTrip_data();
    void optionalRoundTrip();
    void subjectiveRoundTrip_data();
    void subjectiveRoundTrip();
    void handChooseAsMarked_data();
    void handChooseAsMarked();
    void optionalSubmit_data();
    void optionalSubmit();
    void otherButtons();
    void pagesAndTexts_data();
    void pagesAndTexts();
    void riskTitleLevels();
    void refillLeavesOnlyNewChildren_data();
    void refillLeavesOnlyNewChildren();
    void screenshots();
};

void TestExceptionPanel::initTestCase()
{
    // Full scores are keyed by ix and block index. ix 31 sits under block "2", like the second
    // record from writtenAnswers.
    QVERIFY(ReviewRecords::installFullScores({{30, "0", 12}, {31, "2", 12}, {32, "0", 12}, {40, "0", 10},
                                              {41, "0", 10}, {42, "0", 10}}));
}

void TestExceptionPanel::objectiveRoundTrip_data()
{
    QTest::addColumn<QVector<ObjectInfo>>("in");
    QTest::addColumn<QList<int>>("vals");
    // vals holds the val each record is expected to carry after the round trip. Every other field
    // reported by toJson and toExceptJson must come back unchanged.
    QTest::newRow("two items") << QVector<ObjectInfo>{objective(3, QStringLiteral("MultiChoice"), 4, QStringLiteral("AC")),
                                                      objective(4, QStringLiteral("Judge"), 2, QStringLiteral("F"))}
                               << QList<int>{5, 2};
    QTest::newRow("none") << QVector<ObjectInfo>() << QList<int>();
}

void TestExceptionPanel::objectiveRoundTrip()
{
    QFETCH(QVector<ObjectInfo>, in);
    QFETCH(QList<int>, vals);
    RWExceptionPanel panel;
    panel.setObjectExceptions(in);
    // One grid item per objective record; the "none" row expects an empty grid.
    QCOMPARE(gridCount(panel, "widget_2"), in.size());
    const QVector<ObjectInfo> out = panel.getObjectExceptions();
    QCOMPARE(out.size(), in.size());
    for (int i = 0; i < in.size(); ++i) {
        ObjectInfo expected = in.at(i);
        // Only val is replaced before comparing, so any other field the panel altered would show
        // up in the JSON comparison.
        expected.val = vals.at(i);
        QCOMPARE(out.at(i).toJson(), expected.toJson());
        QCOMPARE(out.at(i).toExceptJson(), expected.toExceptJson());
    }
}

void TestExceptionPanel::optionalRoundTrip_data()
{
    QTest::addColumn<QVector<RWChooseTopicRet>>("in");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<QList<int>>>("chosen");

    // first carries chosenCount 9 and chosenList {99}, which the round trip replaces: val 1 sets
    // only bit 0, giving count 1 and list {11}. unequal has two nums but one ix and is left out,
    // so only groups 1 and 3 return. third's val 3 sets bits 0 and 1, giving {16, 17}.
    RWChooseTopicRet first = choiceGroup(1, 1, {1, 2, 3}, {11, 12, 13}, 1, {{QStringLiteral("11"), 2}});
    first.chosenCount = 9;
    first.chosenList = {99};
    const RWChooseTopicRet unequal = choiceGroup(2, 1, {4, 5}, {14}, 1);
    const RWChooseTopicRet third = choiceGroup(3, 2, {6, 7}, {16, 17}, 3);
    QTest::newRow("unequal lists dropped") << QVector<RWChooseTopicRet>{first, unequal, third} << QList<int>{1, 3}
                                           << QList<int>{1, 2} << QList<QList<int>>{{11}, {16, 17}};
    QTest::newRow("none") << QVector<RWChooseTopicRet>() << QList<int>() << QList<int>() << QList<QList<int>>();
}

void TestExceptionPanel::optionalRoundTrip()
{
    QFETCH(QVector<RWChooseTopicRet>, in);
    QFETCH(QList<int>, groups);
    QFETCH(QList<int>, counts);
    QFETCH(QList<QList<int>>, chosen);
    RWExceptionPanel panel;
    panel.setOptionalExceptions(in);
    // The dropped group adds no row to the shared "widget" container.
    QCOMPARE(gridCount(panel, "widget"), groups.size());
    const QVector<RWChooseTopicRet> out = panel.getOptionalExceptions();
    QCOMPARE(out.size(), groups.size());
    for (int i = 0; i < out.size(); ++i) {
        // The output is matched to its input by group number because the dropped group shifts
        // positions. Dereferencing assumes every expected group exists in the input.
        const RWChooseTopicRet &given =
            *std::find_if(in.cbegin(), in.cend(), [&](const RWChooseTopicRet &r) { return r.chooseTopicGroup == groups.at(i); });
        QCOMPARE(out.at(i).chooseTopicGroup, groups.at(i));
        QCOMPARE(out.at(i).chooseTopicMode, given.chooseTopicMode);
        QCOMPARE(out.at(i).numList, given.numList);
        QCOMPARE(out.at(i).ixList, given.ixList);
        QCOMPARE(out.at(i).scores, given.scores);
        QCOMPARE(out.at(i).val, given.val);
        QCOMPARE(out.at(i).chosenCount, counts.at(i));
        QCOMPARE(out.at(i).chosenList, chosen.at(i));
    }
    // Filling optional groups leaves the hand-choose results empty even though both fill the same
    // container.
    QVERIFY(panel.getHandChooseExceptions().isEmpty());
}

void TestExceptionPanel::subjectiveRoundTrip_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("three answers") << 3;
    QTest::newRow("none") << 0;
}

void TestExceptionPanel::subjectiveRoundTrip()
{
    QFETCH(int, count);
    const QVector<AnswerQuestionInfo> in = writtenAnswers(count);
    RWExceptionPanel panel;
    panel.setSubjectExceptions(in);
    // The first four fields come back as given. fullScore always returns as 99, type as empty and
    // isException as false, whatever was passed in.
    QCOMPARE(gridCount(panel, "subjectWidget"), count);
    const QVector<AnswerQuestionInfo> out = panel.getSubjectExceptions();
    QCOMPARE(out.size(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(out.at(i).ix, in.at(i).ix);
        QCOMPARE(out.at(i).num, in.at(i).num);
        QCOMPARE(out.at(i).blockIndex, in.at(i).blockIndex);
        QCOMPARE(out.at(i).score, in.at(i).score);
        QCOMPARE(out.at(i).fullScore, 99.0f);
        QCOMPARE(out.at(i).type, QString());
        QCOMPARE(out.at(i).isException, false);
    }
}

void TestExceptionPanel::handChooseAsMarked_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("val");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<int>("outVal");
    QTest::addColumn<QList<int>>("outIxs");

    // For both modes, no marks gives val 0. Marking ix 41, the second question, sets bit 1, so val
    // is 2.
    for (int mode : {1, 2}) {
        QTest::addRow("k=%d, none marked", mode) << mode << 0 << QList<int>() << 0 << QList<int>();
        QTest::addRow("k=%d, one marked", mode) << mode << 0 << QList<int>{41} << 2 << QList<int>{41};
    }
    // One question to answer and two marked only comes from recognition.
    QTest::newRow("k=1, two recognised") << 1 << 3 << QList<int>() << 3 << QList<int>{40, 41};
    // ix 40 and ix 42 are bits 0 and 2, so val is 1 + 4 = 5.
    QTest::newRow("k=2, two marked") << 2 << 0 << QList<int>{40, 42} << 5 << QList<int>{40, 42};
}

// The records come back as the operator left them: nothing is forced.
void TestExceptionPanel::handChooseAsMarked()
{
    QFETCH(int, mode);
    QFETCH(int, val);
    QFETCH(QList<int>, marked);
    QFETCH(int, outVal);
    QFETCH(QList<int>, outIxs);

    RWExceptionPanel panel;
    // Group 8 has no nums or ixs, so the panel creates no rows for it.
    panel.setHandChooseExceptions(
        {choiceGroup(7, mode, {21, 22, 23}, {40, 41, 42}, val), choiceGroup(8, mode, {}, {}, 0)});
    markRows(panel, marked);
    const QVector<RWChooseTopicRet> out = panel.getHandChooseExceptions();
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.at(0).chooseTopicGroup, 7);
    QCOMPARE(out.at(0).chooseTopicMode, mode);
    QCOMPARE(out.at(0).val, outVal);
    QCOMPARE(out.at(0).chosenCount, outIxs.size());
    QCOMPARE(out.at(0).chosenList, outIxs);
    QCOMPARE(out.at(0).ixList, (QVector<int>{40, 41, 42}));
    // The scores map has a key for each ix even though no stored scores were passed in.
    QCOMPARE(out.at(0).scores.keys(), (QStringList{"40", "41", "42"}));
    // A group without questions has no rows and comes back empty.
    QCOMPARE(out.at(1).chooseTopicGroup, 8);
    QVERIFY(out.at(1).ixList.isEmpty());
    QCOMPARE(out.at(1).chosenCount, 0);
    // The hand-choose fill leaves the optional getter empty.
    QVERIFY(panel.getOptionalExceptions().isEmpty());
}

void TestExceptionPanel::optionalSubmit_data()
{
    QTest::addColumn<bool>("handMode");
    QTest::addColumn<int>("firstVal");
    QTest::addColumn<int>("secondVal");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("emitted");

    // Group 1 asks for one question, group 2 for two.
    QTest::newRow("every group at its count") << true << 1 << 3 << int(QMessageBox::Ok) << QStringList() << 1;
    // val 3 chooses two in group 1. That is over the count, so an Ok-only message blocks the
    // submit.
    QTest::newRow("too many in group 1")
        << true << 3 << 3 << int(QMessageBox::Ok) << QStringList{"选做题第1组应选1题，当前已选2题，请修改后再提交"} << 0;
    // Group 1 has 0 chosen (too few) and group 2 has 7 = three chosen (too many). Only the
    // too-many message appears.
    QTest::newRow("too many outranks too few")
        << true << 0 << 7 << int(QMessageBox::Ok) << QStringList{"选做题第2组应选2题，当前已选3题，请修改后再提交"} << 0;
    // One chosen in group 2 asks for confirmation. Yes submits; No, on the next row, cancels.
    QTest::newRow("too few, confirmed")
        << true << 1 << 1 << int(QMessageBox::Yes) << QStringList{"选做题第2组应选2题，当前已选1题，确定提交吗？"} << 1;
    QTest::newRow("too few, refused")
        << true << 1 << 1 << int(QMessageBox::No) << QStringList{"选做题第2组应选2题，当前已选1题，确定提交吗？"} << 0;
    // Both groups short gives one confirmation per group, in group order, and one submit after
    // both are accepted.
    QTest::newRow("two groups too few")
        << true << 0 << 0 << int(QMessageBox::Yes)
        << QStringList{"选做题第1组应选1题，当前已选0题，确定提交吗？", "选做题第2组应选2题，当前已选0题，确定提交吗？"}
        << 1;
    // Groups filled through setOptionalExceptions are submitted without any count check, even with
    // values over the count.
    QTest::newRow("normal-mode boxes are not counted") << false << 3 << 7 << int(QMessageBox::Ok) << QStringList() << 1;
}

void TestExceptionPanel::optionalSubmit()
{
    QFETCH(bool, handMode);
    QFETCH(int, firstVal);
    QFETCH(int, secondVal);
    QFETCH(int, answer);
    QFETCH(QStringList, shown);
    QFETCH(int, emitted);

    RWExceptionPanel panel;
    const QVector<RWChooseTopicRet> groups{choiceGroup(1, 1, {21, 22, 23}, {40, 41, 42}, firstVal),
                                           choiceGroup(2, 2, {24, 25, 26}, {43, 44, 45}, secondVal)};
    if (handMode)
        panel.setHandChooseExceptions(groups);
    else
        panel.setOptionalExceptions(groups);
    QStringList seen;
    // Records each box's text, then clicks the button matching the row's answer, or the first
    // button if the box lacks it. The qobject_cast is not checked, so every modal here must be a
    // QMessageBox.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        auto *box = qobject_cast<QMessageBox *>(request.dialog);
        seen << box->text();
        QAbstractButton *chosen = box->button(QMessageBox::StandardButton(answer));
        (chosen ? chosen : box->buttons().constFirst())->click();
        return QString();
    });
    // The spy is created after filling, so only emissions caused by the press are counted.
    QSignalSpy submits(&panel, &RWExceptionPanel::submitOptionalExceptions);
    press(panel, "btnSubmitChooseExcept");
    QCOMPARE(seen, shown);
    QCOMPARE(submits.count(), emitted);
}

// The panel is left empty. After each press the counts of the other two signals are checked again,
// to show that each button emits only its own signal.
void TestExceptionPanel::otherButtons()
{
    RWExceptionPanel panel;
    QSignalSpy saves(&panel, &RWExceptionPanel::submitObjectExceptions);
    QSignalSpy ignores(&panel, &RWExceptionPanel::ignoreObjectsExceptions);
    QSignalSpy subjects(&panel, &RWExceptionPanel::submitSubjectException);
    press(panel, "btnSubmitObjectExcept");
    QCOMPARE(saves.count(), 1);
    QCOMPARE(ignores.count(), 0);
    press(panel, "btnIgnoreChooseExcept");
    QCOMPARE(ignores.count(), 1);
    QCOMPARE(subjects.count(), 0);
    press(panel, "btnSubmitSubjectException");
    QCOMPARE(subjects.count(), 1);
    QCOMPARE(saves.count(), 1);
}

void TestExceptionPanel::pagesAndTexts_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("risk");
    // Pages apply in sequence. setPage(5) and setPage(-1) leave the page and title of the previous
    // valid call in place.
    QTest::newRow("optional") << QList<int>{2, 0} << 0 << kRiskGrade;
    QTest::newRow("objective") << QList<int>{1} << 1 << kRiskLow;
    QTest::newRow("subjective") << QList<int>{2} << 2 << kRiskGrade;
    QTest::newRow("no page 5") << QList<int>{1, 5} << 1 << kRiskLow;
    QTest::newRow("no page -1") << QList<int>{2, -1} << 2 << kRiskGrade;
}

void TestExceptionPanel::pagesAndTexts()
{
    QFETCH(QList<int>, pages);
    QFETCH(int, index);
    QFETCH(QString, risk);
    RWExceptionPanel panel;
    // Before any setPage, the title shows a default text that differs from both per-page texts.
    QCOMPARE(labelText(&panel, "riskTitleLabel"), QStringLiteral("Ⅱ级（风险中等，请\n尽快处理）"));
    for (int page : pages)
        panel.setPage(page);
    QCOMPARE(panel.findChild<QStackedWidget *>(QStringLiteral("pageWidget"))->currentIndex(), index);
    QCOMPARE(labelText(&panel, "riskTitleLabel"), risk);

    // An empty exam number still leaves the prefix and its trailing space on all three labels.
    panel.setExamNumber(QString());
    for (const char *label : {"stuNoLabel", "labelStuNoObject", "labelStuNoSubject"})
        QCOMPARE(labelText(&panel, label), QStringLiteral("考号： "));
    panel.setExamNumber(QStringLiteral("20260042"));
    QCOMPARE(labelText(&panel, "labelStuNoSubject"), QStringLiteral("考号： 20260042"));
}

void TestExceptionPanel::riskTitleLevels()
{
    RiskTitle title;
    // A new RiskTitle shows the level-0 text.
    QCOMPARE(labelText(&title, "riskTitleLabel"), QStringLiteral("Ⅰ级（影响考生匹配，\n请尽快处理）"));
    const QList<QPair<int, QString>> levels{{0, QStringLiteral("Ⅰ级（影响考生匹配，\n请尽快处理）")},
                                            {1, QStringLiteral("Ⅱ级（影响考生成绩，可稍后处理）")},
                                            {2, QStringLiteral("Ⅲ级（风险低，可忽略）")},
                                            {3, QString()},
                                            {-1, QString()}};
    for (const auto &level : levels) {
        // Setting level 2 before each level proves that setLevel replaces the text. Levels 3 and
        // -1 are expected to blank the label, not keep the previous text.
        title.setLevel(2);
        title.setLevel(level.first);
        QCOMPARE(labelText(&title, "riskTitleLabel"), level.second);
    }
}

void TestExceptionPanel::refillLeavesOnlyNewChildren_data()
{
    QTest::addColumn<QStringList>("fills");
    QTest::addColumn<QString>("contents");
    QTest::addColumn<int>("children");
    // Each fill is "kind count". Optional and hand-choose fills share the "widget" container, so
    // the expected child count is that of the last fill, for example 3 after "optional 3".
    QTest::newRow("optional twice") << QStringList{"optional 2", "optional 1"} << "widget" << 1;
    QTest::newRow("hand-choose twice") << QStringList{"hand 2", "hand 1"} << "widget" << 1;
    QTest::newRow("optional after hand-choose") << QStringList{"hand 2", "optional 3"} << "widget" << 3;
    QTest::newRow("hand-choose after optional") << QStringList{"optional 2", "hand 1"} << "widget" << 1;
    QTest::newRow("objective twice") << QStringList{"objective 3", "objective 2"} << "widget_2" << 2;
    QTest::newRow("subjective twice") << QStringList{"subjective 2", "subjective 3"} << "subjectWidget" << 3;
    QTest::newRow("emptied") << QStringList{"objective 3", "objective 0"} << "widget_2" << 0;
}

// Every filling deletes the children of the one before, each exactly once.
void TestExceptionPanel::refillLeavesOnlyNewChildren()
{
    QFETCH(QStringList, fills);
    QFETCH(QString, contents);
    QFETCH(int, children);

    RWExceptionPanel panel;
    // A QPointer becomes null when its widget is deleted, so these detect whether earlier children
    // survived the refill.
    QList<QPointer<QWidget>> earlier;
    for (const QString &fill : fills) {
        const QString kind = fill.section(QLatin1Char(' '), 0, 0);
        const int count = fill.section(QLatin1Char(' '), 1).toInt();
        if (kind == QLatin1String("optional"))
            panel.setOptionalExceptions(choiceGroups(count));
        else if (kind == QLatin1String("hand"))
            panel.setHandChooseExceptions(choiceGroups(count));
        else if (kind == QLatin1String("objective"))
            panel.setObjectExceptions(objectives(count));
        else
            panel.setSubjectExceptions(writtenAnswers(count));
        // Compares addresses to skip the last fill, whose widgets are meant to stay.
        if (&fill != &fills.constLast()) {
            for (QWidget *child : panel.findChild<QWidget *>(contents)->findChildren<QWidget *>())
                earlier << child;
        }
    }
    // Runs pending deleteLater calls first, so children scheduled for deletion are gone before the
    // pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    QWidget *page = panel.findChild<QWidget *>(contents);
    QCOMPARE(page->layout()->count(), children);
    const QWidgetList direct = page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(direct.size(), children);
    for (const QPointer<QWidget> &old : qAsConst(earlier))
        QVERIFY2(old.isNull(), qPrintable(old ? old->metaObject()->className() : QString()));
    // Only the new children's own widgets are left beneath the page.
    int expected = 0;
    // Adds each direct child plus everything beneath it. A widget that sits under the page some
    // other way, such as beneath a non-widget child object, makes this total differ from the
    // recursive count.
    for (QWidget *child : direct)
        expected += 1 + child->findChildren<QWidget *>().size();
    QCOMPARE(page->findChildren<QWidget *>().size(), expected);
}

void TestExceptionPanel::screenshots()
{
    // Every shot uses the same size and exam number so images stay comparable. QVERIFY here
    // returns only from the lambda, so a failed capture is recorded and the remaining shots still
    // run.
    const auto shoot = [](RWExceptionPanel &panel, int page, const QString &name) {
        panel.setPage(page);
        panel.setExamNumber(QStringLiteral("20260042"));
        panel.resize(250, 657);
        panel.show();
        QVERIFY(DeskTest::screenshot(&panel, QStringLiteral("widgets"), name));
    };
    {
        RWExceptionPanel panel;
        // Group 1's val 2 chooses the second ix. Group 2's val 5 sets bits 0 and 2, choosing the
        // first and third ix.
        panel.setOptionalExceptions({choiceGroup(1, 1, {21, 22, 23, 24, 25}, {40, 41, 42, 43, 44}, 2),
                                     choiceGroup(2, 2, {26, 27, 28}, {45, 46, 47}, 5)});
        shoot(panel, 0, QStringLiteral("panel_optional.png"));
    }
    {
        RWExceptionPanel panel;
        panel.setHandChooseExceptions(
            {choiceGroup(1, 1, {21, 22, 23}, {40, 41, 42}, 2, {{QStringLiteral("41"), 7.5}})});
        shoot(panel, 0, QStringLiteral("panel_handchoose.png"));
    }
    {
        RWExceptionPanel panel;
        panel.setObjectExceptions({objective(1, QStringLiteral("SingleChoice"), 4, QStringLiteral("B")),
                                   objective(2, QStringLiteral("MultiChoice"), 4, QStringLiteral("ACD")),
                                   objective(3, QStringLiteral("Judge"), 2, QStringLiteral("T")),
                                   objective(4, QStringLiteral("SingleChoice"), 5, QStringLiteral("E"))});
        shoot(panel, 1, QStringLiteral("panel_objective.png"));
    }
    {
        RWExceptionPanel panel;
        panel.setSubjectExceptions(writtenAnswers(3));
        shoot(panel, 2, QStringLiteral("panel_subjective.png"));
    }
    // Level 3 is captured too, showing the blank label that riskTitleLevels expects.
    for (int level : {0, 1, 2, 3}) {
        RiskTitle title;
        title.setLevel(level);
        title.show();
        QVERIFY(DeskTest::screenshot(&title, QStringLiteral("widgets"), QStringLiteral("risktitle_%1.png").arg(level)));
    }
}

DESK_TEST_MAIN(TestExceptionPanel)
#include "tst_exceptionpanel.moc"
