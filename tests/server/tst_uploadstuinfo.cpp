// The answer-batching thread on a real database: which students a pass
// takes, the batch it hands over, the State 4 marks, and how a run ends.
// Most cases drive the loop one pass at a time on the test's thread; one
// runs the thread itself against a posting stand-in on the GUI thread.
#include "DataFixture.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "JVUploadStuInfo.h"
#include "RWDataManager.h"
#include "RWZadeVudiConf.h"
#include "ServerData.h"
#include "ServerGlobalData.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <QSet>

#include <functional>

using namespace DataFixture;
using Pause = JVUploadStuInfo::Pause;

namespace {

// What messages 1 and 18 do to start a run, under the list's lock.
void startRun(int total)
{
    // Every run field is written under the list's mutex, so a pass on the batching thread sees
    // either the old run or the whole new one. The raised run id is what
    // runEndsWithStudentsLeftOut relies on: idle passes counted under an earlier id do not carry
    // over to this run. Clearing the list drops batches left from an earlier run. A flag of 1
    // keeps the run open until the thread sets it back to 0.
    auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
    GlobalData::g_iUploadStuInfoNum = total;
    ++GlobalData::g_iUploadRunId;
    GlobalData::g_stuInfoBatchList.clear();
    GlobalData::g_iUploadFlag = 1;
    GlobalData::g_iUploadStuInfoNumComp = 0;
}

// Only whether the image queue is empty matters to these tests. One default ScanErrorInfo makes it
// non-empty, which the thread reads as a record still waiting for the image upload.
void setUploadQueued(bool queued)
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    GlobalData::g_uploadImageQueue.clear();
    if (queued)
        GlobalData::g_uploadImageQueue.append(ScanErrorInfo());
}

// Swapping under the lock hands back everything queued so far and leaves the global list empty.
// init() calls this only to throw away what an earlier test left behind.
QList<StuInfoBatch> takeEntries()
{
    auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
    QList<StuInfoBatch> entries;
    entries.swap(GlobalData::g_stuInfoBatchList);
    return entries;
}

// What the posting slot does with an accepted batch: rows to 5, count raised.
void postAccepted(const StuInfoBatch &batch)
{
    // Only rows still at 4 move to 5, so a row that some other path has moved is left alone. The
    // completed count grows by the number of students in the batch, not by the number of rows.
    for (const QString &sysId : batch.sysIds)
        QVERIFY(run(QStringLiteral("update ScanInfo set State = 5 where Stusysid = ? and State = 4"), {sysId}));
    GlobalData::g_iUploadStuInfoNumComp += batch.sysIds.size();
}

// Bodies that are not JSON, such as "single" or "cpmpulate", parse to an empty object.
QJsonObject batchObject(const StuInfoBatch &batch)
{
    return QJsonDocument::fromJson(batch.body.toUtf8()).object();
}

// Searches AnswerList for the entry whose StudyID matches. A missing student gives an empty
// object, so a QCOMPARE against an expected entry fails cleanly instead of touching a bad index.
QJsonObject entryOf(const StuInfoBatch &batch, const QString &stuId)
{
    for (const QJsonValue &value : batchObject(batch).value(QStringLiteral("AnswerList")).toArray()) {
        if (value.toObject().value(QStringLiteral("StudyID")).toString() == stuId)
            return value.toObject();
    }
    return {};
}

// Any JSON batch collapses to "batch" and other bodies are kept as their text. A run's signals
// then compare as a short ordered list, for example {"batch", "single", "cpmpulate"}.
QStringList bodies(const QList<StuInfoBatch> &entries)
{
    QStringList texts;
    for (const StuInfoBatch &entry : entries)
        texts << (entry.body.startsWith(QLatin1Char('{')) ? QStringLiteral("batch") : entry.body);
    return texts;
}

} // namespace

// Each slot gets a fresh database from init(), and cleanup() closes it. Most slots call RunPass()
// directly and read the queued batches with takeEntries().
class TestUploadStuInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void threadBatchesAndEndsTheRun();
    void selectionOfOneSheetStudents();
    void subjectiveExceptionSettledBeforeItsUrls();
    void uploadDataCount_data();
    void uploadDataCount();
    void severalSheetsTakeWholeStudents();
    void threeSheetsWaitForEveryPage();
    void failedMarkKeepsRowsForALaterPass();
    void runEndsWithStudentsLeftOut();
    void emptyExamIdChangesNothing();

