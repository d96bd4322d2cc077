// Storing one recognised sheet per student: the rows it leaves, message 12,
// the assistant records it sends, and that a failed step leaves nothing.
#include "ConsoleLink.h"
#include "DataFixture.h"
#include "JVDealScanResult.h"
#include "RuntimeDir.h"
#include "RwOmr.h"
#include "ServerData.h"
#include "RecordPipe.h"
#include "ServerGlobalData.h"
#include "TestFiles.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace DataFixture;

namespace {

// kListed is the one student given a page row (addPlaceholder). kOther never gets one, so its
// sheets stand for a student not in the list.
const QString kListed = QStringLiteral("20260001");
const QString kOther = QStringLiteral("20260002");

// The error rows of the student as "errorCode/State".
QStringList errorRows(const QString &stusysid)
{
    // Ordered by rowid, so the list keeps insertion order. Example: "4/1", "3/1" means the absent
    // row was written before the not-in-list row.
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select errorCode, State from ScanInfoError where Stusysid = ? order by rowid"));
    query.addBindValue(stusysid);
    query.exec();
    QStringList rows;
    while (query.next())
        rows << QStringLiteral("%1/%2").arg(query.value(0).toInt()).arg(query.value(1).toInt());
    return rows;
}

// The student's page row as "State/errorCode/FirstCheck".
QString pageRow(const QString &stusysid)
{
    // SQLite's || joins the three columns, so a placeholder reads "-1/-1/-1". The tests expect an
    // empty string for a student with no page row.
    return scalar(QStringLiteral("select State || '/' || errorCode || '/' || FirstCheck from ScanInfo where Stusysid = ?"),
                  {stusysid})
        .toString();
}

// State, errorCode and FirstCheck start at -1 and Page at 0, so pageRow shows whether storing a
// sheet touched the row. The exam ids come from the current context.
bool addPlaceholder(const QString &stusysid)
{
    const GlobalData::ExamContext c = GlobalData::examContext();
    return run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode, "
                              "Page, FirstCheck) values (?,?,?,?,?,-1,-1,0,-1)"),
               {QStringLiteral("stu-") + stusysid, stusysid, c.examId, c.subjectId, c.schoolId});
}

// Counts every occurrence of the text in the whole log, so callers compare a count before and
// after rather than the count itself.
int logCount(const QString &text)
{
    return zarorLog().count(text.toUtf8());
}

} // namespace

// Drives JVDealScanResult::DealOCRResult directly. Its effects are read back from the database
// tables, from the window messages received under the console title, and from the records written
// to a pipe that takes the place of the assistant service.
class TestDealOCRResult : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneSheet_data();
    void oneSheet();
    void errorRowColumns();
    void duplicates();
    void firstCheckRepeatKeepsTheEarlierScan();
    void failedStepLeavesNothing_data();
    void failedStepLeavesNothing();
    void storingBesideTheGuiThread();

private:
    // A sheet of `stusysid` whose answers come from an engine result.
    ScanErrorInfo sheet(const QString &stusysid, int errorCode, const QString &name = QStringLiteral("new"));
    // Stores the sheet and sends what it has to tell, as the recognition
    // thread does; the result of the storing.
    int store(ScanErrorInfo &record);
    // The assistant records written since the last call.
    QList<QJsonObject> assistantRecords();

    // Current directory for the whole run. It holds the log folder and the page images that the
    // sheets point to.
    QTemporaryDir m_workDir;
    // Replaced in every init, so each test function starts on an empty database.
    std::unique_ptr<QTemporaryDir> m_dbDir;
    WindowReceiver m_console;
    ConsoleLink m_link;
    // Parsed ScanItemComplete messages, in arrival order.
    QList<QJsonObject> m_messages;
    // Its writer end becomes the service pipe handle, and take() returns what was written to it.
    RecordPipe m_pipe;
};

