#include "DeskDb.h"
#include "DeskTest.h"
#include "ExamChoiceStore.h"
#include "ExamServiceStandIn.h"
#include "GlobalData.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrlQuery>

namespace {

// Builds a fixed student whose id is "stu-" plus the system number, so student("20260001") has id
// "stu-20260001"; only the system number and school vary, and every other field is shared so rows
// differ only where a test wants them to.
ExamStuInfo student(const QString &sysId, const QString &schoolId = DataFixture::kSchool)
{
    ExamStuInfo s;
    s.id = QStringLiteral("stu-") + sysId;
    s.system_no = sysId;
    s.name = QStringLiteral("张三");
    s.room_id = QStringLiteral("C1");
    s.classroom_name = QStringLiteral("一班");
    s.school_id = schoolId;
    s.stu_school_id = 7;
    s.school_name = QStringLiteral("第一中学");
    s.exam_id = DataFixture::kExam;
    s.subject_id = DataFixture::kSubject;
    return s;
}

// Runs sql on the default connection and returns each row's columns as variants in select order; a
// query that fails to run returns an empty list, the same as a query with no rows.
QList<QVariantList> rows(const QString &sql)
{
    QList<QVariantList> all;
    QSqlQuery query;
    if (!query.exec(sql))
        return all;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        all << row;
    }
    return all;
}

} // namespace

// The exam chooser's requests, reply readers, answer-card cache and rows,
// without a window.
class TestExamChoiceStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requestsCarryEncodedQueriesAndSessionHeaders_data();
    void requestsCarryEncodedQueriesAndSessionHeaders();
    void repliesCountOnlyWithCodeZeroAndDataOfTheirType_data();
    void repliesCountOnlyWithCodeZeroAndDataOfTheirType();
    void elementsTakeTheirKeysOrDefaults();
    void answerCardFilesAreOnePerPairAndStayInTheirFolder();
    void placeholdersFollowTheSheetCountAndKeepScannedRows_data();
    void placeholdersFollowTheSheetCountAndKeepScannedRows();
    void studentsAreReplacedAndTheOtherRowsWritten();
    void failedBatchLeavesNoRowAndSaysWhy();

private:
    // Started once in initTestCase and shared by all request rows; each row resets it first so
    // requestsFor sees just the one request that row sends.
    ExamServiceStandIn m_service;
};

void TestExamChoiceStore::initTestCase()
{
    QVERIFY(m_service.start());
}

void TestExamChoiceStore::requestsCarryEncodedQueriesAndSessionHeaders_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    // Holds characters that mean something inside a query string (plus, ampersand, equals, space,
    // percent) and non-ASCII text, so the value only arrives intact if the builder percent-encodes
    // it; the check decodes fully and compares with this original.
    const QString awkward = QStringLiteral("a+b&c=d 期中%");
    QTest::newRow("schools") << "getSchools" << QStringList{"exam_id"} << QStringList{awkward};
    QTest::newRow("answer card") << "getSheetPosition" << QStringList{"exam_id", "subject_id"}
                                 << QStringList{awkward, QStringLiteral("S+1")};
    QTest::newRow("students") << "getSchoolExamStudentList" << QStringList{"school_id", "exam_id"}
                              << QStringList{QStringLiteral("1 2"), awkward};
    // A school id of "-1" must reach the service unchanged, like any other value.
    QTest::newRow("students of every school") << "getSchoolExamStudentList" << QStringList{"school_id", "exam_id"}
                                              << QStringList{QStringLiteral("-1"), QStringLiteral("E1")};
}