private:
    // Serves as the process's working directory for the whole case, with a log folder made inside
    // it.
    QTemporaryDir m_workDir;
    // Replaced for each test. cleanup() resets it only after the database is closed, so the
    // directory is removed while nothing holds its files.
    QScopedPointer<QTemporaryDir> m_dbDir;
};

void TestUploadStuInfo::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    // The batching event is created once for the whole case, and the test requires Create to
    // return 0.
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hBatchingEvent), 0);
}

// Every run and busy global goes back to its idle value, so a test never inherits the previous
// test's open run, pending batch or busy flag. A batch size of 100 is the default that
// threadBatchesAndEndsTheRun depends on for its 100/100/50 split.
void TestUploadStuInfo::init()
{
    m_dbDir.reset(new QTemporaryDir);
    QVERIFY(open(*m_dbDir));
    QVERIFY(installCard());
    setUploadDataCount(QStringLiteral("100"));
    takeEntries();
    setUploadQueued(false);
    GlobalData::g_iUploadFlag = 0;
    GlobalData::g_iUploadStuInfoNum = 0;
    GlobalData::g_iUploadStuInfoNumComp = 0;
    GlobalData::g_bPostingStuInfo = false;
    GlobalData::g_bStuInfoLeftOut = false;
    GlobalData::g_bUploadImageBusy = false;
}

void TestUploadStuInfo::cleanup()
{
    // The database is closed before its temporary directory is deleted on the next line.
    LocalDatabase::close();
    m_dbDir.reset();
}

