/*
 * Tests the answer-item model. ObjectInfo turns a val bit mask into option letters and a chosen
 * count. readObjectInfo and readObjectInfoList parse JSON leniently, and TopicInfo and
 * AnswerQuestionInfo handle absent or mistyped keys in fromJson and toJson. RWObjectEntity loads
 * an answer card from the CardFixture bytes into items keyed by ix. The variant tests use setAt
 * with the path helpers to change a single field of card() before loadAnswerCard parses the
 * result.
 */
#include "AnswerQuestionInfo.h"
#include "CardFixture.h"
#include "FillBlankInfo.h"
#include "ObjectInfo.h"
#include "RWObjectEntity.h"

#include <QtTest>

using namespace CardFixture;

class TestItemsObjects : public QObject
{
    Q_OBJECT

private slots:
    void updateValStr_data();
    void updateValStr();
    void readObjectInfoCases_data();
    void readObjectInfoCases();
    void objectRoundTrip();
    void objectExceptJson();
    void objectList();
    void topicBaseJson();
    void answerQuestionJson_data();
    void answerQuestionJson();
    void answerQuestionKeepsAbsentKeys();
    void entityFromFixture();
    void entityVariants_data();
    void entityVariants();
    void entityFailures();
};

// Bit 0 maps to A through bit 11 to L, and bit 12 (4096) is ignored; for example, 5 has bits 0 and
// 2 set, giving "AC" with a count of 2. These rows mark as abnormal a val of 0 and more than one
// letter for SingleChoice, Object or Judge, but never MultiChoice. A negative val gives the
// placeholder text without being abnormal.
void TestItemsObjects::updateValStr_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("val");
    QTest::addColumn<QString>("valStr");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("abnormal");

    QTest::newRow("nothing") << "SingleChoice" << 0 << "未选" << 0 << true;
    QTest::newRow("negative") << "SingleChoice" << -1 << "未选" << 0 << false;
    QTest::newRow("beyond twelve") << "SingleChoice" << 4096 << "" << 0 << false;
    QTest::newRow("single A") << "SingleChoice" << 1 << "A" << 1 << false;
    QTest::newRow("single AC") << "SingleChoice" << 5 << "AC" << 2 << true;
    QTest::newRow("object AC") << "Object" << 5 << "AC" << 2 << true;
    QTest::newRow("multi AC") << "MultiChoice" << 5 << "AC" << 2 << false;
    QTest::newRow("multi AB") << "MultiChoice" << 3 << "AB" << 2 << false;
    // Bit 11 gives L and bit 12 is dropped, so the count is 1.
    QTest::newRow("twelfth option") << "MultiChoice" << 2048 + 4096 << "L" << 1 << false;
    QTest::newRow("judge T") << "Judge" << 1 << "T" << 1 << false;
    QTest::newRow("judge F") << "Judge" << 2 << "F" << 1 << false;
    QTest::newRow("judge TF") << "Judge" << 3 << "TF" << 2 << true;
    // Judge names bits 0 and 1 T and F, and any other bit falls back to its letter: 4 gives C.
    QTest::newRow("judge other mask") << "Judge" << 4 << "C" << 1 << false;
}

void TestItemsObjects::updateValStr()
{
    QFETCH(QString, type);
    QFETCH(int, val);
    QFETCH(QString, valStr);
    QFETCH(int, count);
    QFETCH(bool, abnormal);
    ObjectInfo item;
    item.type = type;
    item.val = val;
    // The stale text and the count of 9 show that updateValStr overwrites both, even resetting the
    // count to 0.
    item.valStr = QStringLiteral("stale");
    item.choosedCnt = 9;
    item.updateValStr();
    QCOMPARE(item.valStr, valStr);
    QCOMPARE(item.choosedCnt, count);
    QCOMPARE(item.isAbnormal(), abnormal);
}