void TestDealOCRResult::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    // Only ScanItemComplete is kept; every other window message is accepted and ignored.
    m_console.setDispatch([this](const QByteArray &type, void *message, long *) {
        const WindowMessage *msg = WindowMessage::from(type, message);
        if (!msg)
            return false;
        if (msg->number == WindowProtocol::ToConsole::ScanItemComplete) {
            // The indented form, keys in sorted order.
            const QJsonDocument doc = QJsonDocument::fromJson(msg->data);
            // The data must equal its own re-serialisation as indented JSON. Anything else is
            // stored under "notIndented", so a comparison fails and shows the raw text.
            if (doc.toJson(QJsonDocument::Indented) == msg->data)
                m_messages << doc.object();
            else
                m_messages << QJsonObject{{QStringLiteral("notIndented"), QString::fromUtf8(msg->data)}};
        }
        return true;
    });
    // Listening under the console title is what lets the messages sent through m_link reach this
    // receiver.
    QVERIFY(m_console.listen(WindowProtocol::consoleTitle()));
    JVDealScanResult::Instance()->SetConsoleLink(&m_link);
    QVERIFY(m_pipe.isValid());
    GlobalData::g_hServicePipe = m_pipe.writer();
    // Only new, old and third get files (.png and _ori.jpg). Second pages such as new2.png and the
    // "checked" sheet have none.
    for (const char *name : {"new", "old", "third"}) {
        QVERIFY(TestFiles::write(m_workDir.filePath(QLatin1String(name) + QStringLiteral(".png")), "page"));
        QVERIFY(TestFiles::write(m_workDir.filePath(QLatin1String(name) + QStringLiteral("_ori.jpg")), "page"));
    }
}

void TestDealOCRResult::cleanupTestCase()
{
    JVDealScanResult::Instance()->SetConsoleLink(nullptr);
    GlobalData::g_hServicePipe = 0;
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestDealOCRResult::init()
{
    m_dbDir.reset(new QTemporaryDir);
    QVERIFY(open(*m_dbDir));
    // Positive numeric ids: the assistant service takes no others.
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("1")});
    // First-check mode is on by default. Tests that need it off set it themselves, and the next
    // init turns it back on.
    GlobalData::g_iFirstCheck = 1;
    QVERIFY(installCard());
    currentStudentInfo()->reset();
    currentStudentInfo()->fromJson(answerInfo(1));
    m_messages.clear();
    // Drains the pipe, so records from an earlier test are not counted in this one.
    assistantRecords();
}

void TestDealOCRResult::cleanup()
{
    // Hand-mode rows set the sheet type to 4. It is put back here so that a failed test cannot
    // leave hand mode on for the next one.
    GlobalData::g_iAnswerSheetType = 1;
    // The database is closed before its directory is deleted.
    LocalDatabase::close();
    m_dbDir.reset();
}

// The answers come from an empty engine result and an empty choice map, so any anomaly has to come
// from currentStudentInfo or ErrorData. Example: name "old" gives Imagepath
// "<dir>/old.png,<dir>/old2.png,", which the LIKE '%old.png,%' triggers below match.
ScanErrorInfo TestDealOCRResult::sheet(const QString &stusysid, int errorCode, const QString &name)
{
    auto result = std::make_unique<RwOmrResult>();
    QMap<QString, SubjectExceptItem> chosen;
    ScanErrorInfo record;
    record.AnswerInfo = JVDealScanResult::BuildSubjectDataJson(*result, chosen);
    record.Stusysid = stusysid;
    record.errorCode = errorCode;
    record.Imagepath = m_workDir.filePath(name + QStringLiteral(".png,")) + m_workDir.filePath(name + QStringLiteral("2.png,"));
    record.OcrImagepath = m_workDir.filePath(name + QStringLiteral("_rec.jpg,"));
    return record;
}

