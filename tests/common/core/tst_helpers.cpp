/*
 * Checks small shared helpers one at a time with fixed inputs: GUID text, directory creation,
 * digit checks, URL building in GlobalData, the cross-thread exam context, JSON masking, log
 * excerpts, the lock guards and ExamItemInfo copies. Tests that change process-wide state put it
 * back: the working directory is restored and the exam context is cleared.
 */
#include "ExamItemInfo.h"
#include "GlobalData.h"
#include "SecretMask.h"
#include "SheetUtils.h"
#include "mutex_lock.h"
#include "auto_lock.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    void guidTextForm();
    void createDirPathNested();
    void isDigitString_data();
    void isDigitString();
    void setBaseUrl_data();
    void setBaseUrl();
    void examContextIsCopiedWhole();
    void maskJsonMembers_data();
    void maskJsonMembers();
    void logExcerpt_data();
    void logExcerpt();
    void autoLockIsReentrant();
    void examItemInfoDefaultAndCopy();
};

void TestHelpers::guidTextForm()
{
    // Lower-case hex in 8-4-4-4-12 groups with no braces, 36 characters in all.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString a = createGuid();
    const QString b = createGuid();
    QCOMPARE(a.size(), 36);
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    QVERIFY(form.match(b).hasMatch());
    // Two calls in a row must give different values.
    QVERIFY(a != b);
}

void TestHelpers::createDirPathNested()
{
    // createDirPath works on relative paths, so the current directory is moved into a temporary
    // one and moved back at the end.
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The argument comes back unchanged, with or without a leading ./ or a trailing slash, after
    // every level of the path is made.
    QCOMPARE(createDirPath(QStringLiteral("./log/a/b/")), QStringLiteral("./log/a/b/"));
    QVERIFY(QDir(QStringLiteral("log/a/b")).exists());
    QCOMPARE(createDirPath(QStringLiteral("./log")), QStringLiteral("./log"));
    // A bare name with no ./ also creates its folder.
    QCOMPARE(createDirPath(QStringLiteral("plain")), QStringLiteral("plain"));
    QVERIFY(QDir(QStringLiteral("plain")).exists());
    QDir::setCurrent(old);
}

void TestHelpers::isDigitString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digits");
    QTest::newRow("digits") << "0123456789" << true;
    // An empty string counts as all digits.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("letter") << "12a4" << false;
    QTest::newRow("blank") << "12 4" << false;
    QTest::newRow("chinese") << "张三" << false;
    // A minus sign is not a digit, so negative numbers fail.
    QTest::newRow("sign") << "-12" << false;
}

void TestHelpers::isDigitString()
{
    QFETCH(QString, text);
    QFETCH(bool, digits);
    QCOMPARE(::isDigitString(text), digits);
}

void TestHelpers::setBaseUrl_data()
{
    QTest::addColumn<QString>("url");
    // Both spellings must give the same base with exactly one trailing slash, and each endpoint
    // name is then appended to that base.
    QTest::newRow("without slash") << "http://host:8/exam-scan-webapp/api/scan";
    QTest::newRow("with slash") << "http://host:8/exam-scan-webapp/api/scan/";
}

void TestHelpers::setBaseUrl()
{
    QFETCH(QString, url);
    GlobalData::setBaseUrl(url);
    QCOMPARE(GlobalData::baseUrl(), QStringLiteral("http://host:8/exam-scan-webapp/api/scan/"));
    QCOMPARE(GlobalData::checkLogin(), QStringLiteral("http://host:8/exam-scan-webapp/api/scan/checkLogin"));
    QCOMPARE(GlobalData::getSheetScore(), QStringLiteral("http://host:8/exam-scan-webapp/api/scan/getSheetScore"));
    QCOMPARE(GlobalData::getInstructorExamList(),
             QStringLiteral("http://host:8/exam-scan-webapp/api/scan/getInstructorExamList"));
    QCOMPARE(GlobalData::uploadStudentAnswer(),
             QStringLiteral("http://host:8/exam-scan-webapp/api/scan/uploadStudentAnswer"));
    QCOMPARE(GlobalData::uploadStudentAnswerAndScore(),
             QStringLiteral("http://host:8/exam-scan-webapp/api/scan/uploadStudentAnswerAndScore"));
}

void TestHelpers::examContextIsCopiedWhole()
{
    // A reader on another thread sees either the old or the new context,
    // never a mix of the two.
    const GlobalData::ExamContext a{"E1", "S1", "C1", "K1"};
    const GlobalData::ExamContext b{"E2", "S2", "C2", "K2"};
    GlobalData::setExamContext(a);
    // The reader spins until stop is set. Each snapshot must match a or b on exam, subject and
    // school id; any other combination counts as mixed.
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!stop) {
            const GlobalData::ExamContext c = GlobalData::examContext();
            const bool isA = c.examId == a.examId && c.subjectId == a.subjectId && c.schoolId == a.schoolId;
            const bool isB = c.examId == b.examId && c.subjectId == b.subjectId && c.schoolId == b.schoolId;
            if (!isA && !isB)
                ++mixed;
        }
    });
    // 20000 alternating writes give the reader many chances to catch a context that is only half
    // written.
    for (int i = 0; i < 20000; ++i)
        GlobalData::setExamContext(i % 2 ? a : b);
    stop = true;
    reader.join();
    QCOMPARE(mixed.load(), 0);
    // Clears the context so that later tests start without one.
    GlobalData::setExamContext({});
}