void TestItemsObjects::readObjectInfoCases_data()
{
    QTest::addColumn<QJsonObject>("obj");
    QTest::addColumn<int>("ix");
    QTest::addColumn<int>("val");
    QTest::addColumn<int>("optionCnt");
    QTest::addColumn<QString>("valStr");
    QTest::addColumn<int>("choosedCnt");
    QTest::addColumn<bool>("isNull");

    // Without val, ix reads as 0 even though 3 is given. A missing optionCnt reads as -1.
    QTest::newRow("no val") << QJsonObject{{"ix", 3}, {"num", 3}, {"type", "SingleChoice"}} << 0 << 0 << -1 << "" << 0 << true;
    // The valStr and choosedCnt stored in the JSON are ignored and recomputed from val 6 as "BC"
    // and 2.
    QTest::newRow("stale text and count")
        << QJsonObject{{"ix", 3}, {"num", 3}, {"val", 6}, {"type", "MultiChoice"}, {"optionCnt", 4},
                       {"valStr", "A"}, {"choosedCnt", 1}}
        << 3 << 6 << 4 << "BC" << 2 << false;
    // Without type, ix and the letters are still read, but the item counts as null.
    QTest::newRow("no type") << QJsonObject{{"ix", 3}, {"num", 3}, {"val", 1}} << 3 << 1 << -1 << "A" << 1 << true;
    // Non-integer numbers read as 0 rather than being truncated. A text ix also reads as 0, while
    // an integer val is still decoded.
    QTest::newRow("fractional numbers") << QJsonObject{{"ix", 3.5}, {"num", 3}, {"val", 1.5}, {"type", "Judge"}}
                                        << 0 << 0 << -1 << "未选" << 0 << true;
    QTest::newRow("text numbers") << QJsonObject{{"ix", "3"}, {"num", 3}, {"val", 1}, {"type", "Judge"}}
                                  << 0 << 1 << -1 << "T" << 1 << true;
}

void TestItemsObjects::readObjectInfoCases()
{
    QFETCH(QJsonObject, obj);
    QFETCH(int, ix);
    QFETCH(int, val);
    QFETCH(int, optionCnt);
    QFETCH(QString, valStr);
    QFETCH(int, choosedCnt);
    QFETCH(bool, isNull);
    const ObjectInfo item = readObjectInfo(obj);
    QCOMPARE(item.ix, ix);
    QCOMPARE(item.val, val);
    QCOMPARE(item.optionCnt, optionCnt);
    QCOMPARE(item.valStr, valStr);
    QCOMPARE(item.choosedCnt, choosedCnt);
    QCOMPARE(item.isNull(), isNull);
}

void TestItemsObjects::objectRoundTrip()
{
    ObjectInfo item;
    item.ix = 7;
    item.num = 12;
    item.type = QStringLiteral("MultiChoice");
    item.val = 9;
    item.optionCnt = 5;
    item.chosen = {{0, 200}, {3, 187}};
    item.updateValStr();
    const QJsonObject json = item.toJson();
    // The keys come back in sorted order; choosedCnt is written but valStr is not.
    QCOMPARE(json.keys(), QStringList({"choosedCnt", "chosen", "ix", "num", "optionCnt", "type", "val"}));
    QCOMPARE(json.value("choosedCnt").toInt(), 2);

    const ObjectInfo back = readObjectInfo(json);
    QCOMPARE(back.ix, 7);
    QCOMPARE(back.num, 12);
    QCOMPARE(back.type, item.type);
    QCOMPARE(back.val, 9);
    QCOMPARE(back.optionCnt, 5);
    QCOMPARE(back.valStr, QStringLiteral("AD"));
    QCOMPARE(back.chosen.size(), 2);
    QCOMPARE(back.chosen[1].idx, 3);
    QCOMPARE(back.chosen[1].score, 187);

    QJsonObject marks = json;
    // A non-integer score reads as 0, a duplicate idx is kept, a missing idx reads as 0, and a
    // non-object entry still takes a slot. This keeps the count at four, matching the array.
    marks["chosen"] = QJsonArray{QJsonObject{{"idx", 2}, {"score", 187.5}}, QJsonObject{{"idx", 2}, {"score", 187}},
                                 QJsonObject{{"score", 3}}, 5};
    const ObjectInfo read = readObjectInfo(marks);
    QCOMPARE(read.chosen.size(), 4);
    QCOMPARE(read.chosen[0].idx, 2);
    QCOMPARE(read.chosen[0].score, 0);
    QCOMPARE(read.chosen[1].score, 187);
    QCOMPARE(read.chosen[2].idx, 0);
    QCOMPARE(read.chosen[3].score, 0);
}