// SendNotices runs whatever DealOCRResult returned, so a sheet whose storing failed still sends
// its message.
int TestDealOCRResult::store(ScanErrorInfo &record)
{
    JVDealScanResult::SheetNotices notices;
    const int result = JVDealScanResult::Instance()->DealOCRResult(record, notices);
    JVDealScanResult::Instance()->SendNotices(notices);
    return result;
}

QList<QJsonObject> TestDealOCRResult::assistantRecords()
{
    return m_pipe.take();
}

void TestDealOCRResult::oneSheet_data()
{
    QTest::addColumn<QString>("stusysid");
    QTest::addColumn<int>("incoming");
    // Column comments give the meaning of each value.
    QTest::addColumn<int>("chooseVal");  // 3: both optional questions marked
    QTest::addColumn<bool>("handErrors"); // a score above the full score
    QTest::addColumn<QString>("page");    // State/errorCode/FirstCheck after
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("codeAfter");
    QTest::addColumn<int>("errorType");

    const QString placeholder = QStringLiteral("-1/-1/-1");
    // A normal sheet of a listed student updates only its page row and sends ErrorType 0.
    QTest::newRow("normal, listed") << kListed << 0 << 1 << false << "1/0/1" << QStringList() << 0 << 0;
    // A student with no page row gets one error row 3 and no page row is created. An unread number
    // such as "XXXXXXXX" is handled the same way.
    QTest::newRow("not in the list") << kOther << 0 << 1 << false << QString() << QStringList{"3/1"} << 3 << 1;
    QTest::newRow("number unread") << "XXXXXXXX" << 0 << 1 << false << QString() << QStringList{"3/1"} << 3 << 1;
    QTest::newRow("absent, listed") << kListed << 4 << 1 << false << "2/4/1" << QStringList{"4/1"} << 4 << 1;
    // An absent sheet of an unlisted student writes its absent row first, then the not-in-list
    // row. The later code, 3, is the final errorCode.
    QTest::newRow("absent, not listed") << kOther << 4 << 1 << false << QString() << QStringList{"4/1", "3/1"} << 3
                                        << 1;
    // An unacceptable image leaves the page row as the placeholder and records only error 1.
    QTest::newRow("image unacceptable") << kListed << 1 << 1 << false << placeholder << QStringList{"1/1"} << 1 << 1;
    QTest::newRow("optional group marked twice") << kListed << 0 << 3 << false << "1/0/1" << QStringList{"9/1"} << 9
                                                 << 1;
    // ErrorData gives item 13 a score of 12 in hand mode (sheet type 4), which the row expects to
    // raise error 10.
    QTest::newRow("hand mode, score too high") << kListed << 0 << 1 << true << "1/0/1" << QStringList{"10/1"} << 10
                                               << 1;
    // Both anomalies write 9 and then 10, and the record ends with the later code, 10.
    QTest::newRow("both anomalies") << kListed << 0 << 3 << true << "1/0/1" << QStringList{"9/1", "10/1"} << 10 << 1;
}

