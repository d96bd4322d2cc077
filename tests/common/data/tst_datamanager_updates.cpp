/*
 * Exercises RWDataManager's reads and writes, and the free functions NoOtherPageScanned,
 * AllPagesScanned and ScannedPageCount, against a database opened fresh in a new temporary
 * directory for every test. A test seeds rows with the DataFixture helpers, optionally calls
 * refuse() so that one kind of statement fails, runs the call, and compares a snapshot of
 * ScanInfoError and ScanInfo with the expected per-row changes. After each write the test also
 * checks that DbConnection's transaction depth is back where the caller left it, so failed calls
 * can't leave a transaction open. The subject context, sheet count and current student are globals
 * shared with the code under test, so several tests set them before calling.
 */
#include "DataFixture.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "NoOtherPageScanned.h"
#include "RWDataManager.h"

#include <QMap>
#include <QThread>

#include <functional>

using namespace DataFixture;
using Program = RWDataManager::Program;
using Call = std::function<int(RWDataManager &)>;
using Changes = QMap<QString, QString>;

// Lets a std::function be a QTest data column: addColumn<Call> and QFETCH(Call, ...) need the
// metatype.
Q_DECLARE_METATYPE(Call)

namespace {

// The student every statement targets; student 1002 and subject S2 rows exist only to show they
// stay untouched.
const QString kStudent = QStringLiteral("1001");
// Marker value in a Changes map meaning "this row must be gone". Snapshot values are '|'-joined
// column lists, so they don't collide with it.
const QString kDeleted = QStringLiteral("deleted");

// Every row of both tables, keyed "E <subject>/<student>/<errorCode>" (State,
// AnswerInfo, ObjectExcept, ChooseTopicExcept) and "P <subject>/<student>/<page>"
// (State, AnswerInfo).
Changes snapshot()
{
    Changes rows;
    QSqlQuery query(GlobalData::g_db());
    // Columns are joined with '|', so an empty field still takes a slot. For example, the seeded
    // objective row reads "1|old|oe|" with an empty ChooseTopicExcept.
    query.exec(QStringLiteral("select SubJectid, Stusysid, errorCode, State, AnswerInfo, ObjectExcept, "
                              "ChooseTopicExcept from ScanInfoError"));
    while (query.next()) {
        // The key carries the subject, so a stray change to an S2 row shows up as a mismatch. QMap
        // sorts keys, so the comparison doesn't depend on query order.
        rows.insert(QStringLiteral("E %1/%2/%3").arg(query.value(0).toString(), query.value(1).toString(),
                                                     query.value(2).toString()),
                    QStringList{query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                                query.value(6).toString()}
                        .join(QLatin1Char('|')));
    }
    // Page rows are keyed by page number instead of error code; only State and AnswerInfo are
    // compared.
    query.exec(QStringLiteral("select SubJectid, Stusysid, Page, State, AnswerInfo from ScanInfo"));
    while (query.next()) {
        rows.insert(QStringLiteral("P %1/%2/%3").arg(query.value(0).toString(), query.value(1).toString(),
                                                     query.value(2).toString()),
                    QStringList{query.value(3).toString(), query.value(4).toString()}.join(QLatin1Char('|')));
    }
    return rows;
}

// Student 1001 with an objective (6) and an optional-question (9) exception
// and an uploaded page; student 1002 with an objective exception; student
// 1001 again in subject S2, which no statement may touch.
bool addReviewRows()
{
    ErrorRow objective;
    objective.stusysid = kStudent;
    objective.errorCode = JV_ERR_OBJECTIVE;
    objective.objectExcept = QStringLiteral("oe");
    ErrorRow choice;
    choice.stusysid = kStudent;
    choice.errorCode = JV_ERR_CHOOSE_TOPIC;
    choice.chooseTopicExcept = QStringLiteral("ct");
    // Copies keep objective's code 6 and "oe", so these rows differ from "E S1/1001/6" only in
    // student or subject. The default subject is S1, as the snapshot keys show.
    ErrorRow other = objective;
    other.stusysid = QStringLiteral("1002");
    ErrorRow otherSubject = objective;
    otherSubject.subject = QStringLiteral("S2");

    // Default page 0, stored as "5|old". saveAnswerInfo is expected to turn it back to 3.
    Page uploaded;
    uploaded.stusysid = kStudent;
    uploaded.state = JV_STATE_UPLOADED;
    uploaded.answerInfo = "old";
    uploaded.uploadImagepath = QStringLiteral("url0,");
    Page uploadedOtherSubject = uploaded;
    uploadedOtherSubject.subject = QStringLiteral("S2");

    // && stops at the first failed insert; the caller QVERIFYs the combined result.
    return addErrorRow(objective) && addErrorRow(choice) && addErrorRow(other) && addErrorRow(otherSubject)
        && addPage(uploaded) && addPage(uploadedOtherSubject);
}

// Takes rows by value, so the caller's "before" snapshot stays intact. With an empty changes map
// it returns the rows unchanged, which is how "nothing was written" is expressed. Example: before
// {e6, e9}, changes {e6: deleted, e9: "2|new||ct"} gives {e9: "2|new||ct"}.
Changes afterChanges(Changes rows, const Changes &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == kDeleted)
            rows.remove(it.key());
        else
            rows.insert(it.key(), it.value());
    }
    return rows;
}

} // namespace