void TestHelpers::maskJsonMembers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("masked");
    // Named member values become "******" in quotes: a plain string, a string with an escaped
    // quote, or a number. Other members and any spacing around the colon are left as they are.
    QTest::newRow("strings") << QByteArray(R"({"ExamId":"7","SessionKey":"k-1","SessionValue":"v\"2"})")
                             << QByteArray(R"({"ExamId":"7","SessionKey":"******","SessionValue":"******"})");
    QTest::newRow("spaces and number") << QByteArray(R"({ "SessionKey" : 12345 , "x":1})")
                                       << QByteArray(R"({ "SessionKey" : "******" , "x":1})");
    // A value cut off by the end of the input is still masked and given its closing quote.
    QTest::newRow("cut short") << QByteArray(R"({"SessionValue":"abc)") << QByteArray(R"({"SessionValue":"******")");
    QTest::newRow("absent") << QByteArray(R"({"a":"b"})") << QByteArray(R"({"a":"b"})");
}

void TestHelpers::maskJsonMembers()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, masked);
    QCOMPARE(::maskJsonMembers(json, {QStringLiteral("SessionKey"), QStringLiteral("SessionValue")}), masked);
    // maskSecret turns any non-empty text into six stars but leaves an empty string empty.
    QCOMPARE(maskSecret(QStringLiteral("secret")), QStringLiteral("******"));
    QCOMPARE(maskSecret(QString()), QString());
}

// logExcerpt masks the named members first and then keeps at most kLogExcerptBytes. A longer
// payload ends with "...(N bytes)", where N is the size of the original payload.
void TestHelpers::logExcerpt_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("shown");
    const QByteArray pad(kLogExcerptBytes, ' ');
    QTest::newRow("short, masked") << QByteArray(R"({"SessionKey":"k","a":1})")
                                   << QByteArray(R"({"SessionKey":"******","a":1})");
    // A payload of exactly the cap is shown whole, with no size suffix.
    QTest::newRow("exactly the cap") << pad << pad;
    // The value straddles the cut: its first part is masked, the rest never read.
    const QByteArray head = pad.left(kLogExcerptBytes - 23) + R"({"SessionKey":")";
    QTest::newRow("secret at the cut") << (head + "secret-value\"}" + QByteArray(1 << 20, 'x'))
                                       << (head.left(head.size() - 1) + "\"******\"...("
                                           + QByteArray::number(head.size() + 14 + (1 << 20)) + " bytes)");
    // This payload is the cap plus 6 bytes. Once the 1 becomes "******" in quotes, the first cap
    // bytes end after a single star, while N still reports the unmasked size.
    const QByteArray number = pad.left(kLogExcerptBytes - 16) + R"({"SessionKey":1,"b":2})";
    QTest::newRow("masking grows past the cut")
        << number << (pad.left(kLogExcerptBytes - 16) + R"({"SessionKey":"*...()" + QByteArray::number(number.size())
                      + " bytes)");
}

void TestHelpers::logExcerpt()
{
    QFETCH(QByteArray, payload);
    // QTEST compares the result with the row's "shown" column.
    QTEST(::logExcerpt(payload, {QStringLiteral("SessionKey")}), "shown");
}

void TestHelpers::autoLockIsReentrant()
{
    // Taking the same mutex_lock twice on one thread must not deadlock.
    mutex_lock lock;
    {
        auto_lock outer(lock);
        auto_lock inner(lock);
        // query() is expected to return 0 while both guards hold the lock.
        QCOMPARE(lock.query(), 0);
    }
    // An auto_lock built on nullptr must be accepted without a lock.
    auto_lock none(nullptr);
}

void TestHelpers::examItemInfoDefaultAndCopy()
{
    // A default ExamItemInfo has number_type "1" and no subjects.
    ExamItemInfo exam;
    QCOMPARE(exam.number_type, QStringLiteral("1"));
    QVERIFY(exam.subjects.isEmpty());

    exam.id = QStringLiteral("E1");
    exam.subjects = {{QStringLiteral("数学"), QStringLiteral("S1"), QStringLiteral("C1")},
                     {QStringLiteral("物理"), QStringLiteral("S2"), QStringLiteral("C2")}};
    // The copy must carry the id and every subject field, including the second entry's ids.
    ExamItemInfo copy = exam;
    QCOMPARE(copy.id, QStringLiteral("E1"));
    QCOMPARE(copy.subjects.size(), 2);
    QCOMPARE(copy.subjects.at(1).subject_id, QStringLiteral("S2"));
    QCOMPARE(copy.subjects.at(1).sheet_id, QStringLiteral("C2"));
    // A value: changing the copy leaves the original.
    copy.subjects[0].subject_name = QStringLiteral("语文");
    QCOMPARE(exam.subjects.at(0).subject_name, QStringLiteral("数学"));
}

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
