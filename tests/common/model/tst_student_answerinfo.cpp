/*
 * Checks RWStudentInfo, one student's answer record: reading text with fromJson, writing it with
 * toJson, merging pages, updating items, scoring items and extracting exceptions. initTestCase
 * installs the card, and freshStudent() returns a record that already holds that card's items;
 * plain local records start without them. fromJson adds to what the record holds, so reading two
 * pages, or the same page twice, combines the results. Tests then check the written text, scores
 * or exception lists.
 */
#include "StudentFixture.h"
#include "StudentItemInfo.h"

#include <QtTest>

using namespace StudentFixture;

class TestStudentAnswerInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resetFillsFromCard();
    void serverTextWrittenBackAsConsole();
    void readFailures_data();
    void readFailures();
    void readElementRules();
    void twoPagesMerged();
    void samePageMergedTwice();
    void mergeIgnoresUnknownGroup();
    void zoomInSinglePrecision();
    void updateTopicInfoTable_data();
    void updateTopicInfoTable();
    void updateChooseTopicVal();
    void itemScores_data();
    void itemScores();
    void objectExceptExtract();
    void chooseTopicExceptExtract();
    void studentItemInfoCopies();
};

void TestStudentAnswerInfo::initTestCase()
{
    // install must succeed, because later tests read items, groups and option counts from the card
    // it sets up.
    QVERIFY(install());
}

void TestStudentAnswerInfo::resetFillsFromCard()
{
    RWStudentInfo &student = *currentStudentInfo();
    student.stuSysId = QStringLiteral("20260001");
    student.zoomparam = 0.5f;
    student.answerQuestions.insert(QStringLiteral("99"), AnswerQuestionInfo());
    // reset keeps the id and the zoom, drops written answers, and refills objects and the one
    // optional-question group from the card; objects[9] has two options in the block over
    // questions 9 and 10.
    student.reset();
    QCOMPARE(student.stuSysId, QStringLiteral("20260001"));
    QCOMPARE(student.zoomparam, 0.5f);
    QVERIFY(student.answerQuestions.isEmpty());
    QCOMPARE(student.objects.keys(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(student.objects[9].optionCnt, 2);
    QCOMPARE(student.objects[9].block.numList, QVector<int>({9, 10}));
    QCOMPARE(student.chooseTopicRets.size(), 1);
    QCOMPARE(student.chooseTopicRets[0].numList, QVector<int>({15, 16}));
    QCOMPARE(student.chooseTopicRets[0].val, 0);

    // Another record only loses its items.
    RWStudentInfo local;
    local.fromJson(serverAnswerInfo());
    local.reset();
    QVERIFY(local.objects.isEmpty());
    QVERIFY(local.fillBlanks.isEmpty());
    QVERIFY(local.chooseTopicRets.isEmpty());
}

void TestStudentAnswerInfo::serverTextWrittenBackAsConsole()
{
    RWStudentInfo &student = freshStudent();
    QVERIFY2(student.fromJson(serverAnswerInfo()), qPrintable(student.errorText));
    // fromJson keeps the input bytes in answerInfo, and toJson replaces them with the compact text
    // it writes.
    QCOMPARE(student.answerInfo, serverAnswerInfo());

    const QByteArray written = student.toJson();
    QCOMPARE(student.answerInfo, written);
    QVERIFY(!written.contains(' '));
    QVERIFY(!written.contains('\n'));
    const QJsonObject got = QJsonDocument::fromJson(written).object();
    const QJsonObject expected = QJsonDocument::fromJson(fixture("answerinfo_console.json")).object();
    // Comparing key by key against the console text makes a failure name the key that differs.
    QCOMPARE(got.keys(), expected.keys());
    for (const QString &key : expected.keys())
        QVERIFY2(got.value(key) == expected.value(key), qPrintable(key + ": " + QJsonDocument(QJsonObject{{key, got.value(key)}}).toJson()));

    // The console's text reads back to the same record.
    RWStudentInfo again = freshStudent();
    QVERIFY(again.fromJson(written));
    QCOMPARE(again.toJson(), written);
}

void TestStudentAnswerInfo::readFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<float>("zoom");

    // zoomparam is read before data is checked, so the "no data" and "data object" rows already
    // set 1.5 and 1, the string "1" reads as 0, and rows that fail earlier keep the starting 2.0.
    QTest::newRow("array") << QByteArray("[]") << "!jsonDoc.isObject()" << 2.0f;
    QTest::newRow("no zoomparam") << QByteArray(R"({"data":[]})") << "!jsonObj.contains(\"zoomparam\")" << 2.0f;
    QTest::newRow("no data") << QByteArray(R"({"zoomparam":1.5})") << "!jsonObj.contains(\"data\")" << 1.5f;
    QTest::newRow("data object") << QByteArray(R"({"zoomparam":1,"data":{}})") << "!jsonObj[\"data\"].isArray()" << 1.0f;
    QTest::newRow("zoom text") << QByteArray(R"({"zoomparam":"1","data":3})") << "!jsonObj[\"data\"].isArray()" << 0.0f;
    // The first 100 bytes of the server text do not parse; readFailures takes the expected message
    // from Qt's parser.
    QTest::newRow("cut short") << serverAnswerInfo().left(100) << "" << 2.0f;
}

void TestStudentAnswerInfo::readFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(float, zoom);
    RWStudentInfo student;
    student.zoomparam = 2.0f;
    QVERIFY(!student.fromJson(text));
    if (error.isEmpty()) {
        QJsonParseError parseError;
        QJsonDocument::fromJson(text, &parseError);
        error = parseError.errorString();
    }
    QCOMPARE(student.errorText, error);
    QCOMPARE(student.zoomparam, zoom);
    // On failure answerInfo still holds the input, and no objects are added.
    QCOMPARE(student.answerInfo, text);
    QVERIFY(student.objects.isEmpty());

    // An empty text changes nothing at all.
    QVERIFY(!student.fromJson(QByteArray()));
    QCOMPARE(student.errorText, error);
    QCOMPARE(student.answerInfo, text);
}