void TestDealOCRResult::oneSheet()
{
    QFETCH(QString, stusysid);
    QFETCH(int, incoming);
    QFETCH(int, chooseVal);
    QFETCH(bool, handErrors);
    QFETCH(QString, page);
    QFETCH(QStringList, errors);
    QFETCH(int, codeAfter);
    QFETCH(int, errorType);

    // The listed placeholder is added even for other students' sheets, so the test can check that
    // their storing leaves it at "-1/-1/-1".
    QVERIFY(addPlaceholder(kListed));
    currentStudentInfo()->fromJson(answerInfo(chooseVal));
    ScanErrorInfo record = sheet(stusysid, incoming);
    if (handErrors) {
        GlobalData::g_iAnswerSheetType = 4;
        record.ErrorData = R"([{"blockIndex":0,"ix":13,"num":13,"score":12}])";
    }

    QCOMPARE(store(record), 0);
    QCOMPARE(record.errorCode, codeAfter);
    QCOMPARE(pageRow(kListed), stusysid == kListed ? page : QStringLiteral("-1/-1/-1"));
    QCOMPARE(pageRow(kOther), QString());
    QCOMPARE(errorRows(stusysid), errors);
    // All rows of one sheet carry its new guid.
    QCOMPARE(count(QStringLiteral("select count(1) from ScanInfoError where guid <> ?"), {record.guid}), 0);
    if (chooseVal == 3) {
        // With chooseVal 3, the error-9 row stores the student's current optional-question
        // exceptions unchanged.
        const QByteArray except = currentStudentInfo()->getChooseTopicExceptJson(false);
        QCOMPARE(scalar(QStringLiteral("select ChooseTopicExcept from ScanInfoError where errorCode = 9")).toByteArray(),
                 except);
    }

    // Exactly one console message per sheet, whatever its outcome. None of these cases sends an
    // assistant record.
    QCOMPARE(m_messages.size(), 1);
    const QJsonObject expected{{QStringLiteral("ExamId"), QStringLiteral("12")},
                               {QStringLiteral("SubjectId"), QStringLiteral("3")},
                               {QStringLiteral("SchoolId"), QStringLiteral("7")},
                               {QStringLiteral("Sysid"), stusysid},
                               {QStringLiteral("zsguid"), record.guid},
                               {QStringLiteral("ScanType"), 1},
                               {QStringLiteral("ErrorType"), errorType},
                               {QStringLiteral("PageSheet"), 0}};
    QCOMPARE(m_messages.first(), expected);
    QVERIFY(assistantRecords().isEmpty());
}

void TestDealOCRResult::errorRowColumns()
{
    // With first check off, the FirstCheck column below is 0.
    GlobalData::g_iFirstCheck = 0;
    ScanErrorInfo record = sheet(kOther, 4);
    record.isAbsent = 1;
    record.ObjectExcept = QStringLiteral("tips");
    record.ErrorData = "[1]";
    QCOMPARE(store(record), 0);

    QSqlQuery query(GlobalData::g_db());
    QVERIFY(query.exec(QStringLiteral("select * from ScanInfoError order by rowid limit 1")));
    QVERIFY(query.next());
    // Fixes the column layout of an error row: 19 columns, with the first 17 in the order listed
    // here. Both values are compared as strings, so 4 and "4" match.
    QCOMPARE(query.record().count(), 19);
    const QVariantList expected{record.guid, kOther, "12", "3", "7", 1, record.Imagepath, record.OcrImagepath, "",
                                record.AnswerInfo, 4, 0, "tips", 0, 1, "", "[1]"};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(query.value(i).toString(), expected.at(i).toString());
    QVERIFY(QDateTime::fromString(query.value(17).toString(), QStringLiteral("yyyy-MM-dd:hh:mm:ss")).isValid());
    // The last two columns hold the same timestamp in the yyyy-MM-dd:hh:mm:ss form.
    QCOMPARE(query.value(18), query.value(17));

    // No objective-mark anomaly rows on the server.
    record.errorCode = 6;
    const int before = count(QStringLiteral("select count(1) from ScanInfoError"));
    QVERIFY(JVDealScanResult::Instance()->ErrorDataToDataBase(record));
    QCOMPARE(count(QStringLiteral("select count(1) from ScanInfoError")), before);
}

