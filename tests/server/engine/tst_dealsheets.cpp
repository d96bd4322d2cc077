// Storing the pages of students with several sheets, on sheets drawn from the
// two- and three-sheet fixture cards and read by the real engine in the
// recognition thread: both tables, the rows of the student's judgement,
// message 12, the assistant records and the image-upload queue; and that a
// page whose storing fails leaves nothing.
#include "ConsoleLink.h"
#include "DataFixture.h"
#include "JVDealScanResult.h"
#include "RuntimeDir.h"
#include "RwOmr.h"
#include "RecordPipe.h"
#include "ServerGlobalData.h"
#include "SheetRenderer.h"
#include "SyncEvent.h"
#include "TestFiles.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace DataFixture;

namespace {

// The only student whose pages the tests scan; useCard gives them one placeholder row per page,
// and most expected results are their rows.
const QString kListed = QStringLiteral("20260001");
// Gets the same placeholder rows as kListed but is never scanned, so pages() can check that
// storing one student's pages leaves another student's rows alone.
const QString kBystander = QStringLiteral("20260002");
// Has no placeholder rows in ScanInfo, so a sheet with this admission number matches no student.
const QString kUnlisted = QStringLiteral("20269999");

// One sheet put through the scanner.
struct Scan
{
    // SeedRows: the student's rows 4 and 6 are put in before this scan.
    // HandMode: scores entered by hand (answer-sheet type 4) for this scan.
    enum Flag { None = 0, Absent = 1, GroupTwice = 2, NoPageNumber = 4, Unusable = 8, SeedRows = 16, HandMode = 32 };

    // put() hands sheet - 1 to the renderer and uses 20 * (sheet - 1) as the question offset, so
    // sheet 2 marks questions 21 to 30.
    int sheet = 1; // 1 = the student's first sheet
    QString id = kListed;
    // A bitwise OR of Flag values, tested one bit at a time in put(); for example, GroupTwice |
    // HandMode is 34.
    int flags = None;
    QString name; // base name of the page files; made up when empty
};

using Scans = QList<Scan>;

// The arguments come in the order sheet, flags, id, name, but the aggregate is built in member
// order (sheet, id, flags, name), so id and flags swap places here.
Scan scan(int sheet, int flags = Scan::None, const QString &id = kListed, const QString &name = QString())
{
    return Scan{sheet, id, flags, name};
}

// The student's page rows as "State/errorCode/isAbsent", page 1 first.
QStringList pageRows(const QString &stusysid)
{
    return DataFixture::pageRows(stusysid, QStringLiteral("State || '/' || errorCode || '/' || isAbsent"));
}

// Every exception row as "errorCode/Page/State", in the order written.
QStringList errorRows()
{
    // If the query fails, next() returns false and the list comes back empty, so the comparison
    // fails rather than the query.
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select errorCode || '/' || Page || '/' || State from ScanInfoError order by rowid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

// Counts the occurrences of the UTF-8 text in the whole zarorLog() content, which builds up over
// the run, so callers compare a count taken before a step with one taken after it.
int logCount(const QString &text)
{
    return zarorLog().count(text.toUtf8());
}

} // namespace

// Needed so that Scan, and Scans as a QList of it, can be used as QTest data columns.
Q_DECLARE_METATYPE(Scan)

class TestDealSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each data row sets the card, the scans and the expected tables, messages and assistant codes
    // for one run of pages().
    void pages_data();
    void pages();
    void failedStepLeavesNothing_data();
    void failedStepLeavesNothing();
    void failedCommitLeavesNothing();

private:
    // The engine reads the card of `cardSheets` sheets; the console has made
    // `sheetCount` placeholders per student.
    void useCard(int cardSheets, int sheetCount);
    // Recognises and stores the sheet, and waits for its message 12.
    void put(const Scan &scan);
    // The assistant records written since the last call, as their errorCodes.
    QList<int> assistantCodes();
    // The records queued for the image upload since the last call.
    QList<ScanErrorInfo> takeQueued();