// Slots are run by QTest. init() and cleanup() wrap every test, so each one starts with empty
// tables in its own directory.
class TestDataManagerUpdates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writes_data();
    void writes();
    void saveAnswerInfoPerRow_data();
    void saveAnswerInfoPerRow();
    void saveExceptionAnswerInsideCallerTransaction();
    void saveExceptionAnswerFailureKeepsCallerTransaction();

    void reads();
    void loadStudentAnswer_data();
    void loadStudentAnswer();
    void noOtherPageScanned_data();
    void noOtherPageScanned();
    void allPagesScanned_data();
    void allPagesScanned();
    void queriesOnWorkerThread();

private:
    // Becomes the process's current directory for the whole run.
    QTemporaryDir m_workDir;
    // Replaced in every init(), so no test sees another's rows.
    QScopedPointer<QTemporaryDir> m_dbDir;
};

void TestDataManagerUpdates::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    // Relative paths, such as the log directory below, then resolve inside the temporary
    // directory.
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
}

void TestDataManagerUpdates::init()
{
    m_dbDir.reset(new QTemporaryDir);
    // Fixture helper that opens the database inside the fresh directory; a failure stops this
    // test.
    QVERIFY(open(*m_dbDir));
}

void TestDataManagerUpdates::cleanup()
{
    // Closes before the directory is removed, so its files aren't deleted while the database is
    // still open.
    LocalDatabase::close();
    m_dbDir.reset();
}