void TestItemsObjects::objectExceptJson()
{
    // toExceptJson adds choosedCnt and valStr, recomputed from val 3 as "TF".
    ObjectInfo item = readObjectInfo({{"ix", 4}, {"num", 4}, {"val", 3}, {"type", "Judge"}, {"optionCnt", 2}});
    const QJsonObject json = item.toExceptJson();
    QCOMPARE(json, QJsonObject({{"ix", 4}, {"num", 4}, {"type", "Judge"}, {"val", 3}, {"optionCnt", 2},
                                {"choosedCnt", 2}, {"valStr", "TF"}}));
}

void TestItemsObjects::objectList()
{
    // Truncated JSON and a top-level object both give an empty list.
    QVERIFY(readObjectInfoList("[{\"ix\":1").isEmpty());
    QVERIFY(readObjectInfoList("{\"ix\":1}").isEmpty());
    // The number 5 and an object without val still take slots as null items, so positions match
    // the array.
    const QList<ObjectInfo> items = readObjectInfoList(
        R"([{"ix":1,"num":1,"val":2,"type":"SingleChoice"}, 5, {"ix":2}, {"ix":3,"num":3,"val":1,"type":"Judge"}])");
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0].valStr, QStringLiteral("B"));
    QVERIFY(items[1].isNull());
    QVERIFY(items[2].isNull());
    QCOMPARE(items[3].valStr, QStringLiteral("T"));
}

void TestItemsObjects::topicBaseJson()
{
    TopicInfo item;
    item.val = 6;
    item.valStr = QStringLiteral("kept");
    // A missing val leaves the previous val and valStr in place.
    item.fromJson({{"ix", 2}, {"num", 3}, {"type", "Judge"}});
    QCOMPARE(item.val, 6);
    QCOMPARE(item.valStr, QStringLiteral("kept"));
    // Absent num and type are reset to 0 and to an empty string, unlike val.
    item.fromJson({{"ix", 2}, {"val", 1}});
    QCOMPARE(item.val, 1);
    QCOMPARE(item.num, 0);
    QCOMPARE(item.type, QString());
    // toJson writes num, ix, type and val, but not valStr.
    QCOMPARE(item.toJson(), QJsonObject({{"num", 0}, {"ix", 2}, {"type", ""}, {"val", 1}}));
}

void TestItemsObjects::answerQuestionJson_data()
{
    QTest::addColumn<QJsonObject>("in");
    QTest::addColumn<QString>("blockIndex");
    QTest::addColumn<float>("score");
    QTest::addColumn<QJsonObject>("out");

    // An integer blockIndex is stored as its text. fullScore stays 99 whatever the input holds,
    // and an absent isException or type is written as false or "".
    QTest::newRow("example") << QJsonObject{{"ix", 7}, {"num", 12}, {"blockIndex", 2}, {"score", 4.5}}
                             << "2" << 4.5f
                             << QJsonObject{{"num", 12}, {"ix", 7}, {"score", 4.5}, {"blockIndex", 2},
                                            {"isException", false}, {"type", ""}};
    QTest::newRow("full") << QJsonObject{{"ix", 13}, {"num", 13}, {"blockIndex", 0}, {"score", 7},
                                         {"isException", true}, {"type", "AnswerQuestion"}}
                          << "0" << 7.0f
                          << QJsonObject{{"num", 13}, {"ix", 13}, {"score", 7}, {"blockIndex", 0},
                                         {"isException", true}, {"type", "AnswerQuestion"}};
    // A text blockIndex is not accepted and reads as "0".
    QTest::newRow("text block index") << QJsonObject{{"ix", 1}, {"num", 1}, {"blockIndex", "2"}}
                                      << "0" << 0.0f
                                      << QJsonObject{{"num", 1}, {"ix", 1}, {"score", 0}, {"blockIndex", 0},
                                                     {"isException", false}, {"type", ""}};
    // The score is kept as a float, so 0.1 comes back as the double value of 0.1f.
    QTest::newRow("single precision") << QJsonObject{{"ix", 1}, {"num", 1}, {"score", 0.1}}
                                      << "0" << 0.1f
                                      << QJsonObject{{"num", 1}, {"ix", 1}, {"score", double(0.1f)}, {"blockIndex", 0},
                                                     {"isException", false}, {"type", ""}};
}

