// The recognition thread in this process, on sheets drawn by the renderer and
// read by the real engine: what it makes of a sheet, as the record it queues
// for the image upload.
#include "ConsoleLink.h"
#include "DataFixture.h"
#include "DbConnection.h"
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "LocalDatabase.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "RuntimeDir.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"
#include "SheetRenderer.h"
#include "SyncEvent.h"
#include "TestFiles.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QImage>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using DataFixture::run;

namespace {

// What the engine wrapper does to the engine's output after a recognition.
enum Spoil { Nothing, NoOutputList, EmptyOutputFile, UnloadableOutputFile };

// Points exam 12, subject 3 at an answer card file. In these tests every call is followed by
// LoadAnswerCard, which takes the card in.
void setCardPath(const QString &path)
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("insert or replace into ExamInfo(ExamId, SubJectid, AnswerCardPath) values(?,?,?)"));
    query.addBindValue(QStringLiteral("12"));
    query.addBindValue(QStringLiteral("3"));
    query.addBindValue(path);
    // On failure QVERIFY returns only from this helper, so the calling test runs on with the old
    // card path.
    QVERIFY(query.exec());
}

// A sheet of the fixture card with every objective item answered once and
// one optional question chosen.
SheetSpec answeredSheet(const QString &admissionNumber)
{
    SheetSpec spec;
    spec.admissionNumber = admissionNumber;
    spec.chosenOptional = {15};
    // Odd questions get option 1 and even ones option 0, one mark each.
    for (int ix = 1; ix <= 10; ++ix)
        spec.mark(ix, ix % 2);
    return spec;
}

// The student's page row as "State/errorCode".
QString pageRow(const QString &stusysid)
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select State || '/' || errorCode from ScanInfo where Stusysid = ?"));
    query.addBindValue(stusysid);
    // An empty string means the student has no page row or the query failed.
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

} // namespace

class TestRecognition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void normalSheet();
    void unusableSheets_data();
    void unusableSheets();
    void handModeSubjectiveErrors();
    void rolledBackSheetIsNotQueued();

private:
    QStringList render(const SheetSpec &spec, const QString &name);
    // Queues the pages and waits for the record the thread queues for upload.
    ScanErrorInfo recognise(const QStringList &pages);

    QTemporaryDir m_dir;
    // Atomic because the test thread sets it while the engine hook, run by the recognition thread,
    // reads it.
    std::atomic<int> m_spoil{Nothing};
    // Listens under the console's window title and receives the messages the server sends to the
    // console.
    WindowReceiver m_console;
    // Given to the server as its console link in initTestCase and taken back before the thread
    // stops.
    ConsoleLink m_link;
    // The "zsguid" of every message 12.
    QStringList m_stored;
};

// Everything the recognition thread uses is prepared before StartThread, which comes last. That
// covers the database, exam context, sheet globals, answer card, standard answers, engine hook,
// placeholder rows, console listener and both events.
void TestRecognition::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(LocalDatabase::initDataBase(m_dir.filePath(QStringLiteral("JVData.db")), nullptr));
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("1")});
    GlobalData::g_pZadeVudiConf->setDefaults();
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iPageNum = 2;
    GlobalData::g_iFirstCheck = 1;
    GlobalData::g_iAnswerSheetType = 1;
    setCardPath(QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json"));
    QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), 0);
    // Question 13's full score here is 4, which handModeSubjectiveErrors exceeds with 5. Question
    // 17 is split into blocks 1 and 2 worth 20 and 10.
    QVERIFY(subjectInfo().scoreUtil.setRightAnswer(R"({"code":0,"data":[
        {"ix":13,"blockIndex":0,"score":4,"type":"AnswerQuestion"},
        {"ix":14,"blockIndex":0,"score":12,"type":"AnswerQuestion"},
        {"ix":15,"blockIndex":0,"score":10,"type":"AnswerQuestion"},
        {"ix":16,"blockIndex":0,"score":10,"type":"AnswerQuestion"},
        {"ix":17,"blockIndex":1,"score":20,"type":"Composition"},
        {"ix":17,"blockIndex":2,"score":10,"type":"Composition"}]})"));

    // The hook runs the real engine, damages its output as m_spoil says, and still returns the
    // engine's own code. The output list is split before any damage so the first and last output
    // files can be reached.
    JVDealScanResult::Instance()->SetEngineCall([this](const char *paths, const char *card, RwOmrResult *result) {
        const int code = RwOmrDo(paths, card, result);
        const QStringList outputs = QString::fromLocal8Bit(result->imagePaths).split(QLatin1Char(','));
        switch (m_spoil.load()) {
        case NoOutputList:
            result->imagePaths[0] = '\0';
            break;
        case EmptyOutputFile:
            QFile(outputs.first()).resize(0);
            break;
        case UnloadableOutputFile:
            TestFiles::write(outputs.last(), "not an image");
            break;
        default:
            break;
        }
        return code;
    });

    // One placeholder page row per student, State -1 and errorCode -1, each used by one test
    // (20260002 by every unusableSheets row). pageRow can then show whether that recognition
    // stored its page.
    for (const char *student : {"20260001", "20260002", "20260003", "20260004"}) {
        QVERIFY(run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                   "errorCode, Page) values ('s', ?, '12', '3', '7', -1, -1, 0)"),
                    {QString::fromLatin1(student)}));
    }
    // Any message that parses is accepted; only ScanItemComplete records its "zsguid".
    m_console.setDispatch([this](const QByteArray &type, void *message, long *) {
        const WindowMessage *msg = WindowMessage::from(type, message);
        if (msg && msg->number == WindowProtocol::ToConsole::ScanItemComplete)
            m_stored << QJsonDocument::fromJson(msg->data).object().value(QStringLiteral("zsguid")).toString();
        return msg != nullptr;
    });
    QVERIFY(m_console.listen(WindowProtocol::consoleTitle()));
    JVDealScanResult::Instance()->SetConsoleLink(&m_link);

    // Both events must exist before the thread starts.
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hRecognitionEvent), 0);
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hUploadImageEvent), 0);
    QVERIFY(JVDealScanResult::Instance()->StartThread());
}

