/*
 * Tests JVDealScanResult::BuildSubjectDataJson on result records built by hand, without running
 * the engine. Helpers fill objective questions, written-answer items and optional-group items.
 * Each test parses the JSON with SubjectFixture::parse and checks one member: "data" for objective
 * questions, "subjectData" for fill blanks and written answers, "chooseTopicRet" for optional
 * groups, or the top-level members. The chosen map passed in is also an output: the builder adds
 * entries for optional questions and keeps those already there. initTestCase installs the subject
 * fixture, whose card and standard answers decide group membership, scores and exception flags, so
 * it must run first.
 */
#include "JVDealScanResult.h"
#include "RWSubjectInfo.h"
#include "RwOmr.h"
#include "SubjectFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using ChosenMap = QMap<QString, SubjectExceptItem>;

namespace {

std::unique_ptr<RwOmrResult> newResult()
{
    return std::make_unique<RwOmrResult>();
}

// pos is the slot in the record's question array, independent of ix. ix and num get the same
// value, and chosenCount gets the number of marks given.
void setQuestion(RwOmrResult &result, int pos, int ix, int type, int val,
                 const QVector<QPair<int, float>> &marks = {})
{
    RwOmrQuestion &q = result.questions[pos];
    q.ix = ix;
    q.num = ix;
    q.type = type;
    q.val = val;
    q.chosenCount = marks.size();
    for (int i = 0; i < marks.size(); ++i)
        q.chosen[i] = {marks[i].first, marks[i].second};
}

// nums copies ixs, so element numbers equal question numbers unless a test overwrites nums.
RwOmrAnswerItem answerItem(const std::vector<int> &ixs, float score, int blockIndex, bool flag = false)
{
    RwOmrAnswerItem item;
    item.ixs = ixs;
    item.nums = ixs;
    item.score = score;
    item.blockIndex = blockIndex;
    item.isException = flag;
    return item;
}

// "ix/num/score/chosen,..." -> the items of one optional-question group.
std::vector<RwOmrChooseItem> chooseItems(const QString &text)
{
    std::vector<RwOmrChooseItem> items;
    // Fields are ix, num, score, chosen; e.g. "16/16/200/1" is question 16 scored 200 and chosen.
    // A fourth field other than "1" means not chosen, and an empty text gives no items.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char('/'));
        items.push_back({f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3] == QLatin1String("1")});
    }
    return items;
}

// E.g. the integer array [15, 16] gives "15,16".
QString joined(const QJsonArray &array)
{
    QStringList parts;
    for (const QJsonValue &v : array)
        parts << QString::number(v.toInt());
    return parts.join(QLatin1Char(','));
}