void TestDealOCRResult::duplicates()
{
    QVERIFY(addPlaceholder(kListed));
    ScanErrorInfo first = sheet(kListed, 0, QStringLiteral("old"));
    QCOMPARE(store(first), 0);
    // Open objective and optional-question rows of the student lose meaning.
    QVERIFY(run(QStringLiteral("insert into ScanInfoError (guid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode) "
                               "values ('g6', ?, '12', '3', '7', 1, 6), ('g9', ?, '12', '3', '7', 1, 9)"),
                {kListed, kListed}));

    ScanErrorInfo second = sheet(kListed, 0);
    QCOMPARE(store(second), 0);
    // The second sheet becomes a duplicate: the page row is 2/5/1 and only two rows remain, both
    // 5/1. The inserted 6 and 9 rows are gone.
    QCOMPARE(second.errorCode, 5);
    QCOMPARE(pageRow(kListed), QStringLiteral("2/5/1"));
    QCOMPARE(errorRows(kListed), (QStringList{"5/1", "5/1"}));
    const QString group =
        scalar(QStringLiteral("select guid from ScanInfoError where guid <> ?"), {second.guid}).toString();
    // The earlier sheet's copy: under the first open row's guid, its images.
    QCOMPARE(group, QStringLiteral("g6"));
    QCOMPARE(scalar(QStringLiteral("select Imagepath from ScanInfoError where guid = 'g6'")).toString(),
             first.Imagepath);
    // The new group sends one assistant record, under the group's guid and with code 5. The
    // console message reports ErrorType 1.
    QList<QJsonObject> records = assistantRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().value(QStringLiteral("guid")).toString(), group);
    QCOMPARE(records.first().value(QStringLiteral("errorCode")).toInt(), 5);
    QCOMPARE(m_messages.last().value(QStringLiteral("ErrorType")).toInt(), 1);

    // The operator handles the group; a third sheet opens it again.
    QVERIFY(run(QStringLiteral("update ScanInfoError set State = 2")));
    ScanErrorInfo third = sheet(kListed, 0, QStringLiteral("third"));
    QCOMPARE(store(third), 0);
    // Only the rows under the group's guid open again.
    QCOMPARE(errorRows(kListed), (QStringList{"5/1", "5/2", "5/1"}));
    // The page row now points at the latest sheet's images. No assistant record is sent because
    // the group already existed.
    QCOMPARE(scalar(QStringLiteral("select Imagepath from ScanInfo")).toString(), third.Imagepath);
    QVERIFY(assistantRecords().isEmpty());

    // An absent sheet of the same student joins the group as well.
    ScanErrorInfo absent = sheet(kListed, 4);
    QCOMPARE(store(absent), 0);
    // An absent sheet adds both an absent row and a duplicate row, and the page row keeps 2/5/1
    // rather than taking code 4.
    QCOMPARE(errorRows(kListed), (QStringList{"5/1", "5/2", "5/1", "4/1", "5/1"}));
    QCOMPARE(pageRow(kListed), QStringLiteral("2/5/1"));
}

// A first-check sheet of a student scanned before: accepting or checking
// again removes what the first-check scan wrote (FirstCheck 0), so the
// earlier copy's duplicate row must keep the scan that made it.
void TestDealOCRResult::firstCheckRepeatKeepsTheEarlierScan()
{
    QVERIFY(addPlaceholder(kListed));
    ScanErrorInfo earlier = sheet(kListed, 0, QStringLiteral("old"));
    QCOMPARE(store(earlier), 0);

    // The repeat sheet is stored with first check off. Its own row then carries FirstCheck 0,
    // while the earlier copy's row must keep 1 and the old images.
    GlobalData::g_iFirstCheck = 0;
    ScanErrorInfo checked = sheet(kListed, 0, QStringLiteral("checked"));
    QCOMPARE(store(checked), 0);

    QCOMPARE(scalar(QStringLiteral("select FirstCheck from ScanInfoError where guid = ?"), {checked.guid}).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("select FirstCheck from ScanInfoError where guid <> ?"), {checked.guid}).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("select Imagepath from ScanInfoError where FirstCheck = 1")).toString(),
             earlier.Imagepath);
}