void TestDataManagerUpdates::writes_data()
{
    // The call's return value is cast to int, so bool and int methods share one column.
    QTest::addColumn<Call>("call");
    // Statement kind passed to refuse(); empty means every statement succeeds.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("result");
    // Expected edits relative to the seeded snapshot; an empty map means no row may change.
    QTest::addColumn<Changes>("changes");

    const QString e6 = QStringLiteral("E S1/1001/6");
    const QString e9 = QStringLiteral("E S1/1001/9");
    const QString other6 = QStringLiteral("E S1/1002/6");
    const QString p0 = QStringLiteral("P S1/1001/0");
    const QString noTrigger;
    const QString answerUpdate = QStringLiteral("update of AnswerInfo on ScanInfoError");
    const QString stateUpdate = QStringLiteral("update of State on ScanInfoError");
    const QString pageUpdate = QStringLiteral("update on ScanInfo");

    const Call deleteException = [](RWDataManager &m) { return int(m.deleteException(kStudent)); };
    // Removes both of student 1001's S1 exception rows, but not 1002's row or the S2 copy.
    QTest::newRow("deleteException") << deleteException << noTrigger << 1 << Changes{{e6, kDeleted}, {e9, kDeleted}};
    QTest::newRow("deleteException fails") << deleteException << QStringLiteral("delete on ScanInfoError") << 0
                                           << Changes{};

    const Call byCode = [](RWDataManager &m) { return int(m.updateStateByErrorCode(6, 2)); };
    // Matches by code across students within the current subject: e6 and 1002's row get State 2,
    // while the S2 row keeps its State.
    QTest::newRow("updateStateByErrorCode") << byCode << noTrigger << 1
                                            << Changes{{e6, QStringLiteral("2|old|oe|")}, {other6, QStringLiteral("2|old|oe|")}};
    QTest::newRow("updateStateByErrorCode fails") << byCode << stateUpdate << 0 << Changes{};

    const Call state = [](RWDataManager &m) { return int(m.updateExceptionState(kStudent, 9, 2)); };
    // Only the code-9 row of the student changes, and only its State.
    QTest::newRow("updateExceptionState") << state << noTrigger << 1 << Changes{{e9, QStringLiteral("2|old||ct")}};
    QTest::newRow("updateExceptionState fails") << state << stateUpdate << 0 << Changes{};

    const Call answer = [](RWDataManager &m) { return int(m.updateExceptionAnswer(kStudent, "new")); };
    // The answer goes to every exception row of the student, with State and except columns kept.
    const Changes newAnswers{{e6, QStringLiteral("1|new|oe|")}, {e9, QStringLiteral("1|new||ct")}};
    QTest::newRow("updateExceptionAnswer") << answer << noTrigger << 1 << newAnswers;
    QTest::newRow("updateExceptionAnswer fails") << answer << answerUpdate << 0 << Changes{};

    // Composite writes open no transaction: a later failure leaves the earlier step done.
    const Call answerState = [](RWDataManager &m) {
        return int(m.updateExceptionAnswerState(kStudent, "new", "unused", 9, 2));
    };
    // Answers reach both rows, but State 2 only the code-9 row. When the state step is refused,
    // newAnswers shows the answer step has already landed.
    QTest::newRow("updateExceptionAnswerState") << answerState << noTrigger << 1
                                                << Changes{{e6, QStringLiteral("1|new|oe|")}, {e9, QStringLiteral("2|new||ct")}};
    QTest::newRow("updateExceptionAnswerState, answers fail") << answerState << answerUpdate << 0 << Changes{};
    QTest::newRow("updateExceptionAnswerState, state fails") << answerState << stateUpdate << 0 << newAnswers;

    const Call choose = [](RWDataManager &m) { return int(m.saveChooseTopicExcept(kStudent, "new", "ct2", 2)); };
    // Same split as above, plus ChooseTopicExcept "ct2" on the code-9 row only.
    QTest::newRow("saveChooseTopicExcept") << choose << noTrigger << 1
                                           << Changes{{e6, QStringLiteral("1|new|oe|")}, {e9, QStringLiteral("2|new||ct2")}};
    QTest::newRow("saveChooseTopicExcept, answers fail") << choose << answerUpdate << 0 << Changes{};
    QTest::newRow("saveChooseTopicExcept, choice fails")
        << choose << QStringLiteral("update of ChooseTopicExcept on ScanInfoError") << 0 << newAnswers;

    const Call tips = [](RWDataManager &m) { return int(m.saveTipsAnswer(kStudent, "new", "oe2", 2)); };
    // State 2 lands on the code-6 row, and ObjectExcept stays "oe" although "oe2" is passed.
    QTest::newRow("saveTipsAnswer keeps ObjectExcept")
        << tips << noTrigger << 1 << Changes{{e6, QStringLiteral("2|new|oe|")}, {e9, QStringLiteral("1|new||ct")}};
    QTest::newRow("saveTipsAnswer, answers fail") << tips << answerUpdate << 0 << Changes{};
    QTest::newRow("saveTipsAnswer, state fails") << tips << stateUpdate << 0 << newAnswers;

    const Call save = [](RWDataManager &m) { return m.saveAnswerInfo(kStudent, "new", 0); };
    // The uploaded page (State 5) is reset to 3 and the call returns 5. saveAnswerInfoPerRow
    // covers which States return 3 or 0.
    QTest::newRow("saveAnswerInfo, uploaded page back to 3") << save << noTrigger << 5
                                                             << Changes{{p0, QStringLiteral("3|new")}};
    QTest::newRow("saveAnswerInfo fails") << save << pageUpdate << 0 << Changes{};
    // A student number that doesn't read as a number returns 1 with no row changed.
    QTest::newRow("saveAnswerInfo, unreadable number")
        << Call([](RWDataManager &m) { return m.saveAnswerInfo(QStringLiteral("10X1"), "new", 0); }) << noTrigger << 1
        << Changes{};

    // All or nothing.
    const Call handled = [](RWDataManager &m) { return int(m.saveExceptionAnswer(kStudent, 9, 2, "new", 0)); };
    // One call writes answers, the code-9 State and the page row. Each "fails" row below refuses
    // one step and expects none of the three, with depth back at 0.
    QTest::newRow("saveExceptionAnswer")
        << handled << noTrigger << 1
        << Changes{{e6, QStringLiteral("1|new|oe|")}, {e9, QStringLiteral("2|new||ct")}, {p0, QStringLiteral("3|new")}};
    QTest::newRow("saveExceptionAnswer, answers fail") << handled << answerUpdate << 0 << Changes{};
    QTest::newRow("saveExceptionAnswer, state fails") << handled << stateUpdate << 0 << Changes{};
    QTest::newRow("saveExceptionAnswer, page fails") << handled << pageUpdate << 0 << Changes{};
}