void TestStudentAnswerInfo::readElementRules()
{
    RWStudentInfo student;
    // Item 4 exists with 5 options before the read.
    student.objects[4].optionCnt = 5;
    const QByteArray text = R"({"zoomparam":1,"data":[
        {"ix":1,"num":1,"type":"SingleChoice"},
        {"ix":0,"num":2,"val":1,"type":"SingleChoice"},
        {"ix":3,"num":3,"val":1},
        {"ix":4,"num":4,"val":2,"type":"SingleChoice","optionCnt":9},
        {"ix":21,"num":21,"val":2,"type":"SingleChoice","optionCnt":9},
        7],
      "subjectData":[
        {"ix":5,"num":5,"type":"Composition","score":3},
        {"ix":0,"num":6,"type":"AnswerQuestion","score":3},
        {"ix":0,"num":7,"type":"FillBlank","score":1},
        {"ix":7,"num":7,"blockIndex":0,"type":"AnswerQuestion","score":1},
        {"ix":7,"num":7,"blockIndex":1,"type":"AnswerQuestion","score":2},
        {"ix":7,"num":7,"blockIndex":1,"type":"AnswerQuestion","score":4},
        {"ix":8,"num":8,"type":"FillBlank","score":1,"isRight":true},
        "junk"],
      "chooseTopicRet":"none"})";
    // Objective elements are kept only with a nonzero ix, a val and a type: ix 1 lacks val, ix 0
    // is zero, ix 3 lacks a type and 7 is no object, leaving 4 and 21; item 4 keeps its 5 options
    // while the new item 21 takes 9.
    QVERIFY(student.fromJson(text));
    QCOMPARE(student.objects.keys(), QList<int>({4, 21}));
    QCOMPARE(student.objects[4].optionCnt, 5);
    QCOMPARE(student.objects[21].optionCnt, 9);
    // In subjectData the AnswerQuestion with ix 0 is dropped but the FillBlank with ix 0 is kept
    // as "0", the duplicate "7-1" keeps the later score 4, and the Composition element enters
    // neither map; "junk" and a string chooseTopicRet do not fail the read.
    QCOMPARE(student.answerQuestions.keys(), QStringList({"7", "7-1"}));
    QCOMPARE(student.answerQuestions["7-1"].score, 4.0f);
    QCOMPARE(student.fillBlanks.keys(), QStringList({"0", "8"}));

    // Key order is text order: 10 before 9.
    QVERIFY(student.fromJson(R"({"zoomparam":1,"data":[],"subjectData":[
        {"ix":9,"num":9,"type":"AnswerQuestion"},{"ix":10,"num":10,"type":"AnswerQuestion"}]})"));
    QCOMPARE(student.answerQuestions.keys(), QStringList({"10", "7", "7-1", "9"}));
    // toJson writes the fill-ins "0" and "8" first and then the four written items, six in all;
    // isRight on "8" is not written back.
    const QJsonArray subjectData = QJsonDocument::fromJson(student.toJson()).object().value("subjectData").toArray();
    QCOMPARE(subjectData.size(), 6);
    QCOMPARE(subjectData.at(0).toObject().value("type").toString(), QStringLiteral("FillBlank"));
    QCOMPARE(subjectData.at(2).toObject().value("ix").toInt(), 10);
    QVERIFY(!subjectData.at(1).toObject().contains("isRight"));
}