    // The current directory for the whole run: it holds the log directory and every rendered page
    // image.
    QTemporaryDir m_workDir;
    // A new database directory for each test function; it is made in init() and dropped in
    // cleanup() after the database is closed.
    std::unique_ptr<QTemporaryDir> m_dbDir;
    // Gets the native window messages sent to the console title; its dispatch keeps only
    // ScanItemComplete payloads, in m_messages.
    WindowReceiver m_console;
    ConsoleLink m_link;
    // Guards m_messages, which the dispatch callback appends to while put() and the tests read or
    // clear it.
    QMutex m_messagesMutex;
    QList<QJsonObject> m_messages;
    // Its writer end becomes g_hServicePipe, so the records the engine writes there can be read
    // back by assistantCodes().
    RecordPipe m_pipe;
    // Atomic because the engine-call lambda reads it on the recognition thread while put() sets it
    // on the test thread.
    std::atomic<bool> m_spoil{false};
    // Numbers the made-up base names sheet1, sheet2, and so on, so that each unnamed scan writes
    // its own files for the whole run.
    int m_rendered = 0;
    // The card the renderer draws from; put() must render the same fixture that useCard last
    // loaded into the engine.
    int m_cardSheets = 2;
};

void TestDealSheets::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    // Returns false only for messages that are not protocol messages; it accepts every protocol
    // message but stores only ScanItemComplete ones.
    m_console.setDispatch([this](const QByteArray &type, void *message, long *) {
        const WindowMessage *msg = WindowMessage::from(type, message);
        if (!msg)
            return false;
        if (msg->number == WindowProtocol::ToConsole::ScanItemComplete) {
            QMutexLocker locker(&m_messagesMutex);
            m_messages << QJsonDocument::fromJson(msg->data).object();
        }
        return true;
    });
    QVERIFY(m_console.listen(WindowProtocol::consoleTitle()));
    JVDealScanResult::Instance()->SetConsoleLink(&m_link);
    QVERIFY(m_pipe.isValid());
    GlobalData::g_hServicePipe = m_pipe.writer();

    // An unacceptable sheet: the engine reads it, but one output image is
    // not an image.
    JVDealScanResult::Instance()->SetEngineCall([this](const char *paths, const char *card, RwOmrResult *result) {
        // The real engine reads the sheet first; only then, when spoiling, is the last entry of
        // its comma-separated image list overwritten with bytes that are not an image.
        const int code = RwOmrDo(paths, card, result);
        if (m_spoil)
            TestFiles::write(QString::fromLocal8Bit(result->imagePaths).split(QLatin1Char(',')).last(), "not an image");
        return code;
    });
    // Both events are created before StartThread, so the thread finds them in place when it
    // starts.
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hRecognitionEvent), 0);
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hUploadImageEvent), 0);
    QVERIFY(JVDealScanResult::Instance()->StartThread());
}

// Order matters: unhooking the link and closing the receiver come before StopThread, and the
// globals are reset only after the thread has ended.
void TestDealSheets::cleanupTestCase()
{
    // The thread's messages would wait for this thread while it waits for
    // the thread to end.
    JVDealScanResult::Instance()->SetConsoleLink(nullptr);
    m_console.close();
    JVDealScanResult::Instance()->StopThread();
    JVDealScanResult::Instance()->SetEngineCall(nullptr);
    GlobalData::g_hServicePipe = 0;
    // Puts back the sheet count that useCard changed for this run.
    GlobalData::g_iSheetCount = 1;
    QDir(RuntimeDir::path()).removeRecursively();
}