void TestDataManagerUpdates::writes()
{
    // One row is a call that runs through all of its injected failure and its expected diff.
    QFETCH(Call, call);
    QFETCH(QString, refused);
    QFETCH(int, result);
    QFETCH(Changes, changes);

    QVERIFY(addReviewRows());
    // Taken before refuse(), so installing the failure isn't part of the baseline.
    const Changes before = snapshot();
    // An empty refused means the call runs against unaltered tables.
    if (!refused.isEmpty())
        QVERIFY(refuse(QStringLiteral("refuse_step"), refused));

    RWDataManager dataManager(Program::Console);
    QCOMPARE(call(dataManager), result);
    QCOMPARE(snapshot(), afterChanges(before, changes));
    // Also on failure: a write must not leave a transaction open.
    QCOMPARE(DbConnection::transactionDepth(), 0);
}

// Each page row's new State comes from its own old State: batched (4) and
// uploaded (5) rows go back to 3, every other row keeps its State, and a
// placeholder is not written at all.
void TestDataManagerUpdates::saveAnswerInfoPerRow_data()
{
    QTest::addColumn<int>("page");          // -1: every page of the student
    QTest::addColumn<QList<int>>("states"); // pages 1 to 3 before
    QTest::addColumn<QStringList>("rows");  // pages 1 to 3 after: "State|AnswerInfo"
    QTest::addColumn<int>("result");

    // Trace: States 3 and 2 keep their State and get "new", the -1 placeholder keeps "old", and no
    // reset from 4 or 5 happened, so the result is 3.
    QTest::newRow("ready, exception and placeholder")
        << -1 << QList<int>{3, 2, -1} << QStringList{"3|new", "2|new", "-1|old"} << 3;
    // Two pages go from 4 to 3, and the result is 5 once any row was reset.
    QTest::newRow("batched pages") << -1 << QList<int>{4, 4, 2} << QStringList{"3|new", "3|new", "2|new"} << 5;
    QTest::newRow("uploaded and recognised") << -1 << QList<int>{1, 5, 5} << QStringList{"1|new", "3|new", "3|new"} << 5;
    // Nothing written is a failed save.
    QTest::newRow("only placeholders") << -1 << QList<int>{-1, -1, -1} << QStringList{"-1|old", "-1|old", "-1|old"} << 0;
    // Only page 2 is touched: its 4 becomes 3, while pages 1 and 3 keep "old".
    QTest::newRow("one batched page") << 2 << QList<int>{3, 4, 5} << QStringList{"3|old", "3|new", "5|old"} << 5;
    // The one selected page is a placeholder, so nothing is written and the save counts as failed.
    QTest::newRow("one placeholder page") << 3 << QList<int>{3, 4, -1} << QStringList{"3|old", "4|old", "-1|old"} << 0;
    // With a sheet count of 3, page 4 matches no row.
    QTest::newRow("no such page") << 4 << QList<int>{3, 4, 5} << QStringList{"3|old", "4|old", "5|old"} << 0;
}