namespace {

// Wraps one page's objective JSON in answer text with a single result for group 1 over questions
// 15 and 16, carrying the given val mask and OMR values.
QByteArray pageText(const QString &dataJson, int val, const QString &omr)
{
    return QStringLiteral(R"({"zoomparam":1,"data":[%1],"chooseTopicRet":[
        {"chooseTopicGroup":1,"chooseTopicMode":1,"val":%2,"topicType":"AnswerQuestion",
         "numList":[15,16],"ixList":[15,16],"omrScoreList":[%3],"blockIndex":0}]})")
        .arg(dataJson).arg(val).arg(omr).toUtf8();
}

} // namespace

void TestStudentAnswerInfo::twoPagesMerged()
{
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(pageText(R"({"ix":1,"num":1,"val":1,"type":"SingleChoice"})", 1, "200")));
    QVERIFY(student.fromJson(pageText(R"({"ix":6,"num":6,"val":3,"type":"MultiChoice"})", 4, "30,210")));
    QCOMPARE(student.chooseTopicRets.size(), 1);
    // The masks combine as 1 | 4 = 5, and the OMR lists are appended in page order; both pages'
    // objects stay, val 3 reads back as "AB", and item 2, on neither page, stays 0.
    QCOMPARE(student.chooseTopicRets[0].val, 5);
    QCOMPARE(student.chooseTopicRets[0].omrScoreList, QVector<int>({200, 30, 210}));
    QCOMPARE(student.objects[1].val, 1);
    QCOMPARE(student.objects[6].valStr, QStringLiteral("AB"));
    QCOMPARE(student.objects[2].val, 0);
}

