/*
 * Tests RWDataManager's exception detection against a temporary database set up with DataFixture.
 * initTestCase moves the working directory into a temporary one and creates a log folder in it.
 * init opens a fresh database in a new temporary directory and installs the fixture card for every
 * test. cleanup closes the database and deletes the directory, so no rows carry over. The
 * dealException tests set GlobalData's sheet count, answer-sheet type and first-check flag, add
 * page rows with addPage, and then check which choose-topic and subjective rows land in
 * ScanInfoError. The insertException tests check that the student, error code and exam scope keep
 * one row per combination, including under concurrent writers.
 */
#include "DataFixture.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "RWDataManager.h"

#include <QThread>

#include <atomic>

using namespace DataFixture;
using Program = RWDataManager::Program;

// Both types are used as QFETCH columns, which needs them registered as metatypes.
Q_DECLARE_METATYPE(DataFixture::Page)
Q_DECLARE_METATYPE(RWDataManager::Program)

namespace {

// Every page and record uses this student unless a row overrides it.
const QString kStudent = QStringLiteral("1001");

// The defaults (error code 0, state 1, not absent) give an ordinary scanned page. Number 0 is used
// in one-sheet mode and 1..n in sheet mode.
Page page(int number, const QByteArray &answers, int errorCode = 0, int state = 1, int isAbsent = 0)
{
    Page p;
    p.stusysid = kStudent;
    p.page = number;
    p.answerInfo = answers;
    p.errorCode = errorCode;
    p.state = state;
    p.isAbsent = isAbsent;
    return p;
}

// Counts rows whatever their state or exam scope, so a duplicate in any state shows up.
int rowsOf(const QString &stusysid, int errorCode)
{
    return count(QStringLiteral("select count(*) from ScanInfoError where Stusysid = ? and errorCode = ?"),
                 {stusysid, errorCode});
}

// The fixture card with a second optional group, questions 16 and 17, in a
// section of its own; it shares question 16 with group 1 (15 and 16).
QByteArray cardWithOverlappingGroups()
{
    // Takes the first section, on any page, whose first branch is in choose-topic group 1, then
    // copies it. The copy is rewritten as group 2 over questions 16 and 17 and appended to that
    // page's sections. The result is empty when no such section exists, which the test checks.
    const QJsonObject card = CardFixture::card();
    const int pages = CardFixture::valueAt(card, CardFixture::confPath() << QStringLiteral("pageSheets")).toArray().size();
    for (int p = 0; p < pages; ++p) {
        const QVariantList sectionsPath = CardFixture::pagePath(p) << QStringLiteral("sections");
        QJsonArray sections = CardFixture::valueAt(card, sectionsPath).toArray();
        for (int s = 0; s < sections.size(); ++s) {
            const QVariantList first{QStringLiteral("contents"), QStringLiteral("branch"), 0};
            if (CardFixture::valueAt(sections.at(s), first).toObject().value(QStringLiteral("chooseTopicGroup")).toInt() != 1)
                continue;
            QJsonValue second = sections.at(s);
            // setAt returns a changed copy, hence the reassignment; QVariantList(first) copies the
            // path so that first stays unchanged for the next two calls.
            second = CardFixture::setAt(second, QVariantList(first) << QStringLiteral("chooseTopicGroup"), 2);
            second = CardFixture::setAt(second, QVariantList(first) << QStringLiteral("numList"), QJsonArray{16, 17});
            second = CardFixture::setAt(second, QVariantList(first) << QStringLiteral("ixList"), QJsonArray{16, 17});
            sections.append(second);
            return CardFixture::toBytes(CardFixture::setAt(card, sectionsPath, sections));
        }
    }
    return QByteArray();
}

// `answers` with group 2 of that card answered with `val`.
QByteArray withSecondGroup(const QByteArray &answers, int val)
{
    // Adds a group 2 result to the existing chooseTopicRet array instead of replacing it, so group
    // 1's answer is kept.
    QJsonObject root = QJsonDocument::fromJson(answers).object();
    QJsonArray groups = root.value(QStringLiteral("chooseTopicRet")).toArray();
    groups.append(QJsonObject{{QStringLiteral("chooseTopicGroup"), 2},
                              {QStringLiteral("chooseTopicMode"), 1},
                              {QStringLiteral("val"), val},
                              {QStringLiteral("topicType"), QStringLiteral("AnswerQuestion")},
                              {QStringLiteral("numList"), QJsonArray{16, 17}},
                              {QStringLiteral("ixList"), QJsonArray{16, 17}},
                              {QStringLiteral("omrScoreList"), QJsonArray{}}});
    root[QStringLiteral("chooseTopicRet")] = groups;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

class TestDataManagerDetection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dealException_data();
    void dealException();
    void dealExceptionLeavesMergedStudent();
    void subjectItemUnderTheLastGroupHoldingIt();
    void failedInsertionRollsBackAndGoesOn();
    void dealExceptionOnWorkerThread();

    void insertExceptionOneRowPerStudentAndCode_data();
    void insertExceptionOneRowPerStudentAndCode();
    void insertExceptionDefaultRecord();
    void insertExceptionConcurrentWriters();

private:
    // The work directory stays the current directory for the whole case, while the database
    // directory is replaced per test.
    QTemporaryDir m_workDir;
    QScopedPointer<QTemporaryDir> m_dbDir;
};

void TestDataManagerDetection::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
}