void TestDataManagerUpdates::saveAnswerInfoPerRow()
{
    QFETCH(int, page);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, rows);
    QFETCH(int, result);

    // Matches the three pages seeded below; allPagesScanned resets it to 1.
    GlobalData::g_iSheetCount = 3;
    for (int p = 1; p <= 3; ++p) {
        Page row;
        row.stusysid = kStudent;
        row.page = p;
        row.state = states.at(p - 1);
        row.answerInfo = "old";
        QVERIFY(addPage(row));
    }
    RWDataManager dataManager(Program::Console);
    QCOMPARE(dataManager.saveAnswerInfo(kStudent, "new", page), result);
    // Casts AnswerInfo to text so that it concatenates into "State|AnswerInfo" for pages 1 to 3.
    QCOMPARE(pageRows(kStudent, QStringLiteral("State || '|' || cast(AnswerInfo as text)")), rows);
    QCOMPARE(DbConnection::transactionDepth(), 0);
}

void TestDataManagerUpdates::saveExceptionAnswerInsideCallerTransaction()
{
    // The write stays part of the caller's transaction: the caller's rollback
    // takes it back.
    QVERIFY(addReviewRows());
    const Changes before = snapshot();
    RWDataManager dataManager(Program::Console);
    {
        DbTransaction transaction;
        QVERIFY(transaction.isActive());
        QVERIFY(dataManager.saveExceptionAnswer(kStudent, 9, 2, "new", 0));
        // Depth 1 means the manager joined the open transaction instead of committing a
        // transaction of its own.
        QCOMPARE(DbConnection::transactionDepth(), 1);
        QVERIFY(transaction.rollback());
    }
    // The caller's rollback undoes every write of the successful call.
    QCOMPARE(snapshot(), before);
}

void TestDataManagerUpdates::saveExceptionAnswerFailureKeepsCallerTransaction()
{
    QVERIFY(addReviewRows());
    // Only page updates are refused, so saveExceptionAnswer fails at its page step.
    QVERIFY(refuse(QStringLiteral("refuse_page"), QStringLiteral("update on ScanInfo")));
    RWDataManager dataManager(Program::Console);

    DbTransaction transaction;
    QVERIFY(transaction.isActive());
    // A write of the caller's own, done inside the transaction before the failing call.
    QVERIFY(dataManager.deleteException(QStringLiteral("1002")));
    QVERIFY(!dataManager.saveExceptionAnswer(kStudent, 9, 2, "new", 0));
    // The failure ends none of the caller's transaction: depth stays 1 and the commit below still
    // succeeds.
    QCOMPARE(DbConnection::transactionDepth(), 1);
    QVERIFY(transaction.commit());

    const Changes rows = snapshot();
    // The caller's earlier delete survives the commit.
    QVERIFY(!rows.contains(QStringLiteral("E S1/1002/6")));
    // The failed call's answer and State writes are gone, and the page below keeps "5|old": the
    // failure undid only its own steps.
    QCOMPARE(rows.value(QStringLiteral("E S1/1001/9")), QStringLiteral("1|old||ct"));
    QCOMPARE(rows.value(QStringLiteral("P S1/1001/0")), QStringLiteral("5|old"));
}