// Each test starts with an empty database and no leftover messages, pipe records or queued uploads
// from the test before it.
void TestDealSheets::init()
{
    m_dbDir.reset(new QTemporaryDir);
    QVERIFY(open(*m_dbDir));
    // Positive numeric ids: the assistant service takes no others.
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("1")});
    GlobalData::g_iFirstCheck = 1;
    m_spoil = false;
    {
        QMutexLocker locker(&m_messagesMutex);
        m_messages.clear();
    }
    // Called only to empty the pipe and the upload queue; the returned values are thrown away.
    assistantCodes();
    takeQueued();
}

void TestDealSheets::cleanup()
{
    LocalDatabase::close();
    m_dbDir.reset();
}

// With insert or replace, calling this again swaps the card for the same exam. useCard(3, 2) loads
// the three-sheet card but makes only two placeholders per student, which is the "page 3 on a
// two-sheet card" row.
void TestDealSheets::useCard(int cardSheets, int sheetCount)
{
    const QString card = QStringLiteral(SHEET_FIXTURE_DIR "/answercard_sheets%1.json").arg(cardSheets);
    QVERIFY(run(QStringLiteral("insert or replace into ExamInfo(ExamId, SubJectid, AnswerCardPath) values(?,?,?)"),
                {QStringLiteral("12"), QStringLiteral("3"), card}));
    QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), 0);
    m_cardSheets = cardSheets;
    GlobalData::g_iSheetCount = sheetCount;
    for (const QString &student : {kListed, kBystander}) {
        for (int page = 1; page <= sheetCount; ++page) {
            // Each placeholder has State -1, errorCode -1, FirstCheck -1 and isAbsent 0, which
            // pageRows shows as "-1/-1/0".
            QVERIFY(run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                       "errorCode, Page, FirstCheck, isAbsent) values (?,?,'12','3','7',-1,-1,?,-1,0)"),
                        {QStringLiteral("stu-") + student, student, page}));
        }
    }
}

void TestDealSheets::put(const Scan &scan)
{
    // Sheet k of the card asks questions 20(k-1)+1 and on: every objective
    // item answered, one question of its optional group chosen (both when
    // the group is to be marked twice).
    SheetSpec spec;
    spec.sheet = scan.sheet - 1;
    spec.admissionNumber = scan.id;
    spec.absent = scan.flags & Scan::Absent;
    spec.printPageNumber = !(scan.flags & Scan::NoPageNumber);
    const int offset = 20 * spec.sheet;
    // Answers questions offset+1 to offset+10 with ix % 2, so the values go 1, 0, 1, 0, and so on.
    for (int ix = 1; ix <= 10; ++ix)
        spec.mark(offset + ix, ix % 2);
    // On sheet 2 the chosen optional question is 35, and GroupTwice adds 36.
    spec.chosenOptional = {offset + 15};
    if (scan.flags & Scan::GroupTwice)
        spec.chosenOptional.insert(offset + 16);

    if (scan.flags & Scan::SeedRows) {
        // The seeded rows sit on the scanned page: 'g4' with State 1 and errorCode 4, and 'g6'
        // with State 2 and errorCode 6, both in place before the engine sees the sheet.
        QVERIFY(run(QStringLiteral("insert into ScanInfoError (guid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                   "errorCode, Page) values ('g4', ?, '12', '3', '7', 1, 4, ?), "
                                   "('g6', ?, '12', '3', '7', 2, 6, ?)"),
                    {scan.id, scan.sheet, scan.id, scan.sheet}));
    }
    const SheetRenderer renderer(TestFiles::fixture(QStringLiteral("answercard_sheets%1.json").arg(m_cardSheets)));
    const QString name = scan.name.isEmpty() ? QStringLiteral("sheet%1").arg(++m_rendered) : scan.name;
    const QStringList pages = SheetRenderer::save(renderer.render(spec), m_workDir.path(), name, QStringLiteral("png"));
    // Every sheet renders to two page images. A failed check here returns only from put(): the
    // test goes on but is already marked failed.
    QCOMPARE(pages.size(), 2);

    int before = 0;
    {
        QMutexLocker locker(&m_messagesMutex);
        // The count before the scan is queued; the wait below looks for a message beyond this
        // count, so a leftover message cannot satisfy it.
        before = m_messages.size();
    }
    // Both settings must be in place before the pages reach the queue, because the recognition
    // thread reads them while it handles the scan.
    m_spoil = scan.flags & Scan::Unusable;
    GlobalData::g_iAnswerSheetType = (scan.flags & Scan::HandMode) ? 4 : 1;
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.append(pages);
    }
    // QTRY_VERIFY processes events while it polls, and that lets m_console's dispatch run on this
    // thread and append the message.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QMutexLocker locker(&m_messagesMutex);
            return m_messages.size() > before;
        }(),
        30000);
    // Reset only after the message arrives, so a later scan is not spoiled and does not run in
    // hand mode.
    m_spoil = false;
    GlobalData::g_iAnswerSheetType = 1;
}