void TestUploadStuInfo::threadBatchesAndEndsTheRun()
{
    // The worked example for this test: 249 ready students plus one absent page make the 250
    // counted. At a batch size of 100 that gives batches of 100, 100 and 50, followed by a
    // "single" and a "cpmpulate" entry that carry no sysIds.
    QVERIFY(addReadyStudents(249));
    Page absent = readyPage(QStringLiteral("s0250"));
    absent.errorCode = 4;
    // The empty items in this comma list must be dropped from the batch's AnswerSheetURL. The
    // checks at the end expect exactly the two URLs.
    absent.uploadImagepath = QStringLiteral("http://store/x.png,,http://store/y.png,");
    QVERIFY(addPage(absent) && addListed(QStringLiteral("s0250")));
    const std::optional<int> total = ServerData::countUploadStudents(GlobalData::examContext());
    QCOMPARE(total, std::optional<int>(250));

    // The posting stand-in on this thread: it takes the oldest entry, checks
    // that its rows are already marked, and counts the batch as accepted.
    QList<StuInfoBatch> posted;
    QStringList unmarkedWhenPosted;
    JVUploadStuInfo batching;
    // The connection is queued, so the lambda runs on this thread, and only while QTRY_VERIFY
    // spins the event loop. The signal's arguments are ignored. The lambda takes the oldest list
    // entry itself and raises g_bPostingStuInfo while it handles it, just as the real post would.
    // It records any sysId whose row was not already at 4 when the signal arrived.
    connect(&batching, &JVUploadStuInfo::SendStuInfo, this, [&](QString, QStringList) {
        StuInfoBatch entry;
        {
            auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
            if (GlobalData::g_stuInfoBatchList.isEmpty())
                return;
            entry = GlobalData::g_stuInfoBatchList.takeFirst();
            GlobalData::g_bPostingStuInfo = true;
        }
        posted.append(entry);
        for (const QString &sysId : entry.sysIds) {
            if (stateOf(sysId) != 4)
                unmarkedWhenPosted << sysId;
        }
        postAccepted(entry);
        GlobalData::g_bPostingStuInfo = false;
    }, Qt::QueuedConnection);

    startRun(*total);
    batching.start();
    // This polls the event loop for up to 20 seconds until the run's closing "cpmpulate" entry has
    // been posted.
    QTRY_VERIFY_WITH_TIMEOUT(!posted.isEmpty() && posted.last().body == QStringLiteral("cpmpulate"), 20000);
    // The thread is asked to stop and then joined. wait() returns true only if it finishes within
    // 10 seconds.
    batching.requestInterruption();
    QVERIFY(batching.wait(10000));

    QCOMPARE(bodies(posted), (QStringList{"batch", "batch", "batch", "single", "cpmpulate"}));
    QCOMPARE(posted.at(0).sysIds.size(), 100);
    QCOMPARE(posted.at(1).sysIds.size(), 100);
    QCOMPARE(posted.at(2).sysIds.size(), 50);
    QSet<QString> students;
    for (const StuInfoBatch &batch : posted)
        students.unite(QSet<QString>(batch.sysIds.cbegin(), batch.sysIds.cend()));
    QCOMPARE(students.size(), 250);
    QVERIFY2(unmarkedWhenPosted.isEmpty(), qPrintable(unmarkedWhenPosted.join(',')));
    QCOMPARE(rowsAt(5), 250);
    // When a run ends, the flag, the total and the completed count all go back to 0.
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 0);
    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 0);
    QCOMPARE(GlobalData::g_iUploadStuInfoNumComp.load(), 0);
    QVERIFY(!GlobalData::g_bStuInfoLeftOut);
    QVERIFY(posted.at(3).sysIds.isEmpty() && posted.at(4).sysIds.isEmpty());

    // The batch text: Qt's indented form, the four ids, one entry per student.
    const StuInfoBatch &first = posted.at(0);
    // The body must match Qt's default indented serialisation exactly, so re-serialising the
    // parsed document has to reproduce it byte for byte.
    QCOMPARE(first.body, QString::fromUtf8(QJsonDocument::fromJson(first.body.toUtf8()).toJson()));
    const QJsonObject batch = batchObject(first);
    // QJsonObject keeps its keys sorted, so this is the full key set in alphabetical order.
    QCOMPARE(batch.keys(), (QStringList{"AnswerList", "ExamId", "SchoolId", "SheetId", "SubjectId"}));
    QCOMPARE(batch.value("ExamId").toString(), kExam);
    QCOMPARE(batch.value("SchoolId").toString(), kSchool);
    QCOMPARE(batch.value("SheetId").toString(), QStringLiteral("SH1"));
    QCOMPARE(batch.value("SubjectId").toString(), kSubject);
    QCOMPARE(batch.value("AnswerList").toArray().size(), 100);
    // The key "ErrotType" is spelled as the code writes it. StudyID is the fixture's student id
    // for s0001, and the two URLs come from that student's single page.
    const QJsonObject expected{
        {"ErrotType", "0"},
        {"QuestionInfo", QString::fromUtf8(answerInfo(1, {{13, 7}}))},
        {"StudyID", "stu-s0001"},
        {"schoolId", kSchool},
        {"AnswerSheetURL", QJsonArray{"http://store/s0001-0a.png", "http://store/s0001-0b.png"}}};
    QCOMPARE(entryOf(first, QStringLiteral("stu-s0001")), expected);
    QCOMPARE(first.sysIds.first(), QStringLiteral("s0001"));

    // s0250 sorts last, so it lands in the third batch of 50.
    const QJsonObject absentEntry = entryOf(posted.at(2), QStringLiteral("stu-s0250"));
    QCOMPARE(absentEntry.value("ErrotType").toString(), QStringLiteral("4"));
    QCOMPARE(absentEntry.value("AnswerSheetURL").toArray(), (QJsonArray{"http://store/x.png", "http://store/y.png"}));
}