void TestDataManagerUpdates::reads()
{
    QVERIFY(addReviewRows());
    Page placeholder;
    placeholder.stusysid = QStringLiteral("2001");
    placeholder.state = JV_STATE_UNSCANNED;
    placeholder.errorCode = JV_ERR_UNSCANNED;
    QVERIFY(addPage(placeholder));
    ErrorRow handled;
    handled.stusysid = QStringLiteral("2001");
    handled.errorCode = JV_ERR_ID_REPEAT;
    handled.state = JV_ERRSTATE_HANDLED;
    QVERIFY(addErrorRow(handled));

    RWDataManager dataManager(Program::Console);
    // From the uploaded page row of the student.
    QCOMPARE(dataManager.getScanState(kStudent), JV_STATE_UPLOADED);
    // A student without rows gets JV_STATE_RECOGNIZED.
    QCOMPARE(dataManager.getScanState(QStringLiteral("XXXXXXXX")), JV_STATE_RECOGNIZED);
    QCOMPARE(dataManager.getScanState(QStringLiteral("2001")), JV_STATE_UNSCANNED);
    // Page 0 has an uploaded row; page 1 has no row and gets the fallback.
    QCOMPARE(dataManager.getHandledState(kStudent, 0), JV_STATE_IMAGE_UPLOADED);
    QCOMPARE(dataManager.getHandledState(kStudent, 1), JV_STATE_RECOGNIZED);
    // A page without its images in the store is not ready, even with a row.
    QCOMPARE(dataManager.getHandledState(QStringLiteral("2001"), 0), JV_STATE_RECOGNIZED);
    // No row for the student at all.
    QCOMPARE(dataManager.getHandledState(QStringLiteral("3001"), 0), JV_STATE_RECOGNIZED);
    // Matches student and code; the row's handled State doesn't hide it.
    QVERIFY(dataManager.isExceptionExist(QStringLiteral("2001"), JV_ERR_ID_REPEAT));
    QVERIFY(!dataManager.isExceptionExist(QStringLiteral("2001"), JV_ERR_CHOOSE_TOPIC));
    // 1002 has only a code-6 row.
    QVERIFY(!dataManager.isExceptionExist(QStringLiteral("1002"), JV_ERR_CHOOSE_TOPIC));

    // Another subject's rows are invisible.
    setContext(QStringLiteral("S3"));
    // Subject S3 has no rows, so the reads fall back as for an unknown student.
    QCOMPARE(dataManager.getScanState(kStudent), JV_STATE_RECOGNIZED);
    QCOMPARE(dataManager.getHandledState(kStudent, 0), JV_STATE_RECOGNIZED);
    QVERIFY(!dataManager.isExceptionExist(kStudent, JV_ERR_OBJECTIVE));
    setContext(QStringLiteral("S2"));
    QVERIFY(dataManager.isExceptionExist(kStudent, JV_ERR_OBJECTIVE));
    // In S2, student 1001 has the code-6 copy but no code-9 row.
    QVERIFY(!dataManager.isExceptionExist(kStudent, JV_ERR_CHOOSE_TOPIC));

    // A failing query: the fallbacks.
    QVERIFY(run(QStringLiteral("alter table ScanInfo rename to ScanInfoGone")));
    QVERIFY(run(QStringLiteral("alter table ScanInfoError rename to ScanInfoErrorGone")));
    // The context is still S2, whose uploaded page would otherwise give JV_STATE_UPLOADED, so
    // RECOGNIZED here comes from the failed query.
    QCOMPARE(dataManager.getScanState(kStudent), JV_STATE_RECOGNIZED);
    QCOMPARE(dataManager.getHandledState(kStudent, 0), JV_STATE_RECOGNIZED);
    QVERIFY(!dataManager.isExceptionExist(kStudent, JV_ERR_OBJECTIVE));
    // With both tables gone, writes report failure as well: false and 0.
    QVERIFY(!dataManager.saveExceptionAnswer(kStudent, 9, 2, "new", 0));
    QCOMPARE(dataManager.saveAnswerInfo(kStudent, "new", 0), 0);
}

void TestDataManagerUpdates::loadStudentAnswer_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("isAbsent");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("loaded");

    // Answers load only for a page with code 0, not absent, in the current subject; the other rows
    // each break one of these.
    QTest::newRow("normal page") << 0 << 0 << kSubject << true;
    QTest::newRow("exception page") << JV_ERR_OBJECTIVE << 0 << kSubject << false;
    QTest::newRow("absent page") << 0 << JV_ABSENT_PENDING << kSubject << false;
    QTest::newRow("page of another subject") << 0 << 0 << QStringLiteral("S2") << false;
}