QList<int> TestDealSheets::assistantCodes()
{
    QList<int> codes;
    // take() empties the pipe, so each call sees only the records written since the previous call.
    for (const QJsonObject &record : m_pipe.take())
        codes << record.value(QStringLiteral("errorCode")).toInt();
    return codes;
}

QList<ScanErrorInfo> TestDealSheets::takeQueued()
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    // The queue is copied and cleared under its lock, so the engine cannot add a record between
    // the copy and the clear.
    const QList<ScanErrorInfo> queued = GlobalData::g_uploadImageQueue;
    GlobalData::g_uploadImageQueue.clear();
    return queued;
}

void TestDealSheets::pages_data()
{
    QTest::addColumn<int>("cardSheets");
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<Scans>("scans");
    QTest::addColumn<QStringList>("pages");     // the listed student's rows, "State/errorCode/isAbsent"
    QTest::addColumn<QStringList>("errors");    // "errorCode/Page/State"
    QTest::addColumn<QStringList>("messages");  // message 12 per scan, "ErrorType/PageSheet"
    QTest::addColumn<QList<int>>("assistant");  // errorCodes of the assistant records, in order

    // Both of the listed student's rows left as placeholders, for the rows where the sheet is not
    // stored against them.
    const QStringList unscanned2{"-1/-1/0", "-1/-1/0"};
    // With only page 1 in, that page is stored as State 2 with errorCode 8 and page 2 stays a
    // placeholder; assistant records 0 and then 8 are written, and there is no error row.
    QTest::newRow("page 1 only") << 2 << 2 << Scans{scan(1, Scan::GroupTwice)} << QStringList{"2/8/0", "-1/-1/0"}
                                 << QStringList() << QStringList{"0/1"} << QList<int>{0, 8};
    // Once both pages are in and page 2's group is marked twice, one judgement row "9/1/1" is
    // written for the student, and the pages end as "2/0/0" and "1/0/0".
    QTest::newRow("both pages") << 2 << 2 << Scans{scan(1), scan(2, Scan::GroupTwice)}
                                << QStringList{"2/0/0", "1/0/0"} << QStringList{"9/1/1"}
                                << QStringList{"0/1", "0/2"} << QList<int>{0, 8, 0};
    QTest::newRow("both pages, reverse order") << 2 << 2 << Scans{scan(2, Scan::GroupTwice), scan(1)}
                                               << QStringList{"1/0/0", "2/0/0"} << QStringList{"9/1/1"}
                                               << QStringList{"0/2", "0/1"} << QList<int>{0, 8, 0};
    QTest::newRow("both pages, none marked twice") << 2 << 2 << Scans{scan(1), scan(2)}
                                                   << QStringList{"2/0/0", "1/0/0"} << QStringList()
                                                   << QStringList{"0/1", "0/2"} << QList<int>{0, 8, 0};
    // The third scan stores page 2 again over the seeded rows 4 and 6; the expected result is two
    // "5/2/1" rows, page 2 as "2/5/0", a message with ErrorType 1 and six assistant records.
    QTest::newRow("a page scanned again") << 2 << 2
                                          << Scans{scan(1), scan(2, Scan::GroupTwice), scan(2, Scan::SeedRows)}
                                          << QStringList{"2/8/0", "2/5/0"} << QStringList{"5/2/1", "5/2/1"}
                                          << QStringList{"0/1", "0/2", "1/2"} << QList<int>{0, 8, 0, 0, 5, 5};
    QTest::newRow("page number not printed") << 2 << 2 << Scans{scan(1, Scan::NoPageNumber)} << unscanned2
                                             << QStringList{"7/0/1"} << QStringList{"1/0"} << QList<int>{0, 7};
    QTest::newRow("absent page") << 2 << 2 << Scans{scan(1, Scan::Absent)} << QStringList{"2/8/1", "-1/-1/0"}
                                 << QStringList() << QStringList{"0/1"} << QList<int>{4, 8};
    QTest::newRow("absent page completes") << 2 << 2 << Scans{scan(1), scan(2, Scan::Absent)}
                                           << QStringList{"2/0/0", "1/0/1"} << QStringList()
                                           << QStringList{"0/1", "0/2"} << QList<int>{0, 8, 4, 0};
    QTest::newRow("not in the list") << 2 << 2 << Scans{scan(2, Scan::None, kUnlisted)} << unscanned2
                                     << QStringList{"3/2/1"} << QStringList{"1/2"} << QList<int>{0, 3};
    // The spoiled sheet writes one row "1/2/1" and one assistant record, and both pages stay
    // placeholders.
    QTest::newRow("unacceptable page") << 2 << 2 << Scans{scan(2, Scan::Unusable)} << unscanned2
                                       << QStringList{"1/2/1"} << QStringList{"1/2"} << QList<int>{1};
    QTest::newRow("three sheets, two in") << 3 << 3 << Scans{scan(1), scan(2, Scan::GroupTwice)}
                                          << QStringList{"2/8/0", "2/8/0", "-1/-1/0"} << QStringList()
                                          << QStringList{"0/1", "0/2"} << QList<int>{0, 8, 0, 8};
    QTest::newRow("three sheets, all in") << 3 << 3 << Scans{scan(1), scan(2, Scan::GroupTwice), scan(3)}
                                          << QStringList{"2/0/0", "2/0/0", "1/0/0"} << QStringList{"9/1/1"}
                                          << QStringList{"0/1", "0/2", "0/3"} << QList<int>{0, 8, 0, 8, 0};
    QTest::newRow("page 3 on a two-sheet card") << 3 << 2 << Scans{scan(3)} << unscanned2 << QStringList{"7/3/1"}
                                                << QStringList{"1/3"} << QList<int>{0, 7};
}