void TestUploadStuInfo::selectionOfOneSheetStudents()
{
    // Each case's name doubles as its sysId. arrange builds that student's rows, and taken says
    // whether the first pass should put it in the batch.
    struct Case
    {
        const char *sysId;
        std::function<bool(const QString &)> arrange;
        bool taken;
    };
    // Builds an arranger that adds a ready student plus an exception row with the given code and
    // state. The table treats state 1 as open and state 2 as handled.
    const auto openRow = [](int errorCode, int state = 1) {
        return [=](const QString &sysId) {
            ErrorRow row;
            row.stusysid = sysId;
            row.errorCode = errorCode;
            row.state = state;
            return addReady(sysId) && addErrorRow(row);
        };
    };
    // The rules read off this table: an open exception 3 in this subject blocks the student, while
    // one that is handled or in another subject does not. An exception 6 on its own never blocks.
    // An empty Stuid, a student missing from the student list, no URL, a duplicate (code 5) or a
    // page in another subject all keep the student out.
    const QVector<Case> cases{
        {"ready", addReady, true},
        {"open exception 3", openRow(3), false},
        {"open exception 6 only", openRow(6), true},
        {"handled exception 3", openRow(3, 2), true},
        {"open exception 3 in another subject",
         [](const QString &sysId) {
             ErrorRow row;
             row.stusysid = sysId;
             row.errorCode = 3;
             row.subject = QStringLiteral("S2");
             return addReady(sysId) && addErrorRow(row);
         },
         true},
        {"empty Stuid",
         [](const QString &sysId) {
             return addReady(sysId) && run(QStringLiteral("update ScanInfo set Stuid = '' where Stusysid = ?"), {sysId})
                 && run(QStringLiteral("insert into StuInfo (StuId, SchoolId, StuSchoolId) values ('', ?, ?)"),
                        {kSchool, kSchool});
         },
         false},
        {"not in the student list", [](const QString &sysId) { return addPage(readyPage(sysId)); }, false},
        {"no URL yet",
         [](const QString &sysId) {
             Page p = readyPage(sysId);
             p.uploadImagepath.clear();
             return addPage(p) && addListed(sysId);
         },
         false},
        {"duplicate",
         [](const QString &sysId) {
             Page p = readyPage(sysId);
             p.errorCode = 5;
             return addPage(p) && addListed(sysId);
         },
         false},
        {"another subject",
         [](const QString &sysId) {
             Page p = readyPage(sysId);
             p.subject = QStringLiteral("S2");
             return addPage(p) && addListed(sysId);
         },
         false},
    };
    for (const Case &c : cases)
        QVERIFY2(c.arrange(QString::fromLatin1(c.sysId)), c.sysId);

    JVUploadStuInfo batching;
    // The total of 10 is what startRun records. A single pass still takes every eligible student
    // here, because the batch size is 100.
    startRun(10);
    // Event means the pass queued a batch and signalled.
    QCOMPARE(batching.RunPass(), Pause::Event);
    const QList<StuInfoBatch> entries = takeEntries();
    QCOMPARE(entries.size(), 1);
    const QStringList taken = entries.first().sysIds;
    for (const Case &c : cases) {
        const QString sysId = QString::fromLatin1(c.sysId);
        // The "another subject" page lives under S2, so its state has to be read there.
        const QString subject = sysId == QLatin1String("another subject") ? QStringLiteral("S2") : kSubject;
        QVERIFY2(taken.contains(sysId) == c.taken, c.sysId);
        // Every arranged page starts at 3. Taking a student marks its rows 4, and leaving it out
        // keeps them at 3.
        QVERIFY2(stateOf(sysId, 0, subject) == (c.taken ? 4 : 3), c.sysId);
    }

    // What was left out is not taken by a later pass either, and holds up
    // nothing: the pass finds no ready student.
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    QVERIFY(takeEntries().isEmpty());
}

// The console settles a subjective exception while the page's images are
// still queued for the store: the page goes to 1, not 3, so no pass takes
// the student without images; once the uploader has written the URLs, the
// next pass does.
void TestUploadStuInfo::subjectiveExceptionSettledBeforeItsUrls()
{
    const QString sysId = QStringLiteral("s1");
    Page page = readyPage(sysId);
    page.state = JV_STATE_EXCEPTION;
    page.uploadImagepath.clear();
    ErrorRow subjective;
    subjective.stusysid = sysId;
    subjective.errorCode = JV_ERR_SUBJECTIVE;
    QVERIFY(addPage(page) && addListed(sysId) && addErrorRow(subjective));
    // A non-empty image queue stands for the page's images still on their way to the store.
    setUploadQueued(true);

    RWDataManager console(RWDataManager::Program::Console);
    // The console marks the subjective exception handled while the upload is queued. The page must
    // then read recognised rather than ready.
    QVERIFY(console.saveExceptionAnswer(sysId, JV_ERR_SUBJECTIVE, JV_ERRSTATE_HANDLED, answerInfo(1, {{13, 9}}), 0));
    QCOMPARE(stateOf(sysId), JV_STATE_RECOGNIZED);

    JVUploadStuInfo batching;
    startRun(1);
    // The pass's return is not checked. What matters is that it takes nothing and leaves the state
    // as it was.
    batching.RunPass();
    QVERIFY(takeEntries().isEmpty());
    QCOMPARE(stateOf(sysId), JV_STATE_RECOGNIZED);

    // The uploader's write, with its compare-and-set.
    QVERIFY(run(QStringLiteral("update ScanInfo set State = 3, UploadImagepath = 'http://store/s1.png,' "
                               "where Stusysid = ? and State not in (-1,4,5)"),
                {sysId}));
    // The URLs are written and the queue is drained, so the next pass takes the student and marks
    // its row uploading.
    setUploadQueued(false);
    batching.RunPass();
    const QList<StuInfoBatch> entries = takeEntries();
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.first().sysIds, QStringList{sysId});
    QCOMPARE(stateOf(sysId), JV_STATE_UPLOADING);
}

