/*
 * Checks how RWScoreUtil reads a standard-answer reply into its table and turns answer masks into
 * scores. It also covers the key format from getTopicKey, type names, a student's total and the
 * change tracking in UnsavedScoreInfo. initTestCase loads kReply once into the shared m_util,
 * which the data-driven tests then query; tests that need their own table build a local
 * RWScoreUtil. Rows give answers as bit masks, with 1 for A, 2 for B and 4 for C, as the row names
 * use them.
 */
#include "GlobalData.h"
#include "RWScoreUtil.h"
#include "RWStudentInfo.h"
#include "UnsavedScoreInfo.h"

#include <QtTest>

namespace {

// Item 5: single choice C for 2; item 6: multiple choice A+B for 4 with 2
// for a partial answer; item 7: the same with one rule; item 8: A+B with
// rules and no rule for A; items 9, 10: judges; 11, 12: special types;
// 13: a single choice without a score; 17: written answer in two parts.
const char *kReply = R"({"code":0,"data":[
    {"ix":5,"num":3,"score":2,"type":"SingleChoice","val":4},
    {"ix":6,"num":6,"score":4,"type":"MultiChoice","val":3,"missScore":2},
    {"ix":7,"num":7,"score":4,"type":"MultiChoice","val":3,"missScore":2,"scoreRules":[{"val":1,"score":1.5}]},
    {"ix":8,"num":8,"score":4,"type":"MultiChoice","val":7,"scoreRules":[{"val":3,"score":3},{"val":6},{"score":9}]},
    {"ix":9,"num":9,"score":2,"type":"Judge","val":1},
    {"ix":11,"num":11,"score":3,"type":"SingleChoice","val":1,"specialType":1},
    {"ix":12,"num":12,"score":3,"type":"SingleChoice","val":1,"specialType":2},
    {"ix":13,"num":13,"type":"SingleChoice","val":1},
    {"ix":14,"num":14,"type":"SingleChoice","val":1,"specialType":2},
    {"ix":17,"num":17,"blockIndex":2,"score":10,"type":"AnswerQuestion"},
    {"ix":17,"num":17,"blockIndex":0,"score":6,"type":"Composition"},
    {"ix":18,"num":18,"score":6,"type":"EnglishComposition"},
    {"ix":19,"num":19,"score":6,"type":"FillBlank"}]})";

// Builds an entry for UnsavedScoreInfo with only ix, type, val, score and blockIndex set; the
// default blockIndex "0" makes getTopicKey give the bare ix.
RightAnswerInfo answer(int ix, const QString &type, int val, float score, const QString &blockIndex = "0")
{
    RightAnswerInfo info;
    info.ix = ix;
    info.type = type;
    info.val = val;
    info.score = score;
    info.blockIndex = blockIndex;
    return info;
}

// Objective items of a student as (ix, answer mask).
using Marks = QVector<QPair<int, int>>;

} // namespace

class TestScoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void topicKey_data();
    void topicKey();
    void replyFillsTable();
    void replyReplacesTable();
    void rejectedReplies();
    void objectScore_data();
    void objectScore();
    void typeNames();
    void totalScore_data();
    void totalScore();
    void unsavedScores();

private:
    RWScoreUtil m_util;
};

void TestScoring::initTestCase()
{
    // Nothing here may reach a real service.
    GlobalData::setBaseUrl(QStringLiteral("http://127.0.0.1:9/exam-scan-webapp/api/scan/"));
    // The reply must be accepted here, since every objectScore, typeNames and totalScore row reads
    // this table.
    QVERIFY(m_util.setRightAnswer(kReply));
}

void TestScoring::topicKey_data()
{
    QTest::addColumn<int>("ix");
    QTest::addColumn<QString>("blockIndex");
    QTest::addColumn<QString>("key");
    // Both "0" and "" give the bare ix, and any other part gives ix-part, as in "12-2"; ix 0 is
    // not special and gives "0-3".
    QTest::newRow("whole question") << 12 << "0" << "12";
    QTest::newRow("no block index") << 12 << "" << "12";
    QTest::newRow("part 2") << 12 << "2" << "12-2";
    QTest::newRow("ix 0") << 0 << "3" << "0-3";
}

void TestScoring::topicKey()
{
    QFETCH(int, ix);
    QFETCH(QString, blockIndex);
    QFETCH(QString, key);
    QCOMPARE(getTopicKey(ix, blockIndex), key);
}