void TestDealSheets::pages()
{
    QFETCH(int, cardSheets);
    QFETCH(int, sheetCount);
    QFETCH(Scans, scans);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, assistant);

    useCard(cardSheets, sheetCount);
    // The snapshot is taken before any scan, so the checks at the end can prove that no
    // placeholder was changed.
    const QStringList placeholders = tableRows(QStringLiteral("ScanInfo"));
    for (const Scan &s : scans)
        put(s);

    QCOMPARE(pageRows(kListed), pages);
    QCOMPARE(errorRows(), errors);
    QStringList got;
    // The lock is held until the end of the function; the calls after it take other locks and not
    // this one.
    QMutexLocker locker(&m_messagesMutex);
    for (const QJsonObject &message : qAsConst(m_messages)) {
        got << QStringLiteral("%1/%2").arg(message.value(QStringLiteral("ErrorType")).toInt())
                   .arg(message.value(QStringLiteral("PageSheet")).toInt());
    }
    QCOMPARE(got, messages);
    QCOMPARE(assistantCodes(), assistant);
    // Every stored page went to the image upload.
    QCOMPARE(takeQueued().size(), scans.size());

    // The student's judgement is made over all their pages, in page order.
    if (errors.contains(QStringLiteral("9/1/1"))) {
        // Builds each page's OcrImagepath in page order, each followed by a comma (for example
        // "p1,p2,"), and expects the judgement row's OcrImagepath to be exactly this string.
        QString merged;
        QSqlQuery query(GlobalData::g_db());
        QVERIFY(query.exec(QStringLiteral("select OcrImagepath from ScanInfo where Stusysid = '%1' order by Page")
                               .arg(kListed)));
        while (query.next())
            merged += query.value(0).toString() + QLatin1Char(',');
        QCOMPARE(scalar(QStringLiteral("select OcrImagepath from ScanInfoError where errorCode = 9")).toString(),
                 merged);
    }
    // No placeholder was written: each one left is as the console made it.
    const QStringList left = tableRows(QStringLiteral("ScanInfo"), QStringLiteral("where State = -1"));
    for (const QString &row : left)
        QVERIFY2(placeholders.contains(row), qPrintable(row));
    QCOMPARE(pageRows(kBystander), QVector<QString>(sheetCount, QStringLiteral("-1/-1/0")).toList());
}