void TestDataManagerDetection::init()
{
    // A new directory per test gives each test an empty database.
    m_dbDir.reset(new QTemporaryDir);
    QVERIFY(open(*m_dbDir));
    QVERIFY(installCard());
}

void TestDataManagerDetection::cleanup()
{
    // The database is closed before its directory is deleted.
    LocalDatabase::close();
    m_dbDir.reset();
}

void TestDataManagerDetection::dealException_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QVector<Page>>("pages");
    QTest::addColumn<QString>("stusysid");
    // Three columns give the expected filed rows. An empty chooseTopicExcept or subjectErrorData
    // means no row of that code. ocrPaths is what every filed row must hold.
    QTest::addColumn<QByteArray>("errorData");
    QTest::addColumn<QString>("chooseTopicExcept");
    QTest::addColumn<QByteArray>("subjectErrorData");
    QTest::addColumn<QString>("ocrPaths");

    const Program console = Program::Console;
    const Program server = Program::Server;
    const QByteArray none;
    // Pages answered with answerInfo(3) are expected to produce this text, which has val 3 for
    // group 1.
    const QString twoChosen = QStringLiteral(R"([{"chooseTopicGroup":1,"val":3}])");

    // One sheet per student, normal mode.
    QTest::newRow("one sheet, one question chosen") << console << 1 << 1 << QVector<Page>{page(0, answerInfo(1))}
                                                    << kStudent << none << QString() << none << QString();
    // One sheet yields OCR path ocr0.png, with a trailing comma.
    QTest::newRow("one sheet, both chosen") << server << 1 << 1 << QVector<Page>{page(0, answerInfo(3))} << kStudent
                                            << none << twoChosen << none << QStringLiteral("ocr0.png,");
    QTest::newRow("one sheet, none chosen")
        << console << 1 << 1 << QVector<Page>{page(0, answerInfo(0))} << kStudent << none
        << QStringLiteral(R"([{"chooseTopicGroup":1,"val":0}])") << none << QStringLiteral("ocr0.png,");
    // A page already marked as an exception, or an absent page, is not judged, and neither is a
    // student with no page row.
    QTest::newRow("one sheet, page is an exception")
        << console << 1 << 1 << QVector<Page>{page(0, answerInfo(3), JV_ERR_OBJECTIVE, 2)} << kStudent << none
        << QString() << none << QString();
    QTest::newRow("one sheet, absent page")
        << console << 1 << 1 << QVector<Page>{page(0, answerInfo(3), 0, 1, JV_ABSENT_PENDING)} << kStudent << none
        << QString() << none << QString();
    QTest::newRow("one sheet, no page row") << console << 1 << 1 << QVector<Page>{} << kStudent << none << QString()
                                            << none << QString();

    // Sheet mode: judged only when the student's pages are complete.
    QTest::newRow("sheets, second sheet not scanned")
        << server << 2 << 1
        << QVector<Page>{page(1, answerInfo(3)), page(2, QByteArray(), JV_ERR_UNSCANNED, JV_STATE_UNSCANNED)}
        << kStudent << none << QString() << none << QString();
    QTest::newRow("sheets, complete, one chosen")
        << server << 2 << 1 << QVector<Page>{page(1, answerInfo(1)), page(2, answerInfo(0))} << kStudent << none
        << QString() << none << QString();
    // The pages are added in the order 2 then 1, with vals 2 and 1. Merged they give val 3 and a
    // choose-topic row, and the OCR paths still come out in page order: ocr1.png,ocr2.png,.
    QTest::newRow("sheets, complete, one chosen on each sheet")
        << server << 2 << 1 << QVector<Page>{page(2, answerInfo(2)), page(1, answerInfo(1))} << kStudent << none
        << twoChosen << none << QStringLiteral("ocr1.png,ocr2.png,");
    // Three sheets: two normal pages are not enough while the third is out.
    QTest::newRow("three sheets, third not scanned")
        << server << 3 << 1
        << QVector<Page>{page(1, answerInfo(3)), page(2, answerInfo(0)),
                         page(3, QByteArray(), JV_ERR_UNSCANNED, JV_STATE_UNSCANNED)}
        << kStudent << none << QString() << none << QString();
    // A page waiting as a duplicate number counts as not ready, even though it carries answers.
    QTest::newRow("three sheets, third waiting as a duplicate")
        << server << 3 << 1
        << QVector<Page>{page(1, answerInfo(3)), page(2, answerInfo(0)),
                         page(3, answerInfo(0), JV_ERR_ID_REPEAT, JV_STATE_EXCEPTION)}
        << kStudent << none << QString() << none << QString();
    QTest::newRow("three sheets, complete")
        << server << 3 << 1 << QVector<Page>{page(3, answerInfo(0)), page(1, answerInfo(3)), page(2, answerInfo(0))}
        << kStudent << none << twoChosen << none << QStringLiteral("ocr1.png,ocr2.png,ocr3.png,");
    QTest::newRow("two sheets, one absent")
        << server << 2 << 1 << QVector<Page>{page(1, answerInfo(3)), page(2, answerInfo(0), 0, 1, JV_ABSENT_PENDING)}
        << kStudent << none << QString() << none << QString();

    // Hand mode, one sheet: the caller's subjective list decides.
    const QByteArray callerList = R"([{"blockIndex":0,"ix":13,"num":13,"score":12}])";
    QTest::newRow("hand, one sheet, caller's list")
        << console << 1 << 4 << QVector<Page>{page(0, answerInfo(1))} << kStudent << callerList << QString()
        << callerList << QStringLiteral("ocr0.png,");
    // With an empty caller list nothing subjective is filed, even for a score of 12 on question 13
    // that is over full marks.
    QTest::newRow("hand, one sheet, no list, score over full")
        << server << 1 << 4 << QVector<Page>{page(0, answerInfo(1, {{13, 12}}))} << kStudent << QByteArray("")
        << QString() << none << QString();
    // A student number with a non-digit files nothing, even with a caller list.
    QTest::newRow("hand, one sheet, unreadable number")
        << console << 1 << 4 << QVector<Page>{[] {
               Page p = page(0, answerInfo(1));
               p.stusysid = QStringLiteral("10X1");
               return p;
           }()}
        << QStringLiteral("10X1") << callerList << QString() << none << QString();

    // Hand mode, sheet mode: the subjective list comes from the merged scores.
    const QVector<Page> zeroOn13{page(1, answerInfo(1, {{13, 0}})), page(2, answerInfo(0))};
    // In sheet mode a score of 0 on question 13 is filed by the server program but not by the
    // console.
    QTest::newRow("hand, sheets, server, score 0")
        << server << 2 << 4 << zeroOn13 << kStudent << none << QString()
        << QByteArray(R"([{"blockIndex":0,"ix":13,"num":13,"score":0}])") << QStringLiteral("ocr1.png,ocr2.png,");
    QTest::newRow("hand, sheets, console, score 0")
        << console << 2 << 4 << zeroOn13 << kStudent << none << QString() << none << QString();
    // A score of 10 on question 13 is within range, while the row below files 12 on the same
    // question.
    QTest::newRow("hand, sheets, scores within range")
        << server << 2 << 4 << QVector<Page>{page(1, answerInfo(1, {{13, 10}, {17, 5, 1}})), page(2, answerInfo(0))}
        << kStudent << none << QString() << none << QString();
    QTest::newRow("hand, sheets, console, over full score")
        << console << 2 << 4 << QVector<Page>{page(1, answerInfo(1, {{13, 12}})), page(2, answerInfo(0))}
        << kStudent << none << QString() << QByteArray(R"([{"blockIndex":0,"ix":13,"num":13,"score":12}])")
        << QStringLiteral("ocr1.png,ocr2.png,");
    // A score of 9 on optional question 16 is filed under number 15, the question chosen in its
    // group.
    QTest::newRow("hand, sheets, optional item under the chosen question")
        << console << 2 << 4 << QVector<Page>{page(1, answerInfo(1)), page(2, answerInfo(0, {{16, 9}}))} << kStudent
        << none << QString() << QByteArray(R"([{"blockIndex":0,"ix":15,"num":15,"score":9}])")
        << QStringLiteral("ocr1.png,ocr2.png,");
    // The item's third value shows up as blockIndex 3, and a score of 0 is filed for an item
    // without a standard score.
    QTest::newRow("hand, sheets, item without standard score")
        << console << 2 << 4 << QVector<Page>{page(1, answerInfo(1, {{14, 0, 3}})), page(2, answerInfo(0))}
        << kStudent << none << QString() << QByteArray(R"([{"blockIndex":3,"ix":14,"num":14,"score":0}])")
        << QStringLiteral("ocr1.png,ocr2.png,");
    QTest::newRow("hand, sheets, both exceptions")
        << server << 2 << 4 << QVector<Page>{page(1, answerInfo(3, {{17, 11, 2}})), page(2, answerInfo(0))}
        << kStudent << none << twoChosen << QByteArray(R"([{"blockIndex":2,"ix":17,"num":17,"score":11}])")
        << QStringLiteral("ocr1.png,ocr2.png,");
}