void TestUploadStuInfo::uploadDataCount_data()
{
    // Text that is not a positive number falls back to 100 with a warning. Anything above 1000 is
    // capped at 1000 with a warning. A valid value such as "7" is used as given, with no warning.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("batch");
    QTest::addColumn<bool>("warned");
    QTest::newRow("given") << "7" << 7 << false;
    QTest::newRow("not a number") << "abc" << 100 << true;
    QTest::newRow("zero") << "0" << 100 << true;
    QTest::newRow("negative") << "-5" << 100 << true;
    QTest::newRow("above the cap") << "5000" << 1000 << true;
    QTest::newRow("statement text") << "1) or 1=1 --" << 100 << true;
}

void TestUploadStuInfo::uploadDataCount()
{
    QFETCH(QString, text);
    QFETCH(int, batch);
    QFETCH(bool, warned);

    // 1001 ready students leave at least one behind even at the 1000 cap. The S2 page of s0001 is
    // a second row for the same student that must stay at 3.
    QVERIFY(addReadyStudents(1001));
    Page otherExam = readyPage(QStringLiteral("s0001"));
    otherExam.subject = QStringLiteral("S2");
    QVERIFY(addPage(otherExam));
    setUploadDataCount(text);
    // The log is captured first, so only lines written by this pass are checked.
    const QByteArray logBefore = zarorLog();

    JVUploadStuInfo batching;
    startRun(1001);
    QCOMPARE(batching.RunPass(), Pause::Event);
    const QList<StuInfoBatch> entries = takeEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().sysIds.size(), batch);
    // Only the taken students' rows move to 4. For example, with "7" exactly 7 rows are at 4.
    QCOMPARE(rowsAt(4), batch);
    QCOMPARE(stateOf(QStringLiteral("s0001"), 0, QStringLiteral("S2")), 3);

    const QByteArray log = zarorLog().mid(logBefore.size());
    QVERIFY2(!log.contains("[Error]"), log.constData());
    QCOMPARE(log.contains("[Warning]") && log.contains("UploadDataCount"), warned);
}