// "ix-blockIndex" of every written-answer element, in order.
QString writtenAnswers(const QJsonObject &root)
{
    QStringList parts;
    for (const QJsonValue &v : root.value(QLatin1String("subjectData")).toArray()) {
        const QJsonObject o = v.toObject();
        // Only written answers count, so fill blanks in the same array are skipped.
        if (o.value(QLatin1String("type")).toString() == QLatin1String("AnswerQuestion"))
            parts << QStringLiteral("%1-%2").arg(o.value(QLatin1String("ix")).toInt()).arg(o.value(QLatin1String("blockIndex")).toInt());
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestSubjectDataJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(SubjectFixture::install());
    }

    // Even with nothing recognised every member must be present: the three lists as empty arrays
    // and barcode as an empty string rather than null. The text must also be compact, with no
    // spaces or line breaks.
    void emptyResultKeepsEveryMember()
    {
        auto result = newResult();
        result->zoom = 0.3;
        ChosenMap chosen;
        const QByteArray json = JVDealScanResult::BuildSubjectDataJson(*result, chosen);
        QVERIFY(!json.contains(' ') && !json.contains('\n'));
        const QJsonObject root = SubjectFixture::parse(json);
        QCOMPARE(root.value("zoomparam").toDouble(), 0.3);
        QCOMPARE(root.value("barcode"), QJsonValue(QString()));
        QCOMPARE(root.value("QRCode").toString(), QStringLiteral("test"));
        for (const char *key : {"data", "subjectData", "chooseTopicRet"}) {
            QVERIFY2(root.value(QLatin1String(key)).isArray(), key);
            QVERIFY2(root.value(QLatin1String(key)).toArray().isEmpty(), key);
        }
        QVERIFY(chosen.isEmpty());
    }

    void questionListEndsAtTypeZero()
    {
        auto result = newResult();
        // Types cycle through 1 to 8, so no slot has type 0. With every slot filled, 1000 entries
        // come out, the last with ix 1000.
        for (int i = 0; i < RwOmrMaxQuestions; ++i)
            setQuestion(*result, i, i + 1, 1 + i % 8, 1);
        ChosenMap chosen;
        QJsonArray data = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("data").toArray();
        QCOMPARE(data.size(), 1000);
        QCOMPARE(data.last().toObject().value("ix").toInt(), 1000);

        // A type-0 slot ends the list: slots 0 to 4 are written and the filled slots after it are
        // ignored.
        result->questions[5].type = 0;
        data = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("data").toArray();
        QCOMPARE(data.size(), 5);
    }

    void questionTypeNames()
    {
        // Codes 1 to 8 each have a name; 9 and -1 both come out as TypeInvalid.
        const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
        auto result = newResult();
        for (int i = 0; i < 10; ++i)
            setQuestion(*result, i, 40 + i, codes[i], i);
        ChosenMap chosen;
        const QJsonArray data = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("data").toArray();
        QStringList names;
        for (const QJsonValue &v : data)
            names << v.toObject().value("type").toString();
        QCOMPARE(names, QStringList({"SingleChoice", "MultiChoice", "Judge", "FillBlank", "AnswerQuestion",
                                     "Composition", "EnglishComposition", "Object", "TypeInvalid", "TypeInvalid"}));
        const QJsonObject third = data.at(2).toObject();
        QCOMPARE(third.value("ix").toInt(), 42);
        QCOMPARE(third.value("num").toInt(), 42);
        QCOMPARE(third.value("val").toInt(), 2);
    }

    void chosenMarks_data()
    {
        // Counts from 0 to 30 are written as given; 31 and -1 are treated as no marks at all.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two, in engine order") << 2 << 2;
        QTest::newRow("thirty") << 30 << 30;
        QTest::newRow("thirty-one is not trusted") << 31 << 0;
        QTest::newRow("negative") << -1 << 0;
    }

    void chosenMarks()
    {
        QFETCH(int, count);
        QFETCH(int, expected);
        auto result = newResult();
        setQuestion(*result, 0, 2, 1, 6);
        for (int i = 0; i < RwOmrMaxChosen; ++i)
            result->questions[0].chosen[i] = {RwOmrMaxChosen - i, 100.25f + i};
        result->questions[0].chosenCount = count;
        ChosenMap chosen;
        const QJsonArray marks = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen))
                                     .value("data").toArray().at(0).toObject().value("chosen").toArray();
        QCOMPARE(marks.size(), expected);
        for (int i = 0; i < expected; ++i) {
            QCOMPARE(marks.at(i).toObject().value("idx").toInt(), RwOmrMaxChosen - i);
            QCOMPARE(marks.at(i).toObject().value("score").toDouble(), 100.25 + i);
        }
    }

    void zoomAndMarkValuesKeepTheirDigits()
    {
        auto result = newResult();
        result->zoom = 0.3;
        setQuestion(*result, 0, 1, 1, 1, {{0, 0.1f}});
        ChosenMap chosen;
        const QJsonObject root = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen));
        // zoomparam must read back as exactly 0.3, while the mark must equal 0.1f widened to
        // double rather than 0.1. Neither value may be rounded on the way.
        QCOMPARE(root.value("zoomparam").toDouble(), 0.3);
        const double mark = root.value("data").toArray().at(0).toObject().value("chosen").toArray().at(0).toObject().value("score").toDouble();
        QCOMPARE(mark, double(0.1f));
    }

    // The card's group 1 lists questions 15 and 16. Every row's result also
    // has written answers for 15 and 16 (part 0) and for 15 part 1.
    void optionalGroups_data()
    {
        // ixList and omrScores follow ascending question number whatever the item order, as the
        // first row shows with 16 before 15. val sets bit 1 for question 15 and bit 2 for 16 when
        // chosen, but not for group 9, which the card lacks. chosenKeys are the map entries the
        // builder adds, and written is the expected "ix-blockIndex" list.
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("ixList");
        QTest::addColumn<QString>("omrScores");
        QTest::addColumn<int>("val");
        QTest::addColumn<QStringList>("chosenKeys");
        QTest::addColumn<QString>("written");

        // Only block 0 of an unchosen question is dropped; 15-1 stays in every row.
        QTest::newRow("second chosen, listed out of order")
            << 1 << "16/16/200/1,15/15/12/0" << "15,16" << "12,200" << 2
            << QStringList{"16-16-0"} << "16-0,15-1";
        QTest::newRow("both chosen")
            << 1 << "15/15/190/1,16/16/200/1" << "15,16" << "190,200" << 3
            << QStringList{"15-15-0", "16-16-0"} << "15-0,16-0,15-1";
        // With nothing chosen, 15 enters the map and 16's answer is dropped as though 15 had been
        // chosen.
        QTest::newRow("none chosen: the first stands in")
            << 1 << "16/16/20/0,15/15/12/0" << "15,16" << "12,20" << 0
            << QStringList{"15-15-0"} << "15-0,15-1";
        // In this row and the next two, every item enters the map, chosen or not, and no written
        // answer is dropped.
        QTest::newRow("chosen question the card does not list adds no bit")
            << 1 << "15/15/210/1,40/40/200/1" << "15,40" << "210,200" << 1
            << QStringList{"15-15-0", "40-40-0"} << "15-0,16-0,15-1";
        QTest::newRow("only an unlisted question chosen")
            << 1 << "40/40/200/1,15/15/10/0" << "15,40" << "10,200" << 0
            << QStringList{"15-15-0", "40-40-0"} << "15-0,16-0,15-1";
        QTest::newRow("group the card does not have")
            << 9 << "15/15/10/0,16/16/200/1" << "15,16" << "10,200" << 0
            << QStringList{"15-15-0", "16-16-0"} << "15-0,16-0,15-1";
        QTest::newRow("group without items")
            << 1 << "" << "" << "" << 0
            << QStringList{} << "15-0,16-0,15-1";
    }

    void optionalGroups()
    {
        QFETCH(int, group);
        QFETCH(QString, items);
        QFETCH(QString, ixList);
        QFETCH(QString, omrScores);
        QFETCH(int, val);
        QFETCH(QStringList, chosenKeys);
        QFETCH(QString, written);

        auto result = newResult();
        // The group has mode 1, which the output is expected to echo.
        result->chooseGroups.push_back({group, 1, chooseItems(items)});
        result->answerItems.push_back(answerItem({15}, 6, 0));
        result->answerItems.push_back(answerItem({16}, 7, 0));
        result->answerItems.push_back(answerItem({15}, 3, 1));

        // Entries already in the map stay; a chosen question replaces its own.
        ChosenMap chosen;
        chosen.insert(QStringLiteral("99-99-0"), SubjectExceptItem(99, 99, QStringLiteral("0")));
        chosen.insert(QStringLiteral("16-16-0"), SubjectExceptItem(1, 1, QStringLiteral("7")));
        const QJsonObject root = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen));

        const QJsonArray rets = root.value("chooseTopicRet").toArray();
        QCOMPARE(rets.size(), 1);
        const QJsonObject ret = rets.at(0).toObject();
        QCOMPARE(ret.value("chooseTopicGroup").toInt(), group);
        QCOMPARE(ret.value("chooseTopicMode").toInt(), 1);
        QCOMPARE(ret.value("topicType").toString(), QStringLiteral("AnswerQuestion"));
        QCOMPARE(ret.value("blockIndex"), QJsonValue(0));
        QCOMPARE(joined(ret.value("ixList").toArray()), ixList);
        QCOMPARE(joined(ret.value("numList").toArray()), ixList);
        QCOMPARE(joined(ret.value("omrScoreList").toArray()), omrScores);
        QCOMPARE(ret.value("val").toInt(), val);

        // QMap keys come sorted, so the expectation is the added keys plus the two entries put in
        // beforehand, sorted. "16-16-0" is counted once whether or not the builder replaced it.
        QStringList expectedKeys = chosenKeys;
        expectedKeys << "99-99-0";
        if (!expectedKeys.contains("16-16-0"))
            expectedKeys << "16-16-0";
        expectedKeys.sort();
        QCOMPARE(chosen.keys(), expectedKeys);
        // A replaced "16-16-0" must now hold ix 16, num 16 and block 0, not the placeholder 1, 1,
        // "7".
        for (const QString &key : chosenKeys) {
            const SubjectExceptItem item = chosen.value(key);
            QCOMPARE(QStringLiteral("%1-%2-%3").arg(item.ix).arg(item.num).arg(item.blockIndex), key);
        }
        // Written answers keep the order of the record's answer items, minus the dropped ones.
        QCOMPARE(writtenAnswers(root), written);
    }

    void groupsKeepEngineOrder()
    {
        // Groups stay in the record's order, 2 before 1, each with its own mode. In the second
        // group question 15 alone is chosen, giving val 1.
        auto result = newResult();
        result->chooseGroups.push_back({2, 1, chooseItems("21/21/200/1")});
        result->chooseGroups.push_back({1, 2, chooseItems("15/15/200/1")});
        ChosenMap chosen;
        const QJsonArray rets = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("chooseTopicRet").toArray();
        QCOMPARE(rets.size(), 2);
        QCOMPARE(rets.at(0).toObject().value("chooseTopicGroup").toInt(), 2);
        QCOMPARE(rets.at(1).toObject().value("chooseTopicMode").toInt(), 2);
        QCOMPARE(rets.at(1).toObject().value("val").toInt(), 1);
    }

    // "3.2.1" gives block 2 and score 1.5. A two-part key, an empty middle part or an empty key
    // gives block 0 and 2.5, and "3.x.1" gives block 0 and 0. A wrong answer keeps its block but
    // scores 0, as does a question without a standard score, and question 4 must score 0.1f
    // widened to double.
    void fillBlanks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("ix");
        QTest::addColumn<bool>("isRight");
        QTest::addColumn<int>("blockIndex");
        QTest::addColumn<double>("score");

        QTest::newRow("three parts") << "3.2.1" << 3 << true << 2 << 1.5;
        QTest::newRow("two parts") << "3.2" << 3 << true << 0 << 2.5;
        QTest::newRow("empty second part") << "3..1" << 3 << true << 0 << 2.5;
        QTest::newRow("no number in second part") << "3.x.1" << 3 << true << 0 << 0.0;
        QTest::newRow("empty key") << "" << 3 << true << 0 << 2.5;
        QTest::newRow("wrong answer") << "3.2.1" << 3 << false << 2 << 0.0;
        QTest::newRow("no standard score earns nothing") << "5.0.1" << 5 << true << 0 << 0.0;
        QTest::newRow("single precision") << "4.0.1" << 4 << true << 0 << double(0.1f);
    }

    void fillBlanks()
    {
        QFETCH(QString, key);
        QFETCH(int, ix);
        QFETCH(bool, isRight);
        QFETCH(int, blockIndex);
        QFETCH(double, score);

        auto result = newResult();
        // num is ix + 100 so that swapping ix and num in the output would be caught.
        result->fillBlanks.push_back({key.toStdString(), ix, ix + 100, isRight});
        ChosenMap chosen;
        const QJsonArray items = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("subjectData").toArray();
        QCOMPARE(items.size(), 1);
        const QJsonObject item = items.at(0).toObject();
        QCOMPARE(item.value("ix").toInt(), ix);
        QCOMPARE(item.value("num").toInt(), ix + 100);
        QCOMPARE(item.value("type").toString(), QStringLiteral("FillBlank"));
        QCOMPARE(item.value("isRight"), QJsonValue(isRight));
        QCOMPARE(item.value("blockIndex"), QJsonValue(blockIndex));
        QCOMPARE(item.value("score").toDouble(), score);
        // Fill blanks carry isRight and no isException; answer items, below, carry the reverse.
        QVERIFY(!item.contains("isException"));
    }

    // isException is expected for a score of 0 or less, an engine flag, a score above the full
    // score, or a question without a standard answer. For question 13, 4 and 10 pass while 12 is
    // flagged. Question 17 at 15 passes in block 1 but is flagged in block 2, so each block has
    // its own limit.
    void answerItems_data()
    {
        QTest::addColumn<int>("ix");
        QTest::addColumn<int>("blockIndex");
        QTest::addColumn<float>("score");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("isException");

        QTest::newRow("zero") << 13 << 0 << 0.0f << false << true;
        QTest::newRow("negative") << 13 << 0 << -1.0f << false << true;
        QTest::newRow("within the full score") << 13 << 0 << 4.0f << false << false;
        QTest::newRow("flagged by the engine") << 13 << 0 << 4.0f << true << true;
        QTest::newRow("full score") << 13 << 0 << 10.0f << false << false;
        QTest::newRow("above the full score") << 13 << 0 << 12.0f << false << true;
        QTest::newRow("part 1 of a split question") << 17 << 1 << 15.0f << false << false;
        QTest::newRow("part 2 of a split question") << 17 << 2 << 15.0f << false << true;
        QTest::newRow("no standard answer") << 30 << 0 << 3.0f << false << true;
        QTest::newRow("fraction") << 13 << 0 << 0.1f << false << false;
    }

    void answerItems()
    {
        QFETCH(int, ix);
        QFETCH(int, blockIndex);
        QFETCH(float, score);
        QFETCH(bool, flag);
        QFETCH(bool, isException);

        auto result = newResult();
        result->answerItems.push_back(answerItem({ix}, score, blockIndex, flag));
        ChosenMap chosen;
        const QJsonArray items = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("subjectData").toArray();
        QCOMPARE(items.size(), 1);
        const QJsonObject item = items.at(0).toObject();
        QCOMPARE(item.value("ix").toInt(), ix);
        QCOMPARE(item.value("type").toString(), QStringLiteral("AnswerQuestion"));
        QCOMPARE(item.value("blockIndex"), QJsonValue(blockIndex));
        QCOMPARE(item.value("score").toDouble(), double(score));
        QCOMPARE(item.value("isException"), QJsonValue(isException));
        QVERIFY(!item.contains("isRight"));
    }

    void answerItemPositionsAndOrder()
    {
        auto result = newResult();
        // Fill blanks come first in the order given, 12 before 11, then the answer items. The
        // two-question item becomes two elements, 14 then 13, both scored 5 and paired with nums
        // 24 and 23.
        result->fillBlanks.push_back({"12.0.12", 12, 12, false});
        result->fillBlanks.push_back({"11.0.11", 11, 11, true});
        RwOmrAnswerItem pair = answerItem({14, 13}, 5, 0);
        pair.nums = {24, 23};
        result->answerItems.push_back(pair);
        // The lists should be parallel; the extra number is not written.
        RwOmrAnswerItem uneven = answerItem({15}, 6, 0);
        uneven.nums = {15, 16};
        result->answerItems.push_back(uneven);
        // An item with no question numbers gives no element.
        RwOmrAnswerItem noIx = answerItem({}, 6, 0);
        noIx.nums = {16};
        result->answerItems.push_back(noIx);

        ChosenMap chosen;
        const QJsonArray items = SubjectFixture::parse(JVDealScanResult::BuildSubjectDataJson(*result, chosen)).value("subjectData").toArray();
        QStringList order;
        for (const QJsonValue &v : items)
            order << QStringLiteral("%1/%2/%3").arg(v.toObject().value("type").toString()).arg(v.toObject().value("ix").toInt()).arg(v.toObject().value("num").toInt());
        QCOMPARE(order, QStringList({"FillBlank/12/12", "FillBlank/11/11", "AnswerQuestion/14/24",
                                     "AnswerQuestion/13/23", "AnswerQuestion/15/15"}));
        QCOMPARE(items.at(2).toObject().value("score").toDouble(), 5.0);
        QCOMPARE(items.at(3).toObject().value("score").toDouble(), 5.0);
    }

    // A result as the engine gives it for one sheet of the card fixture
    // produces the stored server AnswerInfo fixture, which the console's
    // reader takes in.
    void fixtureSheetReadBackByTheConsole()
    {
        auto result = newResult();
        result->zoom = 0.3;
        setQuestion(*result, 0, 1, 1, 1, {{0, 201.5f}});
        setQuestion(*result, 1, 2, 1, 6, {{1, 190}, {2, 180.25f}});
        setQuestion(*result, 2, 3, 1, 0);
        setQuestion(*result, 3, 4, 1, 8, {{3, 222}});
        setQuestion(*result, 4, 5, 1, 4, {{2, 199}});
        setQuestion(*result, 5, 6, 2, 3, {{0, 230}, {1, 228}});
        setQuestion(*result, 6, 7, 2, 12, {{2, 215}, {3, 219}});
        setQuestion(*result, 7, 8, 2, 0);
        setQuestion(*result, 8, 9, 3, 1, {{0, 240}});
        setQuestion(*result, 9, 10, 3, 3, {{0, 200}, {1, 205}});
        // Question 15 is the chosen one, so it is the only chosen-map entry. Question 16's written
        // answer is dropped, leaving 13, 14, 15, 17-1 and 17-2 for the console.
        result->chooseGroups.push_back({1, 1, chooseItems("16/16/12/0,15/15/210/1")});
        result->fillBlanks.push_back({"11.0.11", 11, 11, true});
        result->fillBlanks.push_back({"12.0.12", 12, 12, false});
        result->answerItems.push_back(answerItem({13}, 8.5f, 0));
        result->answerItems.push_back(answerItem({14}, 0, 0));
        result->answerItems.push_back(answerItem({15}, 6, 0));
        result->answerItems.push_back(answerItem({16}, 5, 0));
        result->answerItems.push_back(answerItem({17}, 3, 1));
        result->answerItems.push_back(answerItem({17}, 12, 2));

        ChosenMap chosen;
        const QByteArray json = JVDealScanResult::BuildSubjectDataJson(*result, chosen);
        // Parsed objects are compared, so member order and spacing in the stored fixture do not
        // matter.
        QCOMPARE(SubjectFixture::parse(json), SubjectFixture::parse(SubjectFixture::readFixture("answerinfo_server.json")));
        QCOMPARE(chosen.keys(), QStringList{"15-15-0"});

        RWStudentInfo *student = currentStudentInfo();
        student->reset();
        QVERIFY2(student->fromJson(json), qPrintable(student->errorText));
        QCOMPARE(student->zoomparam, 0.3f);
        QCOMPARE(student->objects.size(), 10);
        const ObjectInfo second = student->objects.value(2);
        QCOMPARE(second.val, 6);
        QCOMPARE(second.optionCnt, 4);
        QCOMPARE(second.chosen.size(), 2);
        QCOMPARE(second.chosen.at(0).score, 190);
        // Question 2 read as 6 (options 1 and 2) and question 3 read as 0 must be abnormal.
        // Question 7 read as 12 (options 2 and 3) must not be.
        QVERIFY(second.isAbnormal());
        QVERIFY(student->objects.value(3).isAbnormal());
        QVERIFY(!student->objects.value(7).isAbnormal());
        QCOMPARE(student->fillBlanks.keys(), QStringList({"11", "12"}));
        // Blank 11 was read as right and scores 2.
        QCOMPARE(student->fillBlanks.value("11").score, 2.0f);
        QCOMPARE(student->answerQuestions.keys(), QStringList({"13", "14", "15", "17-1", "17-2"}));
        QVERIFY(student->answerQuestions.value("14").isException);
        QVERIFY(student->answerQuestions.value("17-2").isException);
        QVERIFY(!student->answerQuestions.value("17-1").isException);
        QCOMPARE(student->chooseTopicRets.size(), 1);
        QCOMPARE(student->chooseTopicRets.at(0).val, 1);
        QCOMPARE(student->chooseTopicRets.at(0).omrScoreList, QVector<int>({210, 12}));
        QVERIFY(student->getChooseTopicExcepts().isEmpty());
    }
};

QTEST_MAIN(TestSubjectDataJson)
#include "tst_subjectdatajson.moc"