void TestDataManagerDetection::dealException()
{
    QFETCH(Program, program);
    QFETCH(int, sheetCount);
    QFETCH(int, answerSheetType);
    QFETCH(QVector<Page>, pages);
    QFETCH(QString, stusysid);
    QFETCH(QByteArray, errorData);
    QFETCH(QString, chooseTopicExcept);
    QFETCH(QByteArray, subjectErrorData);
    QFETCH(QString, ocrPaths);

    // These globals are not reset by init, so each test sets the ones it relies on.
    GlobalData::g_iSheetCount = sheetCount;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    GlobalData::g_iFirstCheck = 1;
    for (const Page &p : pages)
        QVERIFY(addPage(p));

    ScanErrorInfo record;
    record.guid = QStringLiteral("caller-guid");
    record.Stusysid = stusysid;
    record.UploadImagepath = QStringLiteral("url,");
    record.ErrorData = errorData;
    record.isAbsent = 0;

    // dealException runs twice, and the second run must file nothing new. The total-count check
    // below allows only rows of the two codes, at most one each.
    RWDataManager dataManager(program);
    // Run twice: the second run files nothing new.
    QVERIFY(dataManager.dealException(record));
    QVERIFY(dataManager.dealException(record));

    QCOMPARE(rowsOf(stusysid, JV_ERR_CHOOSE_TOPIC), chooseTopicExcept.isEmpty() ? 0 : 1);
    QCOMPARE(rowsOf(stusysid, JV_ERR_SUBJECTIVE), subjectErrorData.isEmpty() ? 0 : 1);
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError")),
             rowsOf(stusysid, JV_ERR_CHOOSE_TOPIC) + rowsOf(stusysid, JV_ERR_SUBJECTIVE));

    QSqlQuery rows(GlobalData::g_db());
    QVERIFY(rows.exec(QStringLiteral("select errorCode, ChooseTopicExcept, ErrorData, OcrImagepath, Page, State, "
                                     "Examid, SubJectid, Schoolid, FirstCheck, UploadImagepath, guid, AnswerInfo "
                                     "from ScanInfoError")));
    while (rows.next()) {
        QCOMPARE(rows.value(1).toString(), chooseTopicExcept);
        // Only subjective rows have their ErrorData compared.
        if (rows.value(0).toInt() == JV_ERR_SUBJECTIVE)
            QCOMPARE(rows.value(2).toByteArray(), subjectErrorData);
        QCOMPARE(rows.value(3).toString(), ocrPaths);
        // Filed rows carry Page 1 in sheet mode and 0 with one sheet.
        QCOMPARE(rows.value(4).toInt(), sheetCount > 1 ? 1 : 0);
        QCOMPARE(rows.value(5).toInt(), JV_ERRSTATE_OPEN);
        QCOMPARE(rows.value(6).toString() + rows.value(7).toString() + rows.value(8).toString(),
                 kExam + kSubject + kSchool);
        QCOMPARE(rows.value(9).toInt(), 1);
        QCOMPARE(rows.value(10).toString(), QStringLiteral("url,"));
        // The filed row gets its own guid instead of the caller's.
        QVERIFY(rows.value(11).toString() != QLatin1String("caller-guid"));
        QVERIFY(!rows.value(12).toByteArray().isEmpty());
    }
}