void TestDealOCRResult::failedStepLeavesNothing_data()
{
    QTest::addColumn<QString>("stusysid");
    QTest::addColumn<int>("incoming");
    QTest::addColumn<bool>("scannedBefore"); // a first sheet stored before
    QTest::addColumn<bool>("groupBefore");   // and a second one
    QTest::addColumn<QString>("event");      // the change a trigger refuses
    QTest::addColumn<QString>("label");

    // Every label starts with this prefix, and each one must appear exactly once in the log when
    // its step fails.
    const QString prefix = QStringLiteral("[JVDealScanResult::DealOCRReasult]:");
    auto row = [&](const char *name, const QString &id, int incoming, bool scanned, bool group, const char *event,
                   const char *label) {
        QTest::newRow(name) << id << incoming << scanned << group << QString::fromLatin1(event)
                            << prefix + QString::fromLatin1(label);
    };
    row("image row", kListed, 1, false, false, "insert on ScanInfoError", "ErrorDataToDataBase Error4 2");
    row("absent row", kListed, 4, false, false, "insert on ScanInfoError", "ErrorDataToDataBase Error5 3");
    row("not-in-list row", kOther, 0, false, false, "insert on ScanInfoError", "ErrorDataToDataBase Error3 5");
    // The LIKE clause matches only the row carrying the first sheet's "old.png," path, so the new
    // sheet's own duplicate row gets through and the failure falls on the earlier copy.
    row("earlier sheet's duplicate row", kListed, 0, true, false,
        "insert on ScanInfoError when new.Imagepath like '%old.png,%'", "DataBase Error3 7");
    // Needs a handled group (groupBefore), because only reopening it issues an update on
    // ScanInfoError.
    row("reopening the group", kListed, 0, true, true, "update on ScanInfoError", "DataBase Error1 8");
    row("own duplicate row", kListed, 0, true, false,
        "insert on ScanInfoError when new.Imagepath like '%new.png,%'", "DataBase Error2 9");
    row("deleting open rows", kListed, 0, true, false, "delete on ScanInfoError", "DataBase Error4 10");
    // The same refused delete logs a different label when the incoming sheet is absent.
    row("absent: deleting open rows", kListed, 4, true, false, "delete on ScanInfoError", "DataBaseError4 110");
    row("page row update", kListed, 0, false, false, "update on ScanInfo", "ChangeDataToDataBase Error 11");
    row("optional-question row", kListed, 0, false, false, "insert on ScanInfoError when new.errorCode = 9",
        "ErrorDataToDataBase Error7 12");
    row("subjective row", kListed, 0, false, false, "insert on ScanInfoError when new.errorCode = 10",
        "ErrorDataToDataBase Error8 13");
    // An empty event means no trigger refuses anything. The commit itself is made to fail once the
    // page row has been updated.
    row("commit", kListed, 0, false, false, "", "DataBase commit Error 14");
}