void TestExamChoiceStore::requestsCarryEncodedQueriesAndSessionHeaders()
{
    QFETCH(QString, method);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QVERIFY(m_service.reset());
    GlobalData::setBaseUrl(m_service.baseUrl());
    // The session value carries plus, slash and equals, which must arrive verbatim in the
    // sessionKey and sessionVal headers.
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("val+/=1"));

    QNetworkRequest request;
    if (method == QLatin1String("getSchools"))
        request = ExamChoiceStore::schoolsRequest(values.at(0));
    else if (method == QLatin1String("getSheetPosition"))
        request = ExamChoiceStore::answerCardRequest(values.at(0), values.at(1));
    else
        request = ExamChoiceStore::studentListRequest(values.at(0), values.at(1));
    // A GET must carry no Content-Type, checked both on the built request here and on what the
    // service saw.
    QVERIFY(!request.header(QNetworkRequest::ContentTypeHeader).isValid());

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request);
    // The spy is attached before the event loop runs, so the finished signal cannot be missed; the
    // wait gives the reply up to ten seconds.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    reply->deleteLater();

    const QJsonArray recorded = m_service.requestsFor(method);
    QCOMPARE(recorded.size(), 1);
    const QJsonObject seen = recorded.at(0).toObject();
    QCOMPARE(seen.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(seen.value("path").toString(), QStringLiteral("/exam-scan-webapp/api/scan/") + method);
    const QUrlQuery query(seen.value("query").toString());
    // The item count is compared first, then each key by position, so both extra keys and a
    // different key order fail.
    QCOMPARE(query.queryItems().size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).at(i).first, keys.at(i));
        QCOMPARE(query.queryItemValue(keys.at(i), QUrl::FullyDecoded), values.at(i));
    }
    const QJsonObject headers = seen.value("headers").toObject();
    QCOMPARE(headers.value("sessionKey").toString(), QStringLiteral("key-1"));
    QCOMPARE(headers.value("sessionVal").toString(), QStringLiteral("val+/=1"));
    QVERIFY(!headers.contains("Content-Type"));
}

// Each row pairs a schools body and a students body that share one verdict: code must be the
// number 0, schools data must be an array, and students data must be an object with a list; a text
// "0", the other data type, missing data, a top-level array or non-JSON all fail.
void TestExamChoiceStore::repliesCountOnlyWithCodeZeroAndDataOfTheirType_data()
{
    QTest::addColumn<QByteArray>("schools");
    QTest::addColumn<QByteArray>("students");
    QTest::addColumn<bool>("counts");

    QTest::newRow("code 0") << QByteArray(R"({"code":0,"data":[{"id":"1"}]})")
                            << QByteArray(R"({"code":0,"data":{"list":[{"id":"s"}]}})") << true;
    QTest::newRow("code 1") << QByteArray(R"({"code":1,"data":[{"id":"1"}]})")
                            << QByteArray(R"({"code":1,"data":{"list":[{"id":"s"}]}})") << false;
    QTest::newRow("code as text") << QByteArray(R"({"code":"0","data":[{"id":"1"}]})")
                                  << QByteArray(R"({"code":"0","data":{"list":[{"id":"s"}]}})") << false;
    QTest::newRow("data of the other type") << QByteArray(R"({"code":0,"data":{"list":[]}})")
                                            << QByteArray(R"({"code":0,"data":[{"id":"s"}]})") << false;
    QTest::newRow("no data") << QByteArray(R"({"code":0})") << QByteArray(R"({"code":0})") << false;
    QTest::newRow("array body") << QByteArray("[0]") << QByteArray("[0]") << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << QByteArray("<html>") << false;
}

void TestExamChoiceStore::repliesCountOnlyWithCodeZeroAndDataOfTheirType()
{
    QFETCH(QByteArray, schools);
    QFETCH(QByteArray, students);
    QFETCH(bool, counts);

    // Both lists start with one stale entry, so a failed read must leave them empty and a good
    // read must replace rather than append: one element in, size 1 out, not 2.
    QVector<SchoolItemInfo> schoolList{SchoolItemInfo{QStringLiteral("old"), {}, {}}};
    QCOMPARE(ExamChoiceStore::readSchools(schools, schoolList), counts);
    QCOMPARE(schoolList.size(), counts ? 1 : 0);
    QVector<ExamStuInfo> studentList{ExamStuInfo()};
    QCOMPARE(ExamChoiceStore::readStudents(students, "E1", "S1", studentList), counts);
    QCOMPARE(studentList.size(), counts ? 1 : 0);
}