void TestItemsObjects::answerQuestionJson()
{
    QFETCH(QJsonObject, in);
    QFETCH(QString, blockIndex);
    QFETCH(float, score);
    QFETCH(QJsonObject, out);
    AnswerQuestionInfo written;
    written.fromJson(in);
    QCOMPARE(written.blockIndex, blockIndex);
    QCOMPARE(written.score, score);
    QCOMPARE(written.fullScore, 99.0f);
    QCOMPARE(written.toJson(), out);

    // The same through the base, as the maps of a student use it.
    FillBlankInfo fill;
    // Called through a TopicInfo reference, fromJson and toJson still reach FillBlankInfo's own
    // handling of blockIndex and score.
    TopicInfo &base = fill;
    base.fromJson(in);
    QCOMPARE(fill.blockIndex, blockIndex);
    QCOMPARE(base.toJson(), out);
}

void TestItemsObjects::answerQuestionKeepsAbsentKeys()
{
    AnswerQuestionInfo item;
    item.fromJson({{"ix", 5}, {"num", 6}, {"score", 3}, {"isException", true}, {"type", "AnswerQuestion"},
                   {"blockIndex", 2}, {"val", 9}});
    // A second read with only ix resets num and val to 0 but keeps score, isException, type and
    // blockIndex. This differs from TopicInfo, which keeps val and resets type.
    item.fromJson({{"ix", 5}});
    QCOMPARE(item.num, 0);
    QCOMPARE(item.score, 3.0f);
    QVERIFY(item.isException);
    QCOMPARE(item.type, QStringLiteral("AnswerQuestion"));
    QCOMPARE(item.blockIndex, QStringLiteral("2"));
    QCOMPARE(item.val, 0);
}