void TestScoring::replyFillsTable()
{
    const QMap<QString, RightAnswerInfo> table = m_util.answers();
    // The two ix 17 entries do not collide: blockIndex 2 gives key "17-2" and blockIndex 0 gives
    // "17".
    QVERIFY(table.contains("5"));
    QVERIFY(table.contains("17-2"));
    QVERIFY(table.contains("17"));
    const RightAnswerInfo five = table.value("5");
    QCOMPARE(five.num, 3);
    QCOMPARE(five.score, 2.0f);
    QCOMPARE(five.type, QStringLiteral("SingleChoice"));
    QCOMPARE(five.val, 4);
    // Entry 5 has no blockIndex in the reply and is stored with "0".
    QCOMPARE(five.blockIndex, QStringLiteral("0"));
    QCOMPARE(table.value("17-2").blockIndex, QStringLiteral("2"));

    const RightAnswerInfo eight = table.value("8");
    // Rule fields missing from the reply read as 0: the second rule has no score and the third has
    // no val.
    QCOMPARE(eight.scoreRules.size(), 3);
    QCOMPARE(eight.scoreRules.at(1).val, 6);
    QCOMPARE(eight.scoreRules.at(1).score, 0.0f);
    QCOMPARE(eight.scoreRules.at(2).val, 0);

    // Part "" is found under key "17", the same as part "0"; ix 13 is in the table without a score
    // and gives -1, like the absent ix 99, whose getRightAnswer entry also carries score -1.
    QCOMPARE(m_util.getScore(17, "2"), 10.0);
    QCOMPARE(m_util.getScore(17, ""), 6.0);
    QCOMPARE(m_util.getScore(13, "0"), -1.0);
    QCOMPARE(m_util.getScore(99, "0"), -1.0);
    QCOMPARE(m_util.getRightAnswer(99, "0").score, -1.0f);
}

void TestScoring::replyReplacesTable()
{
    RWScoreUtil util;
    QVERIFY(util.setRightAnswer(R"({"code":0,"data":[{"ix":1,"score":2},{"ix":2,"score":3}]})"));
    QVERIFY(util.setRightAnswer(R"({"code":0,"data":[{"ix":2,"score":5},{"ix":3,"score":1},{"ix":3,"score":7}]})"));
    const QMap<QString, RightAnswerInfo> table = util.answers();
    // The second reply replaces the table as a whole, so key "1" from the first reply is gone
    // rather than merged.
    QCOMPARE(table.keys(), (QList<QString>{"2", "3"}));
    QCOMPARE(table.value("2").score, 5.0f);
    // Within one reply the later element wins.
    QCOMPARE(table.value("3").score, 7.0f);
}

void TestScoring::rejectedReplies()
{
    RWScoreUtil util;
    QVERIFY(util.setRightAnswer(R"({"code":0,"data":[{"ix":1,"score":2}]})"));

    // Replies with code 1 or with no code are refused without setting errorText, and the table
    // keeps its one key "1".
    QVERIFY(!util.setRightAnswer(R"({"code":1,"data":[{"ix":9,"score":2}]})"));
    QVERIFY(!util.setRightAnswer(R"({"data":[{"ix":9,"score":2}]})"));
    QVERIFY(util.errorText().isEmpty());
    // An array parses but is no object; of these rejections, only this one sets errorText.
    QVERIFY(!util.setRightAnswer("[1,2]"));
    QCOMPARE(util.errorText(), QStringLiteral("setRightAnswer --> !json_doc.isObject()"));
    // An empty reply is refused too, and lastReply() is empty afterwards.
    QVERIFY(!util.setRightAnswer(QByteArray()));
    QCOMPARE(util.lastReply(), QByteArray());
    // Code 0 with no data is accepted, yet the table is left unchanged with its key "1".
    QVERIFY(util.setRightAnswer(R"({"code":0})"));
    QCOMPARE(util.answers().keys(), QList<QString>{"1"});
}

