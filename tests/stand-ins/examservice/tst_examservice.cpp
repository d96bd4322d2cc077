// The exam-service stand-in's answer uploads: what it refuses, what its
// ledger keeps, and its scripted replies.
#include "ExamServiceStandIn.h"
#include "TestHttp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

namespace {

// Method name that post uses by default, and the key for requestsFor and setReplies.
const QString kUpload = QStringLiteral("uploadStudentAnswer");

// One AnswerList item for a student; QuestionInfo is JSON held as a text string, and
// AnswerSheetURL is an array.
QJsonObject entry(const QString &studyId, const QString &questionInfo = QStringLiteral(R"({"objects":[]})"))
{
    return {{QStringLiteral("ErrotType"), QStringLiteral("0")},
            {QStringLiteral("QuestionInfo"), questionInfo},
            {QStringLiteral("StudyID"), studyId},
            {QStringLiteral("schoolId"), QStringLiteral("SC1")},
            {QStringLiteral("AnswerSheetURL"), QJsonArray{QStringLiteral("http://store/a.png")}}};
}

// Wraps the entries in the batch-level ids; uploadsByStudent joins SubjectId with each StudyID
// into the ledger key.
QJsonObject batch(const QJsonArray &entries, const QString &subject = QStringLiteral("S1"))
{
    return {{QStringLiteral("ExamId"), QStringLiteral("E1")},
            {QStringLiteral("SchoolId"), QStringLiteral("SC1")},
            {QStringLiteral("SheetId"), QStringLiteral("SH1")},
            {QStringLiteral("SubjectId"), subject},
            {QStringLiteral("AnswerList"), entries}};
}

// A request as the server sends it; each part can be spoilt.
struct Upload
{
    QByteArray body;
    // Set when the Upload is made; a null string leaves the timestamp out of the query.
    QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    QString nonce; // empty: the MD5 of the body
    // sessionVal is last, so removeLast in the checks drops exactly that header.
    TestHttp::Headers headers{{"Content-Type", "application/json"}, {"sessionKey", "k"}, {"sessionVal", "v"}};
};

// Builds the query from the nonce and the timestamp, then posts the body with the upload's
// headers. Unless a nonce is given, it is the lower-case hex MD5 of the body, and a null timestamp
// is left out. An example URL is .../api/scan/uploadStudentAnswer?nonce=<md5>&timestamp=<seconds>.
TestHttp::Reply post(int port, const Upload &upload, const QString &method = kUpload)
{
    const QString nonce = upload.nonce.isEmpty()
        ? QString::fromLatin1(QCryptographicHash::hash(upload.body, QCryptographicHash::Md5).toHex())
        : upload.nonce;
    QString query = QStringLiteral("nonce=") + nonce;
    if (!upload.timestamp.isNull())
        query += QStringLiteral("&timestamp=") + upload.timestamp;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/exam-scan-webapp/api/scan/%2?%3").arg(port).arg(method, query));
    return TestHttp::send("POST", url, upload.headers, upload.body);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// StudyID -> uploads, and the repeats.
QMap<QString, int> uploadsByStudent(const QJsonObject &ledger)
{
    // Keys join SubjectId and StudyID with a slash, e.g. S1/1001, so one student in two subjects
    // gives two entries; each value is that student's uploads count.
    QMap<QString, int> uploads;
    for (const QJsonValue &student : ledger.value(QStringLiteral("students")).toArray())
        uploads.insert(student[QStringLiteral("SubjectId")].toString() + QLatin1Char('/')
                           + student[QStringLiteral("StudyID")].toString(),
                       student[QStringLiteral("uploads")].toInt());
    return uploads;
}

using Spoil = std::function<void(Upload &)>;

} // namespace

// Lets a Spoil be a QTest data column.
Q_DECLARE_METATYPE(Spoil)

class TestExamService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }
    // Runs before every test and every data row; checks relies on it to see exactly one request
    // and an empty ledger after a refusal.
    void init() { QVERIFY(m_service.reset()); }

    void checks_data();
    void checks();
    void ledgerReplacesRepeatsAndLeavesOutRefused();
    void scriptedReplies();

private:
    ExamServiceStandIn m_service;
};