void TestDealSheets::failedStepLeavesNothing_data()
{
    QTest::addColumn<Scans>("before"); // stored first
    QTest::addColumn<QString>("then"); // a change made after that
    QTest::addColumn<Scan>("failing");
    QTest::addColumn<QString>("event"); // the change a trigger refuses
    QTest::addColumn<QString>("label");

    // Each expected label is this prefix plus the text that the step's failure logs, and it is
    // counted in the log.
    const QString prefix = QStringLiteral("[JVDealScanResult::DealSheetsOCRResult]:");
    auto row = [&](const char *name, const Scans &before, const char *then, const Scan &failing, const char *event,
                   const char *label) {
        QTest::newRow(name) << before << QString::fromLatin1(then) << failing << QString::fromLatin1(event)
                            << prefix + QString::fromLatin1(label);
    };
    // An empty change means no statement is run after the earlier scans.
    const char *nothing = "";
    // The same sheet is rendered under two base names, so a refused event can pick out the earlier
    // or the later copy by its Imagepath.
    const Scan first = scan(1, Scan::None, kListed, QStringLiteral("old"));
    const Scan again = scan(1, Scan::None, kListed, QStringLiteral("new"));
    row("unacceptable page's row", {}, nothing, scan(1, Scan::Unusable), "insert on ScanInfoError",
        "ErrorDataToDataBase Error4 2");
    row("page-number row", {}, nothing, scan(1, Scan::NoPageNumber), "insert on ScanInfoError",
        "ErrorDataToDataBase Error7 3");
    row("not-in-list row", {}, nothing, scan(1, Scan::None, kUnlisted), "insert on ScanInfoError",
        "ErrorDataToDataBase Error3 4");
    // The trigger refuses only a ScanInfoError insert whose Imagepath holds the old copy's first
    // page, so only the step that writes that row fails.
    row("earlier copy's duplicate row", {first}, nothing, again,
        "insert on ScanInfoError when new.Imagepath like '%old_1.png%'", "DataBase Error3 6");
    row("reopening the group", {first, scan(1)}, "update ScanInfoError set State = 2", again,
        "update on ScanInfoError", "DataBase Error1 7");
    row("own duplicate row", {first}, nothing, again, "insert on ScanInfoError when new.Imagepath like '%new_1.png%'",
        "DataBase Error2 8");
    row("the partner back to 8", {first, scan(2)}, nothing, again, "update on ScanInfo when new.errorCode = 8",
        "DataBase Error5 9");
    row("deleting the student's rows", {first},
        "insert into ScanInfoError (guid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode, Page) "
        "values ('g4', '20260001', '12', '3', '7', 1, 4, 1)",
        again, "delete on ScanInfoError", "DataBase Error4 10");
    row("the partner to 0", {first}, nothing, scan(2), "update on ScanInfo when old.Page = 1", "DataBase Error6 11");
    row("page row", {}, nothing, scan(1), "update on ScanInfo", "ChangeDataToDataBase Error 12");
    row("the student's judgement", {first}, nothing, scan(2, Scan::GroupTwice),
        "insert on ScanInfoError when new.errorCode = 9", "dealException Error 13");
    // Its subjective row, written after the optional-question row failed,
    // goes with the page.
    row("the student's judgement, hand mode", {first}, nothing, scan(2, Scan::GroupTwice | Scan::HandMode),
        "insert on ScanInfoError when new.errorCode = 9", "dealException Error 13");
}