void TestExamChoiceStore::elementsTakeTheirKeysOrDefaults()
{
    QVector<SchoolItemInfo> schools;
    // One entry is appended per array element, even for the bare 7, which becomes an empty entry;
    // a numeric id such as 3 reads as an empty string, and a missing addr stays empty instead of
    // carrying over.
    QVERIFY(ExamChoiceStore::readSchools(
        R"({"code":0,"data":[{"id":"1","name":"第一中学","addr":"110101"},{"id":"2","name":"第二中学"},7,{"id":3}]})",
        schools));
    QCOMPARE(schools.size(), 4);
    QCOMPARE(schools.at(0).addr, QStringLiteral("110101"));
    QCOMPARE(schools.at(1).name, QStringLiteral("第二中学"));
    QCOMPARE(schools.at(1).addr, QString()); // not the address before it
    QCOMPARE(schools.at(2).id, QString());   // not an object: appended empty
    QCOMPARE(schools.at(3).id, QString());   // a number is no id

    QVector<ExamStuInfo> students;
    // The school_id at the top of data (12) is written as "12" into every student, even the bare
    // "x"; each student's own school_id goes to stu_school_id, where the number 5 gives 5 and the
    // text "6" gives 0. Exam and subject come from the arguments.
    QVERIFY(ExamChoiceStore::readStudents(
        R"({"code":0,"data":{"school_id":12,"list":[
              {"id":"a","system_no":"20260001","name":"张三","room_id":"C1","classroom_name":"一班","school_id":5,"school_name":"五中"},
              {"id":"b","school_id":"6"},"x"]}})",
        "E1", "S1", students));
    QCOMPARE(students.size(), 3);
    const ExamStuInfo &a = students.at(0);
    QCOMPARE(QStringList({a.id, a.system_no, a.name, a.room_id, a.classroom_name, a.school_name, a.school_id,
                          a.exam_id, a.subject_id}),
             QStringList({"a", "20260001", "张三", "C1", "一班", "五中", "12", "E1", "S1"}));
    QCOMPARE(a.stu_school_id, 5);
    QCOMPARE(students.at(1).system_no, QString());
    QCOMPARE(students.at(1).stu_school_id, 0);
    QCOMPARE(students.at(2).school_id, QStringLiteral("12"));
    QCOMPARE(students.at(2).exam_id, QStringLiteral("E1"));

    // With no top-level school_id the students' school_id stays empty; reading into the filled
    // vector also shows it is replaced.
    QVERIFY(ExamChoiceStore::readStudents(R"({"code":0,"data":{"list":[{"id":"a"}]}})", "E1", "S1", students));
    QCOMPARE(students.at(0).school_id, QString());
}

void TestExamChoiceStore::answerCardFilesAreOnePerPairAndStayInTheirFolder()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/work");
    // Pairs chosen to collide under naive joins ("12"+"7" and "1"+"27" both give "127"; "a_b","c"
    // and "a","b_c" clash when joined with an underscore) or to climb or nest with ".." and "/";
    // all eight must give distinct files directly in root/answercards.
    const QList<QPair<QString, QString>> pairs{{"12", "7"}, {"1", "27"}, {"a_b", "c"}, {"a", "b_c"},
                                               {"../x", "S1"}, {"..", ".."}, {"a/b", "c"}, {"a", "b/c"}};
    QSet<QString> paths;
    for (const auto &pair : pairs) {
        const QString path = ExamChoiceStore::answerCardPath(root, pair.first, pair.second);
        QCOMPARE(QFileInfo(path).absolutePath(), root + QStringLiteral("/answercards"));
        QString error;
        // Each file holds "first|second", so each pair's content is distinct and can be told
        // apart.
        QVERIFY2(ExamChoiceStore::writeAnswerCard(path, pair.first.toUtf8() + "|" + pair.second.toUtf8(), &error),
                 qPrintable(error));
        paths << path;
    }
    QCOMPARE(paths.size(), pairs.size());
    QCOMPARE(QDir(root + QStringLiteral("/answercards")).entryList(QDir::Files).size(), pairs.size());
    // Nothing may be created beside answercards in root, nor beside work in the temporary folder.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"answercards"});
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"work"});

    QFile twelve(ExamChoiceStore::answerCardPath(root, "12", "7"));
    QVERIFY(twelve.open(QIODevice::ReadOnly));
    // writeAnswerCard adds a trailing newline to the bytes it is given.
    QCOMPARE(twelve.readAll(), QByteArray("12|7\n"));
    twelve.close();
    QString error;
    // Writing the same path again replaces the whole content rather than appending.
    QVERIFY(ExamChoiceStore::writeAnswerCard(twelve.fileName(), "{}", &error));
    QVERIFY(twelve.open(QIODevice::ReadOnly));
    QCOMPARE(twelve.readAll(), QByteArray("{}\n"));
}