void TestUploadStuInfo::severalSheetsTakeWholeStudents()
{
    // The sheet count is a global that init() does not reset. Each multi-sheet test sets it for
    // itself.
    GlobalData::g_iSheetCount = 2;
    // Group 1 answered on the first page, question 13 scored there and 14 on
    // the second; the objective marks of each page.
    const auto pageAnswers = [](int chooseVal, int ix, double score, int objective) {
        // Builds one page's answer JSON: the choice value, one scored question, and one objective
        // item at ix equal to `objective` with val 2.
        QJsonObject root = QJsonDocument::fromJson(answerInfo(chooseVal, {{ix, score}})).object();
        root.insert(QStringLiteral("data"),
                    QJsonArray{QJsonObject{{"ix", objective}, {"num", objective}, {"val", 2}, {"type", "Single"}}});
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    };
    // Adds pages 1 and 2 for a student at the given states, with the same absence value on both,
    // plus the student-list row.
    const auto addStudentPages = [&](const QString &sysId, int firstState, int secondState, int isAbsent = 0) {
        Page first = readyPage(sysId, 1);
        first.state = firstState;
        first.isAbsent = isAbsent;
        first.answerInfo = pageAnswers(1, 13, 7, 1);
        Page second = readyPage(sysId, 2);
        second.state = secondState;
        second.isAbsent = isAbsent;
        second.answerInfo = pageAnswers(0, 14, 9, 2);
        return addPage(first) && addPage(second) && addListed(sysId);
    };
    // Only b, c and d qualify. a has page 2 still at 1, e is fully uploaded, f is a pending
    // absentee, and g has an open exception 10.
    QVERIFY(addStudentPages(QStringLiteral("a-one-page"), 3, 1)); // sorts first, one page not uploaded
    QVERIFY(addStudentPages(QStringLiteral("b-both"), 3, 3));
    QVERIFY(addStudentPages(QStringLiteral("c-absent"), 3, 3, 2));
    QVERIFY(addStudentPages(QStringLiteral("d-reuploaded"), 5, 3));
    QVERIFY(addStudentPages(QStringLiteral("e-uploaded"), 5, 5));
    QVERIFY(addStudentPages(QStringLiteral("f-pending-absent"), 3, 3, 1));
    QVERIFY(addStudentPages(QStringLiteral("g-open-10"), 3, 3));
    ErrorRow subjective;
    subjective.stusysid = QStringLiteral("g-open-10");
    subjective.errorCode = 10;
    QVERIFY(addErrorRow(subjective));
    // The run's count takes in every student with a page left to upload but
    // the pending absentee: an open subjective exception does not count.
    QCOMPARE(ServerData::countUploadSheetsStudents(GlobalData::examContext()), std::optional<int>(5));

    // One student per batch: the student with one ready page comes first in
    // order and must not hold up the others.
    setUploadDataCount(QStringLiteral("1"));
    // With a batch size of 1 and 5 counted, each pass takes exactly one whole student in name
    // order.
    JVUploadStuInfo batching;
    startRun(5);
    QStringList order;
    QList<StuInfoBatch> batches;
    for (int pass = 0; pass < 3; ++pass) {
        QCOMPARE(batching.RunPass(), Pause::Event);
        const QList<StuInfoBatch> entries = takeEntries();
        QCOMPARE(entries.size(), 1);
        order += entries.first().sysIds;
        batches += entries.first();
    }
    QCOMPARE(order, (QStringList{"b-both", "c-absent", "d-reuploaded"}));
    // a and g stay counted but are never taken, so the fourth pass finds nobody ready.
    QCOMPARE(batching.RunPass(), Pause::Sleep);

    const QJsonObject both = entryOf(batches.at(0), QStringLiteral("stu-b-both"));
    QCOMPARE(both.value("ErrotType").toString(), QStringLiteral("0"));
    QCOMPARE(both.value("StudyID").toString(), QStringLiteral("stu-b-both"));
    QCOMPARE(both.value("schoolId").toString(), kSchool);
    QCOMPARE(both.value("AnswerSheetURL").toArray(),
             (QJsonArray{"http://store/b-both-1a.png", "http://store/b-both-1b.png", "http://store/b-both-2a.png",
                         "http://store/b-both-2b.png"}));
    // The merged answer comes from both pages. Question 13 carries page 1's score of 7, question
    // 14 carries page 2's score of 9, each page's objective item keeps val 2, and the single
    // choice result comes from page 1's value of 1.
    RWStudentInfo merged;
    merged.chooseTopicRets = subjectInfo().choiceResults;
    QVERIFY(merged.fromJson(both.value("QuestionInfo").toString().toUtf8()));
    QCOMPARE(merged.answerQuestions.value(QStringLiteral("13")).score, 7.0);
    QCOMPARE(merged.answerQuestions.value(QStringLiteral("14")).score, 9.0);
    QCOMPARE(merged.objects.value(1).val, 2);
    QCOMPARE(merged.objects.value(2).val, 2);
    QCOMPARE(merged.chooseTopicRets.size(), 1);
    QCOMPARE(merged.chooseTopicRets.first().val, 1);
    // The recognition thread's template student is not used for the merge.
    QVERIFY(currentStudentInfo()->answerQuestions.isEmpty());

    QCOMPARE(entryOf(batches.at(1), QStringLiteral("stu-c-absent")).value("ErrotType").toString(), QStringLiteral("4"));
    QCOMPARE(stateOf(QStringLiteral("b-both"), 1), 4);
    QCOMPARE(stateOf(QStringLiteral("b-both"), 2), 4);
    // A page already at 5 keeps its state. Only d's page at 3 is marked 4.
    QCOMPARE(stateOf(QStringLiteral("d-reuploaded"), 1), 5);
    QCOMPARE(stateOf(QStringLiteral("d-reuploaded"), 2), 4);
    QCOMPARE(stateOf(QStringLiteral("a-one-page"), 1), 3);
    QCOMPARE(stateOf(QStringLiteral("f-pending-absent"), 1), 3);
    QCOMPARE(stateOf(QStringLiteral("g-open-10"), 1), 3);
}

