/*
 * Feeds malformed AnswerInfo texts to a fresh student record and checks that fromJson accepts or
 * refuses each one exactly as expectedError predicts. It then checks that the record still writes
 * valid JSON and survives every generator. Rows come from random mutations of the server sample,
 * whole top-level keys replaced by wrong values, very large arrays and deeply nested data.
 */
#include "JsonMutations.h"
#include "StudentFixture.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace CardFixture;
using namespace StudentFixture;

// Malformed AnswerInfo texts: the reader either refuses one with the error
// text of its first failed check or reads it leniently, and nothing crashes
// afterwards.
class TestStudentRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void malformedAnswerInfo_data();
    void malformedAnswerInfo();
};

namespace {

// Values of the wrong type or range: numbers one past the 32-bit int limits, doubles that overflow
// any integer, zero, negatives, a fraction, and arrays and objects where other shapes belong.
const QList<QJsonValue> kWrongValues{
    QStringLiteral("7"), 1e300, -1e300, 2147483648.0, -2147483649.0, 0, -1, 0.5, true, QJsonValue::Null,
    QJsonArray(), QJsonObject(), QJsonArray{1, 2, 3}, QJsonArray{QJsonObject{{"idx", 1e300}}},
    QJsonObject{{"chooseTopicGroup", 1}},
};

// Builds count copies of value for the oversized-list rows.
QJsonArray repeated(const QJsonValue &value, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(value);
    return array;
}

// The reader's contract: which texts it rejects, and with which text.
QString expectedError(const QByteArray &text)
{
    QJsonParseError parseError;
    // Uses the same Qt parser as the reader, so for text that is broken or nested too deep, the
    // reader must store this very message.
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString();
    if (!doc.isObject())
        return QStringLiteral("!jsonDoc.isObject()");
    // Order matters: the reader reports only its first failed check, so a text that lacks both
    // keys names zoomparam.
    if (!doc.object().contains("zoomparam"))
        return QStringLiteral("!jsonObj.contains(\"zoomparam\")");
    if (!doc.object().contains("data"))
        return QStringLiteral("!jsonObj.contains(\"data\")");
    if (!doc.object().value("data").isArray())
        return QStringLiteral("!jsonObj[\"data\"].isArray()");
    // An empty string means the text must be read, however wrong its contents.
    return QString();
}

} // namespace

void TestStudentRobustness::initTestCase()
{
    QVERIFY(install());
}

void TestStudentRobustness::malformedAnswerInfo_data()
{
    QTest::addColumn<QByteArray>("text");

    const QByteArray original = serverAnswerInfo();
    const QJsonObject root = QJsonDocument::fromJson(original).object();
    // A fixed seed keeps the mutated rows and their names the same on every run.
    QRandomGenerator random(6);
    JsonMutations::addMutatedRows(original, root, kWrongValues, random);
    for (const char *key : {"zoomparam", "data", "subjectData", "chooseTopicRet"}) {
        // Of these twelve rows only the three for data are refused, since zoomparam is checked for
        // presence alone; each row name wraps its value in an array so QJsonDocument can print it.
        for (const QJsonValue &value : {QJsonValue(QJsonValue::Null), QJsonValue("x"), QJsonValue(QJsonObject())})
            QTest::addRow("%s %s", key, qPrintable(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)))
                << toBytes(setAt(root, {QString::fromLatin1(key)}, value));
    }
    QTest::newRow("many items") << toBytes(setAt(root, {QStringLiteral("data")}, repeated(valueAt(root, {"data", 1}), 20000)));
    QTest::newRow("many marks") << toBytes(setAt(root, {"data", 0, "chosen"}, repeated(QJsonObject{{"idx", 1}, {"score", 2}}, 50000)));
    QTest::newRow("many results") << toBytes(setAt(root, {QStringLiteral("chooseTopicRet")}, repeated(valueAt(root, {"chooseTopicRet", 0}), 5000)));
    QTest::newRow("long omr list") << toBytes(setAt(root, {"chooseTopicRet", 0, "omrScoreList"}, repeated(3, 100000)));
    QTest::newRow("long group") << toBytes(setAt(root, {"chooseTopicRet", 0, "numList"}, repeated(15, 100000)));
    // Whichever of the two depths the parser refuses must be refused by the reader with the same
    // message; a depth the parser accepts reaches the reader as nested data.
    QTest::newRow("deep") << QByteArray("{\"zoomparam\":1,\"data\":") + QByteArray(3000, '[') + QByteArray(3000, ']') + "}";
    QTest::newRow("nested data") << QByteArray("{\"zoomparam\":1,\"data\":") + QByteArray(500, '[') + QByteArray(500, ']') + "}";
}

void TestStudentRobustness::malformedAnswerInfo()
{
    QFETCH(QByteArray, text);
    const QString error = expectedError(text);

    RWStudentInfo &student = freshStudent();
    // Cleared so that an error from an earlier row cannot pass for this row's error.
    student.errorText.clear();
    const bool read = student.fromJson(text);
    QCOMPARE(read, error.isEmpty());
    QCOMPARE(student.errorText, error);

    const QByteArray written = student.toJson();
    QJsonParseError parseError;
    const QJsonObject back = QJsonDocument::fromJson(written, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // Whether it was read or refused, the record writes all six top-level keys, listed here in the
    // sorted order keys() returns.
    QCOMPARE(back.keys(), QStringList({"QRCode", "barcode", "chooseTopicRet", "data", "subjectData", "zoomparam"}));
    for (auto it = student.objects.cbegin(); it != student.objects.cend(); ++it)
        QCOMPARE(it->ix, it.key());

    // Results go unchecked from here on: the calls must only finish on whatever the reader kept,
    // with no pages.
    student.setObjectExcept(student.getObjectExceptJson(true));
    student.genObjectExceptImages(QString());
    student.getChooseTopicExcepts();
    student.genChooseTopicExceptInfos(student.getChooseTopicExceptJson(true), QString());
    // subjectData is taken from the input text; when it is absent or not an array, toArray gives
    // an empty list.
    const QByteArray subjectData = QJsonDocument(QJsonDocument::fromJson(text).object().value("subjectData").toArray()).toJson();
    student.genSubjectExceptInfos(subjectData, QString());
    student.getItemScore(1, QString(), QStringLiteral("Object"));
}

QTEST_MAIN(TestStudentRobustness)
#include "tst_student_robustness.moc"
