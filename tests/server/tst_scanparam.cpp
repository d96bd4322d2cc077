/*
 * Checks ScanParam::parse, which fills the optional fields of a ScanParam from a JSON object. The
 * cases expect a field to be set only when its key holds the matching JSON type. A number must be
 * whole and fit an int to keep its value, and otherwise reads 0. A document that is not a JSON
 * object returns false and leaves the target as it was.
 */
#include "ScanParam.h"

#include <QtTest>

// Lets std::optional<int> be used as a QTest data column and in QCOMPARE.
Q_DECLARE_METATYPE(std::optional<int>)

class TestScanParam : public QObject
{
    Q_OBJECT

private slots:
    void numberTyping_data();
    void numberTyping();
    void textsAndBool();
    void refusedDocuments_data();
    void refusedDocuments();
};

void TestScanParam::numberTyping_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<int>>("type");
    // An empty optional in a row means the key must leave Type unset, not set it to 0.
    QTest::newRow("whole") << QByteArray(R"({"Type":1})") << std::optional<int>(1);
    QTest::newRow("zero") << QByteArray(R"({"Type":0})") << std::optional<int>(0);
    QTest::newRow("negative") << QByteArray(R"({"Type":-3})") << std::optional<int>(-3);
    QTest::newRow("whole as fraction") << QByteArray(R"({"Type":2.0})") << std::optional<int>(2);
    // A fractional number still sets the field, but to 0, rather than being skipped or truncated
    // to 1.
    QTest::newRow("fraction reads 0") << QByteArray(R"({"Type":1.5})") << std::optional<int>(0);
    // 3000000000 is above INT_MAX (2147483647), so it also reads 0 instead of wrapping.
    QTest::newRow("beyond int reads 0") << QByteArray(R"({"Type":3000000000})") << std::optional<int>(0);
    QTest::newRow("text skipped") << QByteArray(R"({"Type":"1"})") << std::optional<int>();
    QTest::newRow("bool skipped") << QByteArray(R"({"Type":true})") << std::optional<int>();
    QTest::newRow("null skipped") << QByteArray(R"({"Type":null})") << std::optional<int>();
    QTest::newRow("absent") << QByteArray(R"({})") << std::optional<int>();
}

void TestScanParam::numberTyping()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<int>, type);
    ScanParam p;
    QVERIFY(ScanParam::parse(json, p));
    QCOMPARE(p.Type, type);
}

void TestScanParam::textsAndBool()
{
    ScanParam p;
    QVERIFY(ScanParam::parse(R"({"ExamId":"e1","SchoolId":7,"ZadeVudiName":"扫描仪","isReadRed":true,)"
                             R"("Sheets":2,"PageNum":"2","UserId":"u","SessionKey":"k","SessionValue":"v"})",
                             p));
    QCOMPARE(p.ExamId, std::optional<QString>(QStringLiteral("e1")));
    // SchoolId comes as the number 7 and is not taken for text, so the field stays empty while the
    // other keys in the same object still parse.
    QVERIFY(!p.SchoolId);
    QCOMPARE(p.ZadeVudiName, std::optional<QString>(QStringLiteral("扫描仪")));
    QCOMPARE(p.isReadRed, std::optional<bool>(true));
    QCOMPARE(p.Sheets, std::optional<int>(2));
    QVERIFY(!p.PageNum);
    QCOMPARE(p.SessionKey, std::optional<QString>(QStringLiteral("k")));

    ScanParam q;
    // A number is not taken for a bool, so 1 leaves isReadRed empty.
    QVERIFY(ScanParam::parse(R"({"isReadRed":1})", q));
    QVERIFY(!q.isReadRed);
}

void TestScanParam::refusedDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("broken") << QByteArray(R"({"ExamId":"e1")");
    QTest::newRow("array") << QByteArray(R"([{"ExamId":"e1"}])");
    QTest::newRow("number") << QByteArray("5");
}

void TestScanParam::refusedDocuments()
{
    QFETCH(QByteArray, json);
    ScanParam p;
    // The preset value shows that a refused document writes nothing into p, not even a reset.
    p.ExamId = QStringLiteral("kept");
    QVERIFY(!ScanParam::parse(json, p));
    QCOMPARE(p.ExamId, std::optional<QString>(QStringLiteral("kept")));
}

QTEST_GUILESS_MAIN(TestScanParam)
#include "tst_scanparam.moc"