void TestStudentAnswerInfo::samePageMergedTwice()
{
    RWStudentInfo &student = freshStudent();
    const QByteArray page = pageText(R"({"ix":1,"num":1,"val":1,"type":"SingleChoice"})", 2, "20,220");
    QVERIFY(student.fromJson(page));
    QVERIFY(student.fromJson(page));
    // The same page read twice leaves val 2, since 2 | 2 = 2, and one chosen question in the group
    // is no exception.
    QCOMPARE(student.chooseTopicRets[0].val, 2);
    QCOMPARE(student.getChooseTopicExceptJson(true), QByteArray());

    // The console saves the merged answers to every page; merging those again
    // for the upload keeps the mask.
    RWStudentInfo merged = freshStudent();
    QVERIFY(merged.fromJson(pageText("", 1, "1")));
    QVERIFY(merged.fromJson(pageText("", 2, "2")));
    const QByteArray saved = merged.toJson();
    RWStudentInfo upload = freshStudent();
    QVERIFY(upload.fromJson(saved));
    QVERIFY(upload.fromJson(saved));
    // The saved text carries val 3 = 1 | 2, and reading it twice keeps 3.
    QCOMPARE(upload.chooseTopicRets[0].val, 3);
}

void TestStudentAnswerInfo::mergeIgnoresUnknownGroup()
{
    RWStudentInfo &student = freshStudent();
    RWChooseTopicRet other;
    other.chooseTopicGroup = 9;
    other.val = 1;
    other.omrScoreList = {5};
    // Group 9 is not in the record, so nothing is added, and group 1 keeps val 0 and an empty OMR
    // list.
    student.mergeChooseTopicRet(other);
    QCOMPARE(student.chooseTopicRets.size(), 1);
    QCOMPARE(student.chooseTopicRets[0].val, 0);
    QVERIFY(student.chooseTopicRets[0].omrScoreList.isEmpty());

    // Empty results in the text are not merged.
    QVERIFY(student.fromJson(R"({"zoomparam":1,"data":[],"chooseTopicRet":[
        {"chooseTopicGroup":1,"chooseTopicMode":0,"val":1,"numList":[15],"ixList":[15]},
        {"chooseTopicGroup":1,"chooseTopicMode":1,"val":1,"numList":[],"ixList":[15]}]})"));
    // The first entry has mode 0 and the second an empty numList; neither changes group 1's val.
    QCOMPARE(student.chooseTopicRets[0].val, 0);
}

void TestStudentAnswerInfo::zoomInSinglePrecision()
{
    RWStudentInfo student;
    student.zoomparam = 0.3f;
    const QByteArray text = student.toJson();
    // 0.3f is widened to double before it is written, so the text shows 0.30000001192092896; a new
    // record also writes barcode, QRCode and three empty arrays.
    QVERIFY2(text.contains("\"zoomparam\":0.30000001192092896"), text.constData());
    QCOMPARE(QJsonDocument::fromJson(text).object(),
             QJsonObject({{"zoomparam", double(0.3f)}, {"barcode", ""}, {"QRCode", "test"},
                          {"data", QJsonArray()}, {"subjectData", QJsonArray()}, {"chooseTopicRet", QJsonArray()}}));
}

void TestStudentAnswerInfo::updateTopicInfoTable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("ix");
    QTest::addColumn<QString>("blockIndex");
    QTest::addColumn<bool>("applied");

    // Type "Object" applies to existing objective items, and SingleChoice is not taken as that
    // type; FillBlank applies only to fill-in keys; AnswerQuestion applies to part 2 of item 17
    // but not to its part 0; Composition with "" applies to item 13.
    QTest::newRow("objective") << "Object" << 3 << "0" << true;
    QTest::newRow("objective unknown") << "Object" << 99 << "0" << false;
    QTest::newRow("single choice is no objective type here") << "SingleChoice" << 1 << "0" << false;
    QTest::newRow("fill-in") << "FillBlank" << 12 << "0" << true;
    QTest::newRow("fill-in of a written item") << "FillBlank" << 13 << "0" << false;
    QTest::newRow("written part") << "AnswerQuestion" << 17 << "2" << true;
    QTest::newRow("written whole of split item") << "AnswerQuestion" << 17 << "0" << false;
    QTest::newRow("composition") << "Composition" << 13 << "" << true;
}