void TestScoring::objectScore_data()
{
    QTest::addColumn<int>("ix");
    QTest::addColumn<int>("mask");
    QTest::addColumn<double>("score");
    // Item 5 is a single choice with val 4 (C), so only the exact mask 4 scores 2; mask 6 is C
    // plus B and gets 0.
    QTest::newRow("single, right") << 5 << 4 << 2.0;
    QTest::newRow("single, wrong") << 5 << 2 << 0.0;
    QTest::newRow("single, empty") << 5 << 0 << 0.0;
    QTest::newRow("single, right and more") << 5 << 6 << 0.0;
    // Item 6 wants A+B (val 3) for 4 points; a mask that is a non-empty part of it, 1 or 2, earns
    // missScore 2, while any bit outside val, such as C in mask 4 or 5, gives 0.
    QTest::newRow("multi A+B") << 6 << 3 << 4.0;
    QTest::newRow("multi A") << 6 << 1 << 2.0;
    QTest::newRow("multi B") << 6 << 2 << 2.0;
    QTest::newRow("multi C") << 6 << 4 << 0.0;
    QTest::newRow("multi A+C") << 6 << 5 << 0.0;
    QTest::newRow("multi empty") << 6 << 0 << 0.0;
    // Item 7 has the same val and missScore plus a rule worth 1.5 for mask 1; mask 2 matches no
    // rule and gets 0, so missScore is not used once rules exist, while the full mask 3 still
    // earns 4.
    QTest::newRow("rule A") << 7 << 1 << 1.5;
    QTest::newRow("rule, B has none") << 7 << 2 << 0.0;
    QTest::newRow("rule, standard") << 7 << 3 << 4.0;
    // For item 8, mask 3 matches the rule worth 3, mask 6 matches the rule without a score and
    // gets 0, and mask 1 has no rule and gets 0.
    QTest::newRow("rules A+B") << 8 << 3 << 3.0;
    QTest::newRow("rules, rule without score") << 8 << 6 << 0.0;
    QTest::newRow("rules, no rule for A") << 8 << 1 << 0.0;
    // Judge item 9 has val 1: mask 1 scores 2, while mask 2 or both marks (3) score 0.
    QTest::newRow("judge T") << 9 << 1 << 2.0;
    QTest::newRow("judge F") << 9 << 2 << 0.0;
    QTest::newRow("judge TF") << 9 << 3 << 0.0;
    // specialType 1 on item 11 gives 0 even for the standard mask, while specialType 2 on item 12
    // gives the full 3 for any mask, whether empty or wrong.
    QTest::newRow("scores nothing, standard") << 11 << 1 << 0.0;
    QTest::newRow("full for all, empty") << 12 << 0 << 3.0;
    QTest::newRow("full for all, wrong") << 12 << 8 << 3.0;
    // Without a score in the reply, items 13 and 14 give 0 even when matched or marked full for
    // all, and an ix missing from the table gives 0 here, not the -1 that getScore returns.
    QTest::newRow("no score, standard") << 13 << 1 << 0.0;
    QTest::newRow("no score, full for all") << 14 << 0 << 0.0;
    QTest::newRow("no standard answer") << 99 << 1 << 0.0;
    QTest::newRow("no standard answer, empty") << 99 << 0 << 0.0;
}

void TestScoring::objectScore()
{
    QFETCH(int, ix);
    QFETCH(int, mask);
    QFETCH(double, score);
    QCOMPARE(m_util.getObjectScore(ix, QString(), mask), score);
}

void TestScoring::typeNames()
{
    // Parts 2 and 0 of item 17 get different names because their types are AnswerQuestion and
    // Composition; EnglishComposition on item 18 shares the Composition name, and FillBlank on
    // item 19 gets the same name as a missing ix.
    QCOMPARE(m_util.getTypeName(17, "2"), QStringLiteral("解答题"));
    QCOMPARE(m_util.getTypeName(17, "0"), QStringLiteral("作文题"));
    QCOMPARE(m_util.getTypeName(18, "0"), QStringLiteral("作文题"));
    QCOMPARE(m_util.getTypeName(19, "0"), QStringLiteral("未知"));
    QCOMPARE(m_util.getTypeName(99, "0"), QStringLiteral("未知"));
}

void TestScoring::totalScore_data()
{
    QTest::addColumn<Marks>("objects");
    QTest::addColumn<QVector<float>>("blanks");
    QTest::addColumn<QVector<float>>("written");
    QTest::addColumn<double>("total");
    QTest::newRow("nothing") << Marks() << QVector<float>() << QVector<float>() << 0.0;
    // Item 5 with mask 4 gives 2 and item 6 with mask 4 gives 0, because C is outside A+B; adding
    // the written 5 gives 7, so the written -1 is skipped rather than subtracted.
    QTest::newRow("objective 2 and 0, written 5 and -1")
        << Marks{{5, 4}, {6, 4}} << QVector<float>() << QVector<float>{5, -1} << 7.0;
    // Partial credit on item 6 gives 2, the rule on item 7 gives 1.5 and the judge gives 2, for
    // 5.5.
    QTest::newRow("partial credit and rule") << Marks{{6, 1}, {7, 1}, {9, 1}} << QVector<float>() << QVector<float>()
                                             << 5.5;
    // Fill-in scores 1.5 and 0 plus written scores 2 and 0.5 sum to 4.
    QTest::newRow("fill-in and written") << Marks() << QVector<float>{1.5f, 0} << QVector<float>{2, 0.5f} << 4.0;
    QTest::newRow("no standard score adds nothing") << Marks{{13, 1}, {14, 0}, {99, 1}} << QVector<float>()
                                                    << QVector<float>() << 0.0;
    // Item 11 scores 0, and the negative fill-in and written scores add nothing, so the total is 0
    // rather than -4.
    QTest::newRow("negative scores only") << Marks{{11, 1}} << QVector<float>{-3} << QVector<float>{-1} << 0.0;
    // Item 12 with nothing marked still earns its full 3, and the written -1 is skipped.
    QTest::newRow("full for all, nothing marked") << Marks{{12, 0}} << QVector<float>() << QVector<float>{-1}
                                                  << 3.0;
}