void TestUploadStuInfo::threeSheetsWaitForEveryPage()
{
    // With three sheets, a student with two ready pages is counted but not taken until its third
    // page is ready.
    GlobalData::g_iSheetCount = 3;
    QVERIFY(addListed(QStringLiteral("t")));
    QVERIFY(addPage(readyPage(QStringLiteral("t"), 1)));
    QVERIFY(addPage(readyPage(QStringLiteral("t"), 2)));
    QCOMPARE(ServerData::countUploadSheetsStudents(GlobalData::examContext()), std::optional<int>(1));

    JVUploadStuInfo batching;
    startRun(1);
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    // The third page is recognised, its images on their way to the store.
    Page third = readyPage(QStringLiteral("t"), 3);
    third.state = 1;
    QVERIFY(addPage(third));
    // The third page is at 1 and the queue is busy, so repeated passes keep sleeping and queue
    // nothing.
    setUploadQueued(true);
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    QVERIFY(takeEntries().isEmpty());

    QVERIFY(run(QStringLiteral("update ScanInfo set State = 3 where Page = 3")));
    setUploadQueued(false);
    // Once all three pages are at 3 and the queue is empty, one batch takes t. It has six URLs
    // (two per page), and all three rows go to 4.
    QCOMPARE(batching.RunPass(), Pause::Event);
    const QList<StuInfoBatch> entries = takeEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().sysIds, QStringList{"t"});
    QCOMPARE(entryOf(entries.first(), QStringLiteral("stu-t")).value("AnswerSheetURL").toArray().size(), 6);
    QCOMPARE(rowsAt(4), 3);
}

void TestUploadStuInfo::failedMarkKeepsRowsForALaterPass()
{
    QVERIFY(addReady(QStringLiteral("m1")));
    QVERIFY(addReady(QStringLiteral("m2")));
    // The trigger rejects any update that sets State to 4, so the pass's marking step fails. The
    // refusal is logged under takeUploadStudents.
    QVERIFY(refuse(QStringLiteral("no_batch_mark"), QStringLiteral("update of State on ScanInfo when new.State = 4")));

    JVUploadStuInfo batching;
    startRun(2);
    // No batch is queued when marking fails, and both rows stay at 3 for a later pass.
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    QVERIFY(takeEntries().isEmpty());
    QCOMPARE(rowsAt(3), 2);
    QVERIFY(zarorLog().contains("[ServerData::takeUploadStudents]:refused by test"));

    QVERIFY(run(QStringLiteral("drop trigger no_batch_mark")));
    // With the trigger dropped, the next pass takes both students in one batch.
    QCOMPARE(batching.RunPass(), Pause::Event);
    const QList<StuInfoBatch> entries = takeEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().sysIds, (QStringList{"m1", "m2"}));
    QCOMPARE(rowsAt(4), 2);
}