void TestDealSheets::failedStepLeavesNothing()
{
    QFETCH(Scans, before);
    QFETCH(QString, then);
    QFETCH(Scan, failing);
    QFETCH(QString, event);
    QFETCH(QString, label);

    // The earlier scans run before refuse() is set up, so they are stored normally.
    useCard(2, 2);
    for (const Scan &s : before)
        put(s);
    if (!then.isEmpty())
        QVERIFY(run(then));
    QVERIFY(refuse(QStringLiteral("failStep"), event));
    // The snapshots are taken after the earlier scans and the change; the failing scan must leave
    // both tables exactly as they are here.
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    const QStringList scanInfoError = tableRows(QStringLiteral("ScanInfoError"));
    {
        QMutexLocker locker(&m_messagesMutex);
        m_messages.clear();
    }
    takeQueued();
    assistantCodes();
    // The label may already be in the log from before, so only the increase is checked.
    const int labelsBefore = logCount(label);

    put(failing);
    QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
    QCOMPARE(tableRows(QStringLiteral("ScanInfoError")), scanInfoError);
    // The failing step is logged exactly once, but its ScanItemComplete message is still sent.
    QCOMPARE(logCount(label) - labelsBefore, 1);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(takeQueued().isEmpty());
    // Only the sheet's first record went out: no earlier copy, no change.
    QCOMPARE(assistantCodes().size(), 1);
}

// Calls DealSheetsOCRResult directly rather than through the queue, with a commit made to fail
// after ScanInfo is updated.
void TestDealSheets::failedCommitLeavesNothing()
{
    useCard(2, 2);
    // The foreign-key check is this connection's, so the page is stored on
    // this thread.
    QVERIFY(failCommitAfter(QStringLiteral("update on ScanInfo")));
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    const QString label = QStringLiteral("[JVDealScanResult::DealSheetsOCRResult]:DataBase commit Error 14");

    ScanErrorInfo record;
    record.Stusysid = kListed;
    record.Page = 1;
    // A comma-separated list with a trailing comma, in the same form as the merged paths checked
    // in pages().
    record.Imagepath = QStringLiteral("a.png,b.png,");
    JVDealScanResult::SheetNotices notices;
    {
        // The card lock is held only for the call and is released before the tables are checked.
        auto_lock cardLock(subjectInfo().cardLock());
        // -1 is the result for the failed commit; the notices are filled all the same and are
        // checked below.
        QCOMPARE(JVDealScanResult::Instance()->DealSheetsOCRResult(record, notices), -1);
    }
    QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
    QCOMPARE(tableRows(QStringLiteral("ScanInfoError")), QStringList());
    QCOMPARE(logCount(label), 1);
    // The completion notice is still made, and it carries the record's guid as zsguid.
    QCOMPARE(QJsonDocument::fromJson(notices.scanItemComplete.toUtf8()).object().value(QStringLiteral("zsguid")),
             QJsonValue(record.guid));
    // No transaction is left open on the connection after the failed commit.
    QCOMPARE(DbConnection::transactionDepth(), 0);
}

// Creates the application object whose event processing delivers the native messages that
// m_console receives.
QTEST_MAIN(TestDealSheets)
#include "tst_dealsheets.moc"