void TestItemsObjects::entityFromFixture()
{
    RWObjectEntity entity;
    QVERIFY(entity.loadAnswerCard(bytes()));
    // The fixture yields items for ix 1 through 10, in key order.
    QCOMPARE(entity.items.keys(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const ObjectInfo &seven = entity.items[7];
    QCOMPARE(seven.num, 7);
    QCOMPARE(seven.type, QStringLiteral("MultiChoice"));
    QCOMPARE(seven.optionCnt, 4);
    QCOMPARE(seven.pageIndex, 0);
    QCOMPARE(seven.sectionIndex, 0);
    QCOMPARE(seven.branchIndex, 1);
    QCOMPARE(seven.block.position, QRectF(460, 420, 320, 210));
    QCOMPARE(seven.val, 0);
    QCOMPARE(entity.items[10].type, QStringLiteral("Judge"));
    QCOMPARE(entity.items[10].optionCnt, 2);
    QCOMPARE(entity.items[10].branchIndex, 2);

    ObjectInfo item = readObjectInfo({{"ix", 10}, {"num", 10}, {"val", 2}, {"type", "Judge"}});
    // Layout fields such as branchIndex and block are copied from entity item 10, while the parsed
    // val 2 and its letter F stay.
    QVERIFY(entity.fillObjectLayout(item));
    QCOMPARE(item.branchIndex, 2);
    QCOMPARE(item.block.numList, QVector<int>({9, 10}));
    QCOMPARE(item.val, 2);
    QCOMPARE(item.valStr, QStringLiteral("F"));

    ObjectInfo missing;
    missing.ix = 11;
    missing.branchIndex = 42;
    // An ix that is not loaded returns false and leaves the item's fields untouched, and so does
    // an empty entity.
    QVERIFY(!entity.fillObjectLayout(missing));
    QCOMPARE(missing.branchIndex, 42);
    RWObjectEntity empty;
    QVERIFY(!empty.fillObjectLayout(item));
}

void TestItemsObjects::entityVariants_data()
{
    QTest::addColumn<QJsonValue>("sheetType");
    QTest::addColumn<QString>("sectionType");
    QTest::addColumn<QPointF>("shift");

    // With answerSheetType 4 or 2 and an Object section, block 1 moves by (100, 200) once the
    // section position is set. Type 3, no type, or a section of another type leaves it at (100,
    // 420).
    QTest::newRow("type 4 moves") << QJsonValue(4) << "Object" << QPointF(100, 200);
    QTest::newRow("type 2 moves") << QJsonValue(2) << "Object" << QPointF(100, 200);
    QTest::newRow("type 3 stays") << QJsonValue(3) << "Object" << QPointF(0, 0);
    QTest::newRow("no type stays") << QJsonValue(QJsonValue::Undefined) << "Object" << QPointF(0, 0);
    QTest::newRow("type 4 single-choice section") << QJsonValue(4) << "SingleChoice" << QPointF(0, 0);
    QTest::newRow("type 4 judge section") << QJsonValue(4) << "Judge" << QPointF(0, 0);
}

void TestItemsObjects::entityVariants()
{
    QFETCH(QJsonValue, sheetType);
    QFETCH(QString, sectionType);
    QFETCH(QPointF, shift);
    QJsonObject root = setAt(card(), confPath() << QStringLiteral("answerSheetType"), sheetType);
    root = setAt(root, sectionPath(0, 0) << QStringLiteral("type"), sectionType);
    root = setAt(root, sectionPath(0, 0) << QStringLiteral("contents") << QStringLiteral("position"), rect(200, 100, 1080, 250));
    // Block 2 also lists ix 5, with fewer numbers than indexes.
    root = setAt(root, blockPath(0, 0, 2) << QStringLiteral("ixList"), QJsonArray{9, 10, 5});
    RWObjectEntity entity;
    QVERIFY(entity.loadAnswerCard(toBytes(root)));
    // Item 5 still gets branch 2 and the block's Judge type, but num 0, since it falls past the
    // block's number list.
    QCOMPARE(entity.items[1].block.position, QRectF(QPointF(100, 420) + shift, QSizeF(320, 210)));
    QCOMPARE(entity.items[5].branchIndex, 2);
    QCOMPARE(entity.items[5].num, 0);
    QCOMPARE(entity.items[5].type, QStringLiteral("Judge"));
}

void TestItemsObjects::entityFailures()
{
    RWObjectEntity entity;
    QVERIFY(entity.loadAnswerCard(bytes()));
    // A truncated card fails, clears the items and leaves errorText empty.
    QVERIFY(!entity.loadAnswerCard(bytes().left(300)));
    QVERIFY(entity.items.isEmpty());
    QCOMPARE(entity.errorText(), QString());
    // A top-level array and a root without data fail without setting any text.
    QVERIFY(!entity.loadAnswerCard("[]"));
    QVERIFY(!entity.loadAnswerCard(R"({"sheet":{}})"));
    QCOMPARE(entity.errorText(), QString());
    QVERIFY(!entity.loadAnswerCard(R"({"data":{"conf":{}}})"));
    // Only a data object that lacks sheet sets this message.
    QCOMPARE(entity.errorText(), QStringLiteral("答题卡结构不完整! 缺少sheet"));
    QVERIFY(!entity.loadAnswerCard(R"({"data":7})"));
    // Other failures keep the previous text.
    QVERIFY(!entity.loadAnswerCard("{"));
    QCOMPARE(entity.errorText(), QStringLiteral("答题卡结构不完整! 缺少sheet"));

    // An empty sheet, or contents holding the number 3, still loads but yields no items.
    QVERIFY(entity.loadAnswerCard(R"({"data":{"sheet":{}}})"));
    QVERIFY(entity.items.isEmpty());
    QVERIFY(entity.loadAnswerCard(toBytes(setAt(card(), sectionPath(0, 0) << QStringLiteral("contents"), 3))));
    QVERIFY(entity.items.isEmpty());
}

QTEST_MAIN(TestItemsObjects)
#include "tst_items_objects.moc"