void TestStudentAnswerInfo::updateTopicInfoTable()
{
    QFETCH(QString, type);
    QFETCH(int, ix);
    QFETCH(QString, blockIndex);
    QFETCH(bool, applied);
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(serverAnswerInfo()));
    const QByteArray before = student.toJson();
    RightAnswerInfo info;
    info.type = type;
    info.ix = ix;
    info.blockIndex = blockIndex;
    info.val = 2;
    info.score = 1.5f;
    // updateTopicInfo returns whether an item took the change; a refused update must leave the
    // toJson output unchanged byte for byte.
    QCOMPARE(student.updateTopicInfo(info), applied);
    if (!applied) {
        QCOMPARE(student.toJson(), before);
        return;
    }
    if (type == QLatin1String("Object")) {
        QCOMPARE(student.objects[ix].val, 2);
        // Text and count follow only when the item is read back.
        QCOMPARE(student.objects[ix].valStr, QStringLiteral("未选"));
    } else {
        // Other types are read back through getItemScore with the same type and part, expecting
        // the 1.5 set above.
        QCOMPARE(student.getItemScore(ix, blockIndex, type), 1.5);
    }
}

void TestStudentAnswerInfo::updateChooseTopicVal()
{
    RWStudentInfo &student = freshStudent();
    // updateChooseTopicVal(group, val) sets that group's mask; group 4 does not exist, so it
    // returns false and group 1 keeps 2.
    QVERIFY(student.updateChooseTopicVal(1, 2));
    QCOMPARE(student.chooseTopicRets[0].val, 2);
    QVERIFY(!student.updateChooseTopicVal(4, 1));
    QCOMPARE(student.chooseTopicRets[0].val, 2);
}

void TestStudentAnswerInfo::itemScores_data()
{
    QTest::addColumn<int>("ix");
    QTest::addColumn<QString>("blockIndex");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("score");

    // Only type "Object" reads objective items: ix 1 scores 2 and ix 6 scores 4, ix 2 is known but
    // scores 0, and ix 99 or the type SingleChoice give -1.
    QTest::newRow("objective right") << 1 << "" << "Object" << 2.0;
    QTest::newRow("multi right") << 6 << "0" << "Object" << 4.0;
    QTest::newRow("objective not in table") << 2 << "" << "Object" << 0.0;
    QTest::newRow("objective unknown") << 99 << "" << "Object" << -1.0;
    QTest::newRow("single choice type") << 1 << "" << "SingleChoice" << -1.0;
    // The server text gives 8.5 for item 13 as AnswerQuestion, and 3 and 12 for parts 1 and 2 of
    // item 17 as Composition and EnglishComposition; fill-in 11 gives 2 as FillBlank but -1 as
    // AnswerQuestion, and the absent key "17-3" gives -1.
    QTest::newRow("written") << 13 << "0" << "AnswerQuestion" << 8.5;
    QTest::newRow("written part as composition") << 17 << "1" << "Composition" << 3.0;
    QTest::newRow("english composition") << 17 << "2" << "EnglishComposition" << 12.0;
    QTest::newRow("fill-in") << 11 << "" << "FillBlank" << 2.0;
    QTest::newRow("fill-in as written") << 11 << "0" << "AnswerQuestion" << -1.0;
    QTest::newRow("unknown key") << 17 << "3" << "AnswerQuestion" << -1.0;
}

void TestStudentAnswerInfo::itemScores()
{
    QFETCH(int, ix);
    QFETCH(QString, blockIndex);
    QFETCH(QString, type);
    QFETCH(double, score);
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(serverAnswerInfo()));
    QCOMPARE(student.getItemScore(ix, blockIndex, type), score);
}