void TestExamService::checks_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<bool>("accepted");

    const auto withBody = [](const QByteArray &body) { return Spoil([body](Upload &u) { u.body = body; }); };
    // Puts the spoilt entry after a valid 1001 entry. Refusal rows built this way must leave the
    // ledger empty, so one bad entry refuses the whole batch.
    const auto withEntry = [&](const QJsonObject &e) { return withBody(json(batch({entry("1001"), e}))); };
    const auto withoutKey = [&](const QString &key) {
        QJsonObject b = batch({entry("1001")});
        b.remove(key);
        return withBody(json(b));
    };
    const auto entryWithout = [&](const QString &key) {
        QJsonObject e = entry("1002");
        e.remove(key);
        return withEntry(e);
    };

    QTest::newRow("as sent") << Spoil([](Upload &) {}) << true;
    // 250 s behind passes while 400 s ahead fails, bounding the accepted clock window from both
    // sides.
    QTest::newRow("clock 250 s behind") << Spoil([](Upload &u) {
        u.timestamp = QString::number(QDateTime::currentSecsSinceEpoch() - 250);
    }) << true;
    QTest::newRow("nonce of another body") << Spoil([](Upload &u) { u.nonce = QStringLiteral("0123456789abcdef0123456789abcdef"); }) << false;
    // The nonce must be the lower-case hex digest; the same digest in upper case is refused.
    QTest::newRow("nonce in upper case") << Spoil([](Upload &u) {
        u.nonce = QString::fromLatin1(QCryptographicHash::hash(u.body, QCryptographicHash::Md5).toHex().toUpper());
    }) << false;
    QTest::newRow("no timestamp") << Spoil([](Upload &u) { u.timestamp = QString(); }) << false;
    QTest::newRow("timestamp 400 s ahead") << Spoil([](Upload &u) {
        u.timestamp = QString::number(QDateTime::currentSecsSinceEpoch() + 400);
    }) << false;
    // Milliseconds give a number about a thousand times too large, far past any window counted in
    // seconds.
    QTest::newRow("timestamp in milliseconds") << Spoil([](Upload &u) {
        u.timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    }) << false;
    QTest::newRow("no sessionVal") << Spoil([](Upload &u) { u.headers.removeLast(); }) << false;
    QTest::newRow("not JSON") << withBody("ExamId=E1") << false;
    QTest::newRow("no SheetId") << withoutKey(QStringLiteral("SheetId")) << false;
    QTest::newRow("no AnswerList") << withoutKey(QStringLiteral("AnswerList")) << false;
    QTest::newRow("entry without StudyID") << entryWithout(QStringLiteral("StudyID")) << false;
    QTest::newRow("entry without AnswerSheetURL") << entryWithout(QStringLiteral("AnswerSheetURL")) << false;
    QTest::newRow("QuestionInfo not JSON") << withEntry(entry("1002", QStringLiteral("objects"))) << false;
    QTest::newRow("QuestionInfo an object, not a text") << withEntry([] {
        QJsonObject e = entry("1002");
        e.insert(QStringLiteral("QuestionInfo"), QJsonObject{{QStringLiteral("objects"), QJsonArray()}});
        return e;
    }()) << false;
    // blockIndex inside QuestionInfo refuses the upload, while subIndex in the same place is
    // accepted.
    QTest::newRow("blockIndex inside QuestionInfo")
        << withEntry(entry("1002", QStringLiteral(R"({"subjects":[{"blockIndex":1}]})"))) << false;
    QTest::newRow("subIndex inside QuestionInfo")
        << withEntry(entry("1002", QStringLiteral(R"({"subjects":[{"subIndex":1}]})"))) << true;
}

void TestExamService::checks()
{
    QFETCH(Spoil, spoil);
    QFETCH(bool, accepted);

    Upload upload;
    upload.body = json(batch({entry("1001")}));
    spoil(upload);
    // Every row, accepted or not, leaves one recorded request; a refused one carries a non-empty
    // refusal text.
    const TestHttp::Reply reply = post(m_service.port(), upload);
    QVERIFY(reply.answered);
    const QJsonArray requests = m_service.requestsFor(kUpload);
    QCOMPARE(requests.size(), 1);
    const QString refusal = requests.at(0)[QStringLiteral("refusal")].toString();
    const QJsonArray stored = m_service.ledger().value(QStringLiteral("students")).toArray();
    if (accepted) {
        QCOMPARE(reply.status, 200);
        // toInt(-1) makes a missing code fail the comparison rather than read as 0.
        QCOMPARE(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("code")).toInt(-1), 0);
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QVERIFY(!stored.isEmpty());
    } else {
        QCOMPARE(reply.status, 400);
        QVERIFY(!refusal.isEmpty());
        QVERIFY(stored.isEmpty());
    }
}