void TestExamChoiceStore::placeholdersFollowTheSheetCountAndKeepScannedRows_data()
{
    // The sheet count decides the page numbers: 2 gives pages 1 and 2, 3 gives 1 to 3, and 1 or 0
    // give a single page 0.
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<QVariantList>("pages");
    QTest::newRow("two sheets") << 2 << QVariantList{1, 2};
    QTest::newRow("three sheets") << 3 << QVariantList{1, 2, 3};
    QTest::newRow("one sheet") << 1 << QVariantList{0};
    QTest::newRow("no card") << 0 << QVariantList{0};
}

void TestExamChoiceStore::placeholdersFollowTheSheetCountAndKeepScannedRows()
{
    QFETCH(int, sheetCount);
    QFETCH(QVariantList, pages);
    DeskDb db;
    QVERIFY(db.isOpen());
    // A row already scanned (state 1) for the first student on the first expected page;
    // placeholders must neither overwrite nor duplicate it.
    DataFixture::Page scanned;
    scanned.stusysid = QStringLiteral("20260001");
    scanned.page = pages.first().toInt();
    scanned.state = 1;
    QVERIFY(db.addScanInfo(scanned));

    // A student with no system number and no school still gets placeholder rows, under id "stu-x".
    ExamStuInfo noNumber = student(QString());
    noNumber.id = QStringLiteral("stu-x");
    noNumber.school_id.clear();
    QString error;
    QVERIFY2(ExamChoiceStore::saveScanPlaceholders({student("20260001"), student("20260002"), noNumber}, sheetCount,
                                                   &error),
             qPrintable(error));

    const QList<QVariantList> placeholders =
        rows("select Stuid, Stusysid, Examid, SubJectid, Schoolid, State, Imagepath, OcrImagepath, UploadImagepath, "
             "AnswerInfo, errorCode, Page, tips, FirstCheck, isAbsent, UpdataTime, CreateTime from ScanInfo "
             "where State = -1 order by Stuid, Page");
    // Three students times the page count, minus the one scanned row: two sheets give 3*2-1 = 5
    // rows at State -1.
    QCOMPARE(placeholders.size(), 3 * pages.size() - 1);
    QVariantList seenPages;
    for (const QVariantList &row : placeholders) {
        if (row.at(0) == QStringLiteral("stu-20260002"))
            seenPages << row.at(11).toInt();
        // Columns 5 to 10 are State -1, four empty path and answer fields, and errorCode -1;
        // columns 12 to 14 are empty tips, FirstCheck -1 and isAbsent 0.
        QCOMPARE(row.mid(5, 6), (QVariantList{-1, "", "", "", "", -1}));
        QCOMPARE(row.mid(12, 3), (QVariantList{"", -1, 0}));
        QVERIFY2(QDateTime::fromString(row.at(15).toString(), "yyyy-MM-dd hh:mm:ss").isValid(),
                 qPrintable(row.at(15).toString()));
        // CreateTime equals UpdataTime, which must parse as "yyyy-MM-dd hh:mm:ss".
        QCOMPARE(row.at(16), row.at(15));
    }
    QCOMPARE(seenPages, pages);
    const QList<QVariantList> stranger =
        rows("select Stusysid, Schoolid, count(*) from ScanInfo where Stuid = 'stu-x' group by Stusysid, Schoolid");
    // The student without a number is stored with empty Stusysid and Schoolid, one row per page.
    QCOMPARE(stranger, (QList<QVariantList>{{"", "", pages.size()}}));
    QCOMPARE(DataFixture::stateOf("20260001", scanned.page), 1);

    // The same choice again changes nothing.
    QVERIFY(ExamChoiceStore::saveScanPlaceholders({student("20260001"), noNumber}, sheetCount, &error));
    QCOMPARE(rows("select count(*) from ScanInfo where Stusysid = '' and Schoolid = ''").first().first().toInt(),
             pages.size());
    QCOMPARE(DataFixture::stateOf("20260001", scanned.page), 1);
    QCOMPARE(rows("select count(*) from ScanInfo").first().first().toInt(), 3 * pages.size());
}