void TestUploadStuInfo::runEndsWithStudentsLeftOut()
{
    // Three students are counted, but only r-ready can be taken. x-exception has an open exception
    // 3, and y-no-images has no URL.
    QVERIFY(addReady(QStringLiteral("r-ready")));
    QVERIFY(addReady(QStringLiteral("x-exception")));
    ErrorRow exception;
    exception.stusysid = QStringLiteral("x-exception");
    exception.errorCode = 3;
    QVERIFY(addErrorRow(exception));
    Page noImages = readyPage(QStringLiteral("y-no-images"));
    noImages.state = 1;
    noImages.uploadImagepath.clear();
    QVERIFY(addPage(noImages) && addListed(QStringLiteral("y-no-images")));
    const std::optional<int> total = ServerData::countUploadStudents(GlobalData::examContext());
    QCOMPARE(total, std::optional<int>(3));

    JVUploadStuInfo batching;
    QList<QString> signalled;
    connect(&batching, &JVUploadStuInfo::SendStuInfo, this,
            [&](QString body, QStringList) { signalled << (body.startsWith('{') ? QStringLiteral("batch") : body); });
    startRun(*total);
    QCOMPARE(batching.RunPass(), Pause::Event);
    const QList<StuInfoBatch> batch = takeEntries();
    QCOMPARE(batch.size(), 1);
    // Posting r-ready's batch moves it to 5, which leaves two counted students that no pass will
    // take.
    postAccepted(batch.first());

    // Work still under way anywhere keeps the run open; each holder is
    // checked over more passes than an idle end needs.
    const auto holdOpen = [&](const char *what, const std::function<void(bool)> &hold) {
        // Each pass with the holder active must sleep and leave the run open. The holder is then
        // released, so the next check starts idle.
        hold(true);
        for (int pass = 0; pass < 3; ++pass)
            QVERIFY2(batching.RunPass() == Pause::Sleep && GlobalData::g_iUploadFlag == 1, what);
        hold(false);
    };
    holdOpen("page waiting for recognition", [](bool on) {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue = on ? QStringList{"p1.png", "p2.png"} : QStringList();
    });
    holdOpen("record waiting for the image upload", setUploadQueued);
    holdOpen("record in the uploader's hands", [](bool on) { GlobalData::g_bUploadImageBusy = on; });
    holdOpen("batch being posted", [](bool on) { GlobalData::g_bPostingStuInfo = on; });
    holdOpen("batch pending", [](bool on) {
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        GlobalData::g_stuInfoBatchList.clear();
        if (on)
            GlobalData::g_stuInfoBatchList.append(StuInfoBatch{QStringLiteral("{}"), {QStringLiteral("z")}});
    });

    // A new run between two idle passes is judged on its own.
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    // Judging by the passes in this test, a run ends on its second idle pass in a row under one
    // run id. Raising the id here makes the next pass count as this run's first idle pass.
    ++GlobalData::g_iUploadRunId;
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 1);

    signalled.clear();
    // The ending pass queues and signals "single" and then "cpmpulate" in that order, resets the
    // run, sets g_bStuInfoLeftOut and logs the ids left out, joined by commas.
    QCOMPARE(batching.RunPass(), Pause::Event);
    QCOMPARE(bodies(takeEntries()), (QStringList{"single", "cpmpulate"}));
    QCOMPARE(signalled, (QList<QString>{"single", "cpmpulate"}));
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 0);
    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 0);
    QVERIFY(GlobalData::g_bStuInfoLeftOut);
    QVERIFY(zarorLog().contains("[Warning]\t[JVUploadStuInfo::run]:upload run ended, students left out:"
                                "x-exception,y-no-images\n"));
    // Ending the run does not touch the left-out student's rows.
    QCOMPARE(stateOf(QStringLiteral("x-exception")), 3);

    // A run with nothing counted ends as soon as it is idle, without a
    // student left out.
    GlobalData::g_bStuInfoLeftOut = false;
    // With no rows and a total of 0, the first idle pass sleeps and the second ends the run
    // without reporting anyone left out.
    QVERIFY(run(QStringLiteral("delete from ScanInfo")));
    startRun(0);
    QCOMPARE(batching.RunPass(), Pause::Sleep);
    QCOMPARE(batching.RunPass(), Pause::Event);
    QCOMPARE(bodies(takeEntries()), (QStringList{"single", "cpmpulate"}));
    QVERIFY(!GlobalData::g_bStuInfoLeftOut);
}

void TestUploadStuInfo::emptyExamIdChangesNothing()
{
    QVERIFY(addReady(QStringLiteral("e1")));
    // The exam context now has an empty exam id, with the other three ids kept.
    GlobalData::setExamContext({QString(), kSubject, kSchool, QStringLiteral("SH1")});

    JVUploadStuInfo batching;
    startRun(1);
    // Each pass still returns Event, yet no batch is queued and no row is marked.
    for (int pass = 0; pass < 3; ++pass)
        QCOMPARE(batching.RunPass(), Pause::Event);
    QVERIFY(takeEntries().isEmpty());
    QCOMPARE(stateOf(QStringLiteral("e1")), 3);
    // The run stays open with its total of 1, because nothing was counted as done or left out.
    QCOMPARE(GlobalData::g_iUploadFlag.load(), 1);
    QCOMPARE(GlobalData::g_iUploadStuInfoNum.load(), 1);
}

QTEST_MAIN(TestUploadStuInfo)
#include "tst_uploadstuinfo.moc"