void TestDataManagerUpdates::loadStudentAnswer()
{
    QFETCH(int, errorCode);
    QFETCH(int, isAbsent);
    QFETCH(QString, subject);
    QFETCH(bool, loaded);

    QVERIFY(installCard());
    Page p;
    p.stusysid = kStudent;
    p.errorCode = errorCode;
    p.isAbsent = isAbsent;
    p.subject = subject;
    // The stored answers, read back below as question 13 and a choose-topic value of 2.
    p.answerInfo = answerInfo(2, {{13, 7}});
    QVERIFY(addPage(p));

    // Left-overs of an earlier student go.
    RWStudentInfo *student = currentStudentInfo();
    // A stale entry that must not survive loading another student.
    student->answerQuestions.insert(QStringLiteral("99"), AnswerQuestionInfo());

    RWDataManager dataManager(Program::Console);
    dataManager.loadStudentAnswer(kStudent);

    QVERIFY(!student->answerQuestions.contains(QStringLiteral("99")));
    QCOMPARE(student->answerQuestions.contains(QStringLiteral("13")), loaded);
    // One choose-topic result exists in every case; its value is 0 when nothing loaded.
    QCOMPARE(student->chooseTopicRets.size(), 1);
    QCOMPARE(student->chooseTopicRets.first().val, loaded ? 2 : 0);
    // Objective entries are sized from the subject's items whether or not answers loaded.
    QCOMPARE(student->objects.size(), GlobalData::g_subjectInfo.objectEntity.items.size());
}

void TestDataManagerUpdates::noOtherPageScanned_data()
{
    QTest::addColumn<int>("otherState");
    QTest::addColumn<int>("otherErrorCode");
    QTest::addColumn<int>("otherPage");
    QTest::addColumn<QString>("otherSubject");
    QTest::addColumn<bool>("expected");

    // Page 1 is an exception waiting for its partner. The result is true unless another page of
    // the same student and subject is normal or also waiting.
    QTest::newRow("other page not scanned") << JV_STATE_UNSCANNED << JV_ERR_UNSCANNED << 2 << kSubject << true;
    QTest::newRow("other page normal") << JV_STATE_RECOGNIZED << JV_ERR_NONE << 2 << kSubject << false;
    QTest::newRow("other page waiting for its partner") << JV_STATE_EXCEPTION << JV_ERR_PAGE_MISSING << 2 << kSubject
                                                        << false;
    QTest::newRow("other page with another exception") << JV_STATE_EXCEPTION << JV_ERR_ID_REPEAT << 2 << kSubject
                                                       << true;
    // A State-unscanned row counts as not scanned even with error code 0.
    QTest::newRow("placeholder with code 0") << JV_STATE_UNSCANNED << JV_ERR_NONE << 2 << kSubject << true;
    // The row under test is page 1 itself, so no other page exists.
    QTest::newRow("only the page itself") << JV_STATE_RECOGNIZED << JV_ERR_NONE << 1 << kSubject << true;
    QTest::newRow("other page in another subject") << JV_STATE_RECOGNIZED << JV_ERR_NONE << 2
                                                   << QStringLiteral("S2") << true;
}

void TestDataManagerUpdates::noOtherPageScanned()
{
    QFETCH(int, otherState);
    QFETCH(int, otherErrorCode);
    QFETCH(int, otherPage);
    QFETCH(QString, otherSubject);
    QFETCH(bool, expected);

    Page self;
    self.stusysid = kStudent;
    self.page = 1;
    self.state = JV_STATE_EXCEPTION;
    self.errorCode = JV_ERR_PAGE_MISSING;
    // When otherPage is 1, "other" is the page itself, so adding self too would store page 1
    // twice.
    if (otherPage != 1)
        QVERIFY(addPage(self));
    Page other;
    other.stusysid = kStudent;
    other.page = otherPage;
    other.state = otherState;
    other.errorCode = otherErrorCode;
    other.subject = otherSubject;
    QVERIFY(addPage(other));

    QCOMPARE(NoOtherPageScanned(kStudent, 1), expected);
    // A student with no rows at all counts as having no other page scanned.
    QCOMPARE(NoOtherPageScanned(QStringLiteral("1002"), 1), true);

    QVERIFY(run(QStringLiteral("drop table ScanInfo")));
    // A failed query gives false, unlike the true of an empty result above.
    QCOMPARE(NoOtherPageScanned(kStudent, 1), false);
}