void TestStudentAnswerInfo::objectExceptExtract()
{
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(serverAnswerInfo()));
    // true gives compact text with no line breaks, and false gives an indented form of the same
    // array.
    const QByteArray compact = student.getObjectExceptJson(true);
    const QJsonArray excepts = QJsonDocument::fromJson(compact).array();
    QList<int> ixs;
    for (const QJsonValue &value : excepts)
        ixs << value.toObject().value("ix").toInt();
    // Of the server text's objective items, 2, 3, 8 and 10 are exceptions; item 10 is a Judge with
    // both marks, val 3 and two chosen.
    QCOMPARE(ixs, QList<int>({2, 3, 8, 10}));
    QCOMPARE(excepts.at(3).toObject(), QJsonObject({{"ix", 10}, {"num", 10}, {"type", "Judge"}, {"val", 3},
                                                    {"optionCnt", 2}, {"choosedCnt", 2}, {"valStr", "TF"}}));
    QVERIFY(!compact.contains('\n'));
    const QByteArray indented = student.getObjectExceptJson(false);
    QVERIFY(indented.contains('\n'));
    QCOMPARE(QJsonDocument::fromJson(indented).array(), excepts);

    // setObjectExcept reads the list back into ObjectInfo items and also keeps them in
    // objectExcepts; text that does not parse gives an empty list.
    const QVector<ObjectInfo> items = student.setObjectExcept(compact);
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0].num, 2);
    QCOMPARE(items[0].valStr, QStringLiteral("BC"));
    QCOMPARE(student.objectExcepts.size(), 4);
    QVERIFY(student.setObjectExcept("[").isEmpty());

    RWStudentInfo none;
    QVERIFY(none.fromJson(R"({"zoomparam":1,"data":[{"ix":1,"num":1,"val":1,"type":"SingleChoice"}]})"));
    // A record with no exceptions gives empty bytes in both forms, not "[]".
    QCOMPARE(none.getObjectExceptJson(true), QByteArray());
    QCOMPARE(none.getObjectExceptJson(false), QByteArray());
}

void TestStudentAnswerInfo::chooseTopicExceptExtract()
{
    RWStudentInfo empty;
    // A record without optional-question groups gives empty bytes.
    QCOMPARE(empty.getChooseTopicExceptJson(true), QByteArray());

    RWStudentInfo &student = freshStudent();
    // Nothing chosen is an error for a group that asks for one question.
    QCOMPARE(student.getChooseTopicExceptJson(true), QByteArray(R"([{"chooseTopicGroup":1,"val":0}])"));
    QCOMPARE(student.getChooseTopicExcepts().size(), 1);
    // Two chosen questions (mask 3) is also an exception, written with its group and val.
    QVERIFY(student.updateChooseTopicVal(1, 3));
    const QByteArray indented = student.getChooseTopicExceptJson(false);
    QVERIFY(indented.contains('\n'));
    QCOMPARE(QJsonDocument::fromJson(indented).array(), QJsonArray({QJsonObject{{"chooseTopicGroup", 1}, {"val", 3}}}));
    // One chosen question (mask 2) clears the exception, so both the text and the list are empty.
    QVERIFY(student.updateChooseTopicVal(1, 2));
    QCOMPARE(student.getChooseTopicExceptJson(true), QByteArray());
    QVERIFY(student.getChooseTopicExcepts().isEmpty());
}

void TestStudentAnswerInfo::studentItemInfoCopies()
{
    StudentItemInfo item;
    // A new item starts with score 0 and no objects.
    QCOMPARE(item.score, 0.0);
    QVERIFY(item.stuInfo.objects.isEmpty());
    item.stuSysId = QStringLiteral("20260002");
    QVERIFY(item.stuInfo.fromJson(serverAnswerInfo()));
    // A round trip through QVariant keeps the id and the record read into stuInfo, here checked
    // through its five written answers.
    const QVariant carried = QVariant::fromValue(item);
    const StudentItemInfo back = carried.value<StudentItemInfo>();
    QCOMPARE(back.stuSysId, item.stuSysId);
    QCOMPARE(back.stuInfo.answerQuestions.size(), 5);
}

QTEST_MAIN(TestStudentAnswerInfo)
#include "tst_student_answerinfo.moc"