void TestDealOCRResult::failedStepLeavesNothing()
{
    QFETCH(QString, stusysid);
    QFETCH(int, incoming);
    QFETCH(bool, scannedBefore);
    QFETCH(bool, groupBefore);
    QFETCH(QString, event);
    QFETCH(QString, label);

    QVERIFY(addPlaceholder(kListed));
    if (scannedBefore) {
        ScanErrorInfo first = sheet(kListed, 0, QStringLiteral("old"));
        QCOMPARE(store(first), 0);
        // Open rows 6 and 10 give the deletion step something to delete.
        QVERIFY(run(QStringLiteral("insert into ScanInfoError (guid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                   "errorCode) values ('g6', ?, '12', '3', '7', 1, 6), ('g10', ?, '12', '3', '7', 1, 10)"),
                    {kListed, kListed}));
    }
    // A second stored sheet, marked handled, makes the next sheet reopen the group.
    if (groupBefore) {
        ScanErrorInfo second = sheet(kListed, 0, QStringLiteral("third"));
        QCOMPARE(store(second), 0);
        QVERIFY(run(QStringLiteral("update ScanInfoError set State = 2")));
    }
    // Both anomalies, so every step of the sheet is reached.
    currentStudentInfo()->fromJson(answerInfo(3));
    ScanErrorInfo record = sheet(stusysid, incoming);
    record.ErrorData = R"([{"blockIndex":0,"ix":13,"num":13,"score":12}])";
    if (event.isEmpty()) {
        QVERIFY(failCommitAfter(QStringLiteral("update on ScanInfo")));
    } else {
        QVERIFY(refuse(QStringLiteral("failStep"), event));
    }
    // The snapshots are taken after the refusal is installed, so they include only the rows that
    // the earlier sheets left.
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    const QStringList scanInfoError = tableRows(QStringLiteral("ScanInfoError"));
    m_messages.clear();
    // Drains the pipe, so only output from the failing sheet is checked below.
    assistantRecords();
    const int labelsBefore = logCount(label);

    // After the failure the tables must match the snapshots and the label must be logged exactly
    // once. The message is still sent under the new guid, no assistant record goes out, and no
    // transaction is left open.
    QCOMPARE(store(record), -1);
    QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
    QCOMPARE(tableRows(QStringLiteral("ScanInfoError")), scanInfoError);
    QCOMPARE(logCount(label) - labelsBefore, 1);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().value(QStringLiteral("zsguid")).toString(), record.guid);
    QVERIFY(assistantRecords().isEmpty());
    QCOMPARE(DbConnection::transactionDepth(), 0);
}

void TestDealOCRResult::storingBesideTheGuiThread()
{
    // Students batched for the answer upload, which message 1 resets.
    constexpr int kSheets = 40;
    for (int i = 0; i < kSheets; ++i) {
        QVERIFY(addPlaceholder(QString::number(30000000 + i)));
        QVERIFY(addPlaceholder(QString::number(40000000 + i)));
    }
    QVERIFY(run(QStringLiteral("update ScanInfo set State = 4, errorCode = 0 where Stusysid like '4%'")));
    JVDealScanResult::Instance()->SetConsoleLink(nullptr);
    // The scope guard restores the link on every exit from the test, including a failed check.
    const auto relink = qScopeGuard([this] { JVDealScanResult::Instance()->SetConsoleLink(&m_link); });

    std::atomic<int> stored{0};
    std::atomic<bool> done{false};
    std::thread recognition([&] {
        for (int i = 0; i < kSheets; ++i) {
            // The card lock is held for each sheet, as the recognition thread holds it.
            auto_lock cardLock(subjectInfo().cardLock());
            ScanErrorInfo record = sheet(QString::number(30000000 + i), 0);
            JVDealScanResult::SheetNotices notices;
            if (JVDealScanResult::Instance()->DealOCRResult(record, notices) == 0)
                ++stored;
        }
        done = true;
    });
    const GlobalData::ExamContext context = GlobalData::examContext();
    int resets = 0;
    bool allReset = true;
    // The loop resets at least once even if the worker finishes first. The call stands left of &&,
    // so it still runs after an earlier reset has failed.
    while (!done || resets == 0) {
        allReset = ServerData::resetUploadingRows(context) && allReset;
        JVDealScanResult::Instance()->InitScanInfo();
        ++resets;
    }
    recognition.join();

    QVERIFY(allReset);
    QCOMPARE(stored.load(), kSheets);
    QCOMPARE(count(QStringLiteral("select count(1) from ScanInfo where Stusysid like '3%' and State = 1")), kSheets);
    QCOMPARE(count(QStringLiteral("select count(1) from ScanInfo where Stusysid like '4%' and State = 3")), kSheets);
    // The thread and the resets shared the database without a lock error being logged.
    QVERIFY(!zarorLog().contains("database is locked"));
    // The global upload-image queue is emptied under its own lock, so nothing from this test stays
    // in it.
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    GlobalData::g_uploadImageQueue.clear();
}

QTEST_MAIN(TestDealOCRResult)
#include "tst_dealocrresult.moc"