void TestDataManagerDetection::dealExceptionLeavesMergedStudent()
{
    GlobalData::g_iSheetCount = 2;
    QVERIFY(addPage(page(1, answerInfo(1, {{13, 7}}))));
    QVERIFY(addPage(page(2, answerInfo(0, {{15, 6}}))));
    ScanErrorInfo record;
    record.Stusysid = kStudent;
    RWDataManager dataManager(Program::Server);
    QVERIFY(dataManager.dealException(record));

    // After a sheet-mode run, the current student holds the merge of both pages. That is 7 on
    // question 13 from page 1, 6 on 15 from page 2, and one choose-topic result with val 1 from
    // vals 1 and 0.
    const RWStudentInfo *student = currentStudentInfo();
    QCOMPARE(student->stuSysId, kStudent);
    QCOMPARE(student->answerQuestions.value(QStringLiteral("13")).score, 7.0f);
    QCOMPARE(student->answerQuestions.value(QStringLiteral("15")).score, 6.0f);
    QCOMPARE(student->chooseTopicRets.size(), 1);
    QCOMPARE(student->chooseTopicRets.first().val, 1);
    // The card's objective items come from the reset.
    QVERIFY(!student->objects.isEmpty());
}

void TestDataManagerDetection::subjectItemUnderTheLastGroupHoldingIt()
{
    // Question 16 is in group 1, whose chosen question is 15, and in group 2,
    // whose chosen question is 17: the last group decides.
    const QByteArray card = cardWithOverlappingGroups();
    QVERIFY(!card.isEmpty());
    QVERIFY(installCard(card));
    GlobalData::g_iSheetCount = 2;
    GlobalData::g_iAnswerSheetType = 4;
    GlobalData::g_iFirstCheck = 1;
    QVERIFY(addPage(page(1, answerInfo(1))));
    QVERIFY(addPage(page(2, withSecondGroup(answerInfo(0, {{16, 9}}), 2))));

    ScanErrorInfo record;
    record.Stusysid = kStudent;
    RWDataManager dataManager(Program::Console);
    QVERIFY(dataManager.dealException(record));
    QCOMPARE(rowsOf(kStudent, JV_ERR_CHOOSE_TOPIC), 0);
    QCOMPARE(scalar(QStringLiteral("select ErrorData from ScanInfoError where errorCode = ?"), {JV_ERR_SUBJECTIVE})
                 .toByteArray(),
             QByteArray(R"([{"blockIndex":0,"ix":17,"num":17,"score":9}])"));
}