void TestRecognition::cleanupTestCase()
{
    // The thread's messages would wait for this thread while it waits for
    // the thread to end.
    JVDealScanResult::Instance()->SetConsoleLink(nullptr);
    m_console.close();
    // The engine hook captures this test object, so it is removed only after the thread has
    // stopped.
    JVDealScanResult::Instance()->StopThread();
    JVDealScanResult::Instance()->SetEngineCall(nullptr);
    // Removes whatever the server left in its runtime directory.
    QDir(RuntimeDir::path()).removeRecursively();
}

// Each test starts with no spoiling and an empty upload queue, so recognise takes that test's
// record and not a leftover one.
void TestRecognition::init()
{
    m_spoil = Nothing;
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    GlobalData::g_uploadImageQueue.clear();
}

QStringList TestRecognition::render(const SheetSpec &spec, const QString &name)
{
    const SheetRenderer renderer(TestFiles::fixture(QStringLiteral("answercard.json")));
    return SheetRenderer::save(renderer.render(spec), m_dir.path(), name, QStringLiteral("png"));
}

// Polls the upload queue every 10 ms for up to 30 s. qWait keeps this thread's event loop running,
// so window messages to m_console are dispatched meanwhile. On timeout a default-constructed
// ScanErrorInfo is returned.
ScanErrorInfo TestRecognition::recognise(const QStringList &pages)
{
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.append(pages);
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        {
            auto_lock lock(GlobalData::g_uploadImageQueueLock);
            if (!GlobalData::g_uploadImageQueue.isEmpty())
                return GlobalData::g_uploadImageQueue.takeFirst();
        }
        QTest::qWait(10);
    }
    return ScanErrorInfo();
}

void TestRecognition::normalSheet()
{
    const QStringList pages = render(answeredSheet(QStringLiteral("20260001")), QStringLiteral("normal"));
    const ScanErrorInfo record = recognise(pages);

    QCOMPARE(record.errorCode, 0);
    QCOMPARE(record.Stusysid, QStringLiteral("20260001"));
    // Imagepath is the queued page list with a comma after each path. The recognised images are
    // expected as name_1_rec.jpg and name_2_rec.jpg in the same directory.
    QCOMPARE(record.Imagepath, pages.join(QLatin1Char(',')) + QLatin1Char(','));
    QCOMPARE(record.OcrImagepath, m_dir.filePath(QStringLiteral("normal_1_rec.jpg,"))
                                      + m_dir.filePath(QStringLiteral("normal_2_rec.jpg,")));
    QVERIFY(QJsonDocument::fromJson(record.AnswerInfo).isObject());
    // guid must be a UUID string written without braces.
    QVERIFY(QUuid(record.guid).toString(QUuid::WithoutBraces) == record.guid);
    QCOMPARE(record.Page, 0);
    QCOMPARE(record.isAbsent, 0);
    QCOMPARE(record.ErrorData, QByteArray());
    // Stored before message 12 announces it.
    QCOMPARE(pageRow(QStringLiteral("20260001")), QStringLiteral("1/0"));
    // Waits until the console has received message 12 for this record's guid.
    QTRY_VERIFY(m_stored.contains(record.guid));
}

// Every row expects error code 1. Blank pages and a broken card also lose the admission number,
// while the three spoiled-output rows keep it.
void TestRecognition::unusableSheets_data()
{
    QTest::addColumn<bool>("blank");
    QTest::addColumn<bool>("brokenCard");
    QTest::addColumn<int>("spoil");
    QTest::addColumn<QString>("studentId");

    QTest::newRow("blank page") << true << false << int(Nothing) << "XXXXXXXX";
    QTest::newRow("engine exception") << false << true << int(Nothing) << "XXXXXXXX";
    // The image checks follow the admission number: it stays as read.
    QTest::newRow("no output images") << false << false << int(NoOutputList) << "20260002";
    QTest::newRow("0-byte output file") << false << false << int(EmptyOutputFile) << "20260002";
    QTest::newRow("output file not an image") << false << false << int(UnloadableOutputFile) << "20260002";
}