void TestExamService::ledgerReplacesRepeatsAndLeavesOutRefused()
{
    Upload first;
    // Stores S1/1001 with QuestionInfo {"v":1}, and S1/1002.
    first.body = json(batch({entry("1001", QStringLiteral(R"({"v":1})")), entry("1002")}));
    QCOMPARE(post(m_service.port(), first).status, 200);

    // 1002 refused by number, 1003 by text (whatever the errCode); 1001 again.
    const QByteArray refusing = R"({"code":888,"msg":"[{\"errCode\":3,\"studentId\":1002},{\"errCode\":8,\"studentId\":\"1003\"}]"})";
    // The script holds one reply whose body is the refusing text: code 888, with a msg that is a
    // JSON array held as text; studentId may be a number or a string.
    QVERIFY(m_service.setReplies(kUpload, {QJsonObject{{QStringLiteral("body"), QString::fromUtf8(refusing)}}}));
    Upload second;
    second.body = json(batch({entry("1001", QStringLiteral(R"({"v":2})")), entry("1002"), entry("1003")}));
    const TestHttp::Reply reply = post(m_service.port(), second);
    QCOMPARE(reply.body, refusing);

    // The same student of another subject is another answer.
    Upload other;
    other.body = json(batch({entry("1001")}, QStringLiteral("S2")));
    // Sent through a second method name; the ledger records which method stored each student.
    QCOMPARE(post(m_service.port(), other, QStringLiteral("uploadStudentAnswerAndScore")).status, 200);

    const QJsonObject ledger = m_service.ledger();
    // Traced: 1001 is stored again with v2, so its uploads count is 2, and 1002, refused the
    // second time, stays at 1. 1003 was refused on its only upload, so it is absent, and S2/1001
    // is separate. The single replacement of S1/1001 is the one repeat.
    QCOMPARE(uploadsByStudent(ledger), (QMap<QString, int>{{"S1/1001", 2}, {"S1/1002", 1}, {"S2/1001", 1}}));
    QCOMPARE(ledger.value(QStringLiteral("repeats")).toInt(), 1);
    for (const QJsonValue &student : ledger.value(QStringLiteral("students")).toArray()) {
        if (student[QStringLiteral("SubjectId")] == QStringLiteral("S1") && student[QStringLiteral("StudyID")] == QStringLiteral("1001")) {
            QCOMPARE(student[QStringLiteral("entry")][QStringLiteral("QuestionInfo")].toString(), QStringLiteral(R"({"v":2})"));
            QCOMPARE(student[QStringLiteral("method")].toString(), kUpload);
        }
        if (student[QStringLiteral("SubjectId")] == QStringLiteral("S2"))
            QCOMPARE(student[QStringLiteral("method")].toString(), QStringLiteral("uploadStudentAnswerAndScore"));
    }
}

void TestExamService::scriptedReplies()
{
    // Four replies, taken in order by accepted uploads: a custom body, a dropped connection, a
    // delayed HTML body, and a delay with the default body.
    const QJsonArray script{
        QJsonObject{{QStringLiteral("body"), QJsonObject{{QStringLiteral("code"), 201}}}},
        QJsonObject{{QStringLiteral("drop"), true}},
        QJsonObject{{QStringLiteral("delayMs"), 400}, {QStringLiteral("body"), QStringLiteral("<html>busy</html>")}},
        QJsonObject{{QStringLiteral("delayMs"), 300}},
    };
    QVERIFY(m_service.setReplies(kUpload, script));
    // A script item that is not an object is rejected.
    QVERIFY(!m_service.setReplies(kUpload, {QStringLiteral("drop")}));

    const auto upload = [&](const QString &studyId) {
        Upload u;
        u.body = json(batch({entry(studyId)}));
        return post(m_service.port(), u);
    };
    // A refused request uses no reply of the script.
    Upload refused;
    refused.body = "{}";
    // An empty JSON object is refused with 400 before any scripted reply is taken.
    QCOMPARE(post(m_service.port(), refused).status, 400);

    // Uploads 1 to 3 get code 201, a drop and HTML, none of which store the batch, so the ledger
    // ends with only 4 and 5.
    TestHttp::Reply reply = upload(QStringLiteral("1"));
    QCOMPARE(reply.body, QByteArray(R"({"code":201})"));
    reply = upload(QStringLiteral("2"));
    // The dropped reply gives an empty body; three requests are now recorded: the refused one and
    // uploads 1 and 2.
    QVERIFY(reply.body.isEmpty());
    // Cut short after the headers: the client does not send it again.
    QCOMPARE(m_service.requestsFor(kUpload).size(), 3);
    QElapsedTimer timer;
    timer.start();
    reply = upload(QStringLiteral("3"));
    QCOMPARE(reply.body, QByteArray("<html>busy</html>"));
    QVERIFY(timer.elapsed() >= 400);
    timer.restart();
    reply = upload(QStringLiteral("4"));
    // A reply with only delayMs waits and then answers with the default body.
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(reply.body, QByteArray(R"({"code":0})"));
    // The script is used up: the default again.
    QCOMPARE(upload(QStringLiteral("5")).body, QByteArray(R"({"code":0})"));

    // Only the replies that let a batch in store it.
    QCOMPARE(uploadsByStudent(m_service.ledger()), (QMap<QString, int>{{"S1/4", 1}, {"S1/5", 1}}));
}

QTEST_GUILESS_MAIN(TestExamService)
#include "tst_examservice.moc"