void TestDataManagerDetection::failedInsertionRollsBackAndGoesOn()
{
    // Hand mode with one sheet: both rows are attempted, both insertions fail.
    GlobalData::g_iAnswerSheetType = 4;
    QVERIFY(addPage(page(0, answerInfo(3))));
    // From here, inserts into ScanInfoError fail.
    QVERIFY(refuse(QStringLiteral("no_rows"), QStringLiteral("insert on ScanInfoError")));

    // The test opens a transaction around an update to State 5 before the call.
    QVERIFY(DbConnection::begin());
    QVERIFY(run(QStringLiteral("update ScanInfo set State = 5")));

    ScanErrorInfo record;
    record.Stusysid = kStudent;
    record.ErrorData = R"([{"blockIndex":0,"ix":13,"num":13,"score":12}])";
    RWDataManager dataManager(Program::Console);
    QVERIFY(dataManager.dealException(record));

    // Depth 0 and State back at 1 show that a failed insert rolls back the transaction that was
    // open, including the update made before the call.
    QCOMPARE(DbConnection::transactionDepth(), 0);
    QCOMPARE(count(QStringLiteral("select State from ScanInfo")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError")), 0);
    const QByteArray log = zarorLog();
    // Both log lines appear, so the failure of the first insert does not stop the second.
    QVERIFY(log.contains("[RWDataManager::dealException]:DataBaseError for object exception,line num:"));
    QVERIFY(log.contains("[RWDataManager::dealException]:DataBaseError for subject exception,line num:"));
}

void TestDataManagerDetection::dealExceptionOnWorkerThread()
{
    QVERIFY(addPage(page(0, answerInfo(3))));
    bool result = false;
    // The data manager is built and used on the worker thread only. result is read only after
    // wait() returns.
    QScopedPointer<QThread> worker(QThread::create([&result] {
        ScanErrorInfo record;
        record.Stusysid = kStudent;
        RWDataManager dataManager(Program::Server);
        result = dataManager.dealException(record) && dataManager.isExceptionExist(kStudent, JV_ERR_CHOOSE_TOPIC);
    }));
    worker->start();
    QVERIFY(worker->wait(30000));
    QVERIFY(result);
    QCOMPARE(rowsOf(kStudent, JV_ERR_CHOOSE_TOPIC), 1);
}

void TestDataManagerDetection::insertExceptionOneRowPerStudentAndCode_data()
{
    QTest::addColumn<int>("existingCode");
    QTest::addColumn<int>("existingState");
    QTest::addColumn<QString>("existingStudent");
    QTest::addColumn<QString>("existingSubject");
    QTest::addColumn<bool>("inserted");

    // -100 marks the row with no pre-existing exception.
    QTest::newRow("no row yet") << -100 << 1 << kStudent << kSubject << true;
    // A row of the same code blocks the insert whether it is open (1) or handled (2). A different
    // code, student or subject does not.
    QTest::newRow("open row of the code") << 9 << 1 << kStudent << kSubject << false;
    QTest::newRow("handled row of the code") << 9 << 2 << kStudent << kSubject << false;
    QTest::newRow("row of another code") << 6 << 1 << kStudent << kSubject << true;
    QTest::newRow("row of another student") << 9 << 1 << QStringLiteral("1002") << kSubject << true;
    QTest::newRow("row in another subject") << 9 << 1 << kStudent << QStringLiteral("S2") << true;
}

void TestDataManagerDetection::insertExceptionOneRowPerStudentAndCode()
{
    QFETCH(int, existingCode);
    QFETCH(int, existingState);
    QFETCH(QString, existingStudent);
    QFETCH(QString, existingSubject);
    QFETCH(bool, inserted);

    if (existingCode != -100) {
        ErrorRow row;
        row.stusysid = existingStudent;
        row.errorCode = existingCode;
        row.state = existingState;
        row.subject = existingSubject;
        QVERIFY(addErrorRow(row));
    }

    ScanErrorInfo record;
    record.guid = QStringLiteral("given");
    record.Stusysid = kStudent;
    record.errorCode = JV_ERR_CHOOSE_TOPIC;
    RWDataManager dataManager(Program::Console);
    QVERIFY(dataManager.insertException(record));
    // The second call must never add a row, so the scoped count stays at 1 in every case.
    QVERIFY(dataManager.insertException(record));

    const int scoped = count(QStringLiteral("select count(*) from ScanInfoError where Stusysid = ? and errorCode = 9 "
                                            "and Examid = ? and SubJectid = ? and Schoolid = ?"),
                             {kStudent, kExam, kSubject, kSchool});
    QCOMPARE(scoped, 1);
    // The record's guid is replaced only when a row is inserted. The new one is 36 characters, the
    // UUID text form without braces.
    QCOMPARE(record.guid != QLatin1String("given"), inserted);
    if (inserted) {
        QCOMPARE(record.guid.size(), 36);
        QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError where guid = ?"), {record.guid}), 1);
    }
}

void TestDataManagerDetection::insertExceptionDefaultRecord()
{
    GlobalData::g_iFirstCheck = 0;
    ScanErrorInfo record;
    RWDataManager dataManager(Program::Server);
    QVERIFY(dataManager.insertException(record));

    // A default record must not leave any of these text columns null.
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError where Stusysid is null or Imagepath is null "
                                  "or OcrImagepath is null or UploadImagepath is null or AnswerInfo is null "
                                  "or ObjectExcept is null or ChooseTopicExcept is null or ErrorData is null")),
             0);
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError where State = 1 and errorCode = 0 and Page = 0 "
                                  "and isAbsent = 0 and FirstCheck = 0 and UpdataTime = CreateTime")),
             1);
    const QString created = scalar(QStringLiteral("select CreateTime from ScanInfoError")).toString();
    // The timestamp has a colon between date and time, e.g. yyyy-MM-dd:hh:mm:ss.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d:\\d\\d:\\d\\d:\\d\\d$")).match(created).hasMatch(),
             qPrintable(created));
}