void TestExamChoiceStore::studentsAreReplacedAndTheOtherRowsWritten()
{
    DeskDb db;
    QVERIFY(db.isOpen());
    QString error;
    ExamStuInfo first = student("20260001");
    QVERIFY(ExamChoiceStore::saveStudents({first, student("20260002")}, &error));
    first.name = QStringLiteral("张三丰");
    first.stu_school_id = 9;
    // Saving a student whose StuId is already stored replaces that row, so the name and
    // StuSchoolId change; the other student saved earlier stays as it was. StuSchoolId reads back
    // as text.
    QVERIFY(ExamChoiceStore::saveStudents({first}, &error));
    QCOMPARE(rows("select StuId, StuName, ClassId, ClassName, SchoolId, StuSchoolId, "
                  "StuSchoolName from StuInfo order by StuId"),
             (QList<QVariantList>{{"stu-20260001", "张三丰", "C1", "一班", "SC1", "9", "第一中学"},
                                  {"stu-20260002", "张三", "C1", "一班", "SC1", "7", "第一中学"}}));

    // Adds one default exam row so the path update has a row to change; the check expects that
    // single row to carry the new path.
    QVERIFY(db.addExam(DeskDb::Exam()));
    QVERIFY(ExamChoiceStore::updateAnswerCardPath("/w/answercards/E1_S1.json", "E1", "S1", &error));
    QCOMPARE(rows("select AnswerCardPath from ExamInfo"), (QList<QVariantList>{{"/w/answercards/E1_S1.json"}}));
    QVERIFY(ExamChoiceStore::saveSchool("1", "第一中学", &error));
    QCOMPARE(rows("select SchoolId, SchoolName from SchoolInfo"), (QList<QVariantList>{{"1", "第一中学"}}));
}

void TestExamChoiceStore::failedBatchLeavesNoRowAndSaysWhy()
{
    DeskDb db;
    QVERIFY(db.isOpen());
    // The second row of the batch fails.
    QVERIFY(db.failOn(QStringLiteral("insert on ScanInfo when new.Stusysid = '20260002'")));
    QString error;
    QVERIFY(!ExamChoiceStore::saveScanPlaceholders({student("20260001"), student("20260002")}, 2, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(rows("select count(*) from ScanInfo").first().first().toInt(), 0);

    // A failure on StuInfo inserts must also leave StuInfo empty and give a reason.
    QVERIFY(db.failOn(QStringLiteral("insert on StuInfo")));
    error.clear();
    QVERIFY(!ExamChoiceStore::saveStudents({student("20260001")}, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(rows("select count(*) from StuInfo").first().first().toInt(), 0);
    // Nothing left open: the next transaction begins.
    QVERIFY(ExamChoiceStore::saveScanPlaceholders({student("20260001")}, 1, &error));
}

DESK_TEST_MAIN(TestExamChoiceStore)
#include "tst_examchoicestore.moc"