void TestRecognition::unusableSheets()
{
    QFETCH(bool, blank);
    QFETCH(bool, brokenCard);
    QFETCH(int, spoil);
    QFETCH(QString, studentId);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QStringList pages = render(answeredSheet(QStringLiteral("20260002")), name);
    if (blank) {
        // White pages of the same size overwrite the rendered ones, leaving the engine nothing to
        // find.
        QImage white(1240, 1754, QImage::Format_Grayscale8);
        white.fill(255);
        for (const QString &page : pages)
            QVERIFY(white.save(page));
    }
    const QString brokenCardPath = m_dir.filePath(QStringLiteral("broken.json"));
    // LoadAnswerCard must return 0 even for a file that is not a card; the failure shows only when
    // the engine runs.
    if (brokenCard) {
        QVERIFY(TestFiles::write(brokenCardPath, "not a card"));
        setCardPath(brokenCardPath);
        QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), 0);
    }
    m_spoil = spoil;

    const ScanErrorInfo record = recognise(pages);
    // The good card is restored right after recognition and before any check, so a failing check
    // cannot leave the broken card for later tests.
    if (brokenCard) {
        setCardPath(QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json"));
        QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), 0);
    }
    QCOMPARE(record.errorCode, 1);
    QCOMPARE(record.Stusysid, studentId);
    QCOMPARE(record.Imagepath, pages.join(QLatin1Char(',')) + QLatin1Char(','));
    // With a broken card the recognised image list is expected to be the scanned pages themselves.
    if (brokenCard)
        QCOMPARE(record.OcrImagepath, record.Imagepath);
    // With the output list emptied, OcrImagepath must be a lone comma.
    if (spoil == NoOutputList)
        QCOMPARE(record.OcrImagepath, QStringLiteral(","));
}

void TestRecognition::handModeSubjectiveErrors()
{
    // Sheet type 4 applies to this test only and is put back to 1 straight after recognition,
    // before the checks.
    GlobalData::g_iAnswerSheetType = 4;
    SheetSpec spec = answeredSheet(QStringLiteral("20260003"));
    // 5 of at most 4 points, in a cell the engine reads without doubt.
    spec.scores.insert(QStringLiteral("13-0"), 5);
    spec.scores.insert(QStringLiteral("14-0"), 8);
    spec.scores.insert(QStringLiteral("17-1"), 12);
    spec.scores.insert(QStringLiteral("17-2"), 5);
    // Both optional questions chosen, the group's score bar left empty: the
    // engine flags it, and the group's own exception covers it.
    spec.chosenOptional = {15, 16};
    const ScanErrorInfo record = recognise(render(spec, QStringLiteral("hand")));
    GlobalData::g_iAnswerSheetType = 1;

    // The page row stays normal; the subjective exception is a row of its own.
    QCOMPARE(record.errorCode, 10);
    QCOMPARE(pageRow(QStringLiteral("20260003")), QStringLiteral("1/0"));
    // Only question 13 is listed, since 5 exceeds its full score of 4. Question 14 at 8 of 12,
    // 17-1 at 12 of 20 and 17-2 at 5 of 10 stay within theirs, and the optional group is not
    // listed.
    QCOMPARE(record.ErrorData, QByteArray(R"([{"blockIndex":0,"ix":13,"num":13,"score":5}])"));
}

void TestRecognition::rolledBackSheetIsNotQueued()
{
    // The trigger aborts every update of ScanInfo, so storing the page row fails and is rolled
    // back.
    QVERIFY(run(QStringLiteral("create trigger refuse before update on ScanInfo begin select raise(abort, 'refused'); "
                               "end")));
    // Cleared so that exactly one message 12, from this sheet, is counted.
    m_stored.clear();
    const QStringList pages = render(answeredSheet(QStringLiteral("20260004")), QStringLiteral("refused"));
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.append(pages);
    }
    // Message 12 is still expected once, although the store failed.
    QTRY_COMPARE_WITH_TIMEOUT(m_stored.size(), 1, 30000);
    QVERIFY(run(QStringLiteral("drop trigger refuse")));
    // The row keeps its placeholder values, so nothing was written.
    QCOMPARE(pageRow(QStringLiteral("20260004")), QStringLiteral("-1/-1"));
    // Message 12 comes after the sheet was queued for upload, if it was.
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    QVERIFY(GlobalData::g_uploadImageQueue.isEmpty());
}

QTEST_MAIN(TestRecognition)
#include "tst_recognition.moc"