void TestDataManagerDetection::insertExceptionConcurrentWriters()
{
    // Four threads, each on its own connection, file the same exception.
    std::atomic<int> failures{0};
    QVector<QThread *> threads;
    // All four threads are created before any is started, so they run at the same time.
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&failures] {
            RWDataManager dataManager(Program::Server);
            // Four threads each file students S0 to S24, 100 calls in all. Every call must
            // succeed, and exactly 25 rows, one per student, may remain.
            for (int i = 0; i < 25; ++i) {
                ScanErrorInfo record;
                record.Stusysid = QStringLiteral("S%1").arg(i);
                record.errorCode = JV_ERR_SUBJECTIVE;
                if (!dataManager.insertException(record))
                    ++failures;
            }
        }));
    }
    for (QThread *thread : qAsConst(threads))
        thread->start();
    for (QThread *thread : qAsConst(threads)) {
        QVERIFY(thread->wait(60000));
        // Each thread is deleted only after wait() has confirmed it finished.
        delete thread;
    }
    QCOMPARE(failures.load(), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError")), 25);
    QCOMPARE(count(QStringLiteral("select count(distinct Stusysid) from ScanInfoError")), 25);
}

// Unlike the core tests, this one builds a full application object.
QTEST_MAIN(TestDataManagerDetection)
#include "tst_datamanager_detection.moc"