void TestScoring::totalScore()
{
    QFETCH(Marks, objects);
    QFETCH(QVector<float>, blanks);
    QFETCH(QVector<float>, written);
    QFETCH(double, total);
    // Fill-in items get ix 30 and up and written items ix 40 and up, none of them in the answer
    // table, so the expected totals show that those scores come from the student's own score
    // fields.
    RWStudentInfo student;
    for (const auto &mark : objects) {
        ObjectInfo item;
        item.ix = mark.first;
        item.val = mark.second;
        student.objects.insert(item.ix, item);
    }
    for (int i = 0; i < blanks.size(); ++i) {
        FillBlankInfo item;
        item.ix = 30 + i;
        item.score = blanks.at(i);
        student.fillBlanks.insert(getTopicKey(item.ix, item.blockIndex), item);
    }
    for (int i = 0; i < written.size(); ++i) {
        AnswerQuestionInfo item;
        item.ix = 40 + i;
        item.score = written.at(i);
        student.answerQuestions.insert(getTopicKey(item.ix, item.blockIndex), item);
    }
    QCOMPARE(m_util.getTotalScore(student), total);
}

void TestScoring::unsavedScores()
{
    UnsavedScoreInfo unsaved;
    // addModify takes the new entry first and the old second: equal entries record nothing, while
    // a new score of 6 against an old 5 records key "13" with score 6.
    unsaved.addModify(answer(13, "AnswerQuestion", 0, 5), answer(13, "AnswerQuestion", 0, 5));
    QCOMPARE(unsaved.modifiedCount(), 0);

    unsaved.addModify(answer(13, "AnswerQuestion", 0, 6), answer(13, "AnswerQuestion", 0, 5));
    QCOMPARE(unsaved.modifiedCount(), 1);
    QCOMPARE(unsaved.modifiedScores().value("13").score, 6.0f);

    unsaved.addModify(answer(17, "FillBlank", 0, 2, "2"), answer(17, "FillBlank", 0, 1, "2"));
    // Item 5 keeps score 2 but changes val from 4 to 2, which also counts as a change.
    unsaved.addModify(answer(5, "SingleChoice", 2, 2), answer(5, "SingleChoice", 4, 2));
    QCOMPARE(unsaved.modifiedScores().keys(), (QList<QString>{"13", "17-2", "5"}));

    // Changing back forgets the item.
    unsaved.addModify(answer(5, "SingleChoice", 4, 2), answer(5, "SingleChoice", 4, 2));
    unsaved.addModify(answer(13, "AnswerQuestion", 0, 5), answer(13, "AnswerQuestion", 0, 5));
    QCOMPARE(unsaved.modifiedScores().keys(), QList<QString>{"17-2"});

    // An item that had no score, or another type, is always kept.
    unsaved.addModify(answer(20, "AnswerQuestion", 0, -1), answer(20, "AnswerQuestion", 0, -1));
    unsaved.addModify(answer(21, "Composition", 0, 3), answer(21, "Composition", 0, 3));
    // Three entries remain: "17-2", item 20 with an unchanged score of -1, and item 21 with the
    // unchanged Composition type.
    QCOMPARE(unsaved.modifiedCount(), 3);

    unsaved.clear();
    QCOMPARE(unsaved.modifiedCount(), 0);
    // The old value alone is not a change.
    unsaved.addModify(answer(9, "Judge", 1, 2), answer(9, "Judge", 1, 2));
    QCOMPARE(unsaved.modifiedCount(), 0);
}

QTEST_MAIN(TestScoring)
#include "tst_score_scoring.moc"