void TestDataManagerUpdates::allPagesScanned_data()
{
    // Codes below 0 are stored with State unscanned, all others with State exception.
    QTest::addColumn<QVector<int>>("codes"); // errorCode of pages 1 to 3; -1 a placeholder
    QTest::addColumn<int>("withPage");       // 0: none
    QTest::addColumn<bool>("complete");

    // Pages with codes 0 and 8 count as in, while code 5 in the third row below does not.
    QTest::newRow("all three in") << QVector<int>{0, 8, 0} << 0 << true;
    QTest::newRow("third not scanned") << QVector<int>{0, 0, -1} << 0 << false;
    QTest::newRow("third a duplicate") << QVector<int>{8, 8, 5} << 0 << false;
    // withPage counts that page as scanned although its row is a placeholder.
    QTest::newRow("the third completes") << QVector<int>{8, 8, -1} << 3 << true;
    QTest::newRow("the second does not") << QVector<int>{8, -1, -1} << 2 << false;
    // The page counts once, whatever its own row holds.
    QTest::newRow("the page stored before") << QVector<int>{8, 8, -1} << 2 << false;
}

void TestDataManagerUpdates::allPagesScanned()
{
    QFETCH(QVector<int>, codes);
    QFETCH(int, withPage);
    QFETCH(bool, complete);

    GlobalData::g_iSheetCount = 3;
    // Restores the sheet count even when a QVERIFY returns early.
    const auto restore = qScopeGuard([] { GlobalData::g_iSheetCount = 1; });
    for (int i = 0; i < codes.size(); ++i) {
        Page p;
        p.stusysid = kStudent;
        p.page = i + 1;
        p.errorCode = codes.at(i);
        p.state = codes.at(i) < 0 ? JV_STATE_UNSCANNED : JV_STATE_EXCEPTION;
        QVERIFY(addPage(p));
    }
    const std::optional<bool> all =
        withPage ? AllPagesScanned(kStudent, withPage) : AllPagesScanned(kStudent);
    // Comparing with an engaged optional also requires that a value was returned.
    QCOMPARE(all, std::optional<bool>(complete));

    QVERIFY(run(QStringLiteral("drop table ScanInfo")));
    // A failed query gives no value at all (an empty optional), which differs from false.
    QVERIFY(!AllPagesScanned(kStudent));
    // The count likewise tests false once the table is gone.
    QVERIFY(!ScannedPageCount(kStudent, 1));
}

void TestDataManagerUpdates::queriesOnWorkerThread()
{
    // Each thread uses its own connection, and sees what the others committed.
    QVERIFY(addReviewRows());
    bool ok = false;
    // A thread-local manager created as Program::Server. ok is captured by reference and read only
    // after wait() returns.
    QScopedPointer<QThread> worker(QThread::create([&ok] {
        RWDataManager dataManager(Program::Server);
        // Reading State 5, writing, then seeing the page as scanned all use the worker thread's
        // own connection.
        ok = dataManager.getScanState(kStudent) == JV_STATE_UPLOADED
            && dataManager.saveExceptionAnswer(kStudent, 9, 2, "thread", 0)
            && !NoOtherPageScanned(kStudent, 1);
    }));
    worker->start();
    // A bounded wait, so a hang fails the test and doesn't block the run.
    QVERIFY(worker->wait(30000));
    QVERIFY(ok);
    // The main thread's connection sees the worker's committed write: the page is back to 3 with
    // "thread".
    QCOMPARE(snapshot().value(QStringLiteral("P S1/1001/0")), QStringLiteral("3|thread"));
}

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDataManagerUpdates)
#include "tst_datamanager_updates.moc"
