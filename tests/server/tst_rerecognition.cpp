// The console's re-recognition requests to the main object in this process,
// sent by the console tool: a page recognised again for a corrected student
// (17), the images of a first check recognised again (11), and an
// unacceptable sheet recognised on the operator's anchor frames (15, 19).
// The sheets are drawn by the renderer and first stored by the recognition
// thread; while no tool runs, the test itself holds the console's title and
// takes the thread's messages 12, which may come after the rows they tell of. The test executable has a program folder of
// its own (velmo.cfg, conf/conf.json) and works in a temporary folder.
#include "DataFixture.h"
#include "JVDealScanResult.h"
#include "JVUploadImageFile.h"
#include "ReRecBlock.h"
#include "RuntimeDir.h"
#include "ServerGlobalData.h"
#include "SheetRenderer.h"
#include "Sheetserver.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "WindowMessage.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cmath>

using namespace DataFixture;

namespace {

const QString kConsoleTool = QStringLiteral(SHEET_BIN_DIR "/consoletool");
const QString kListed = QStringLiteral("20260001");
const QString kOther = QStringLiteral("20260002");

// A message the console tool received.
struct Received
{
    int number = 0;
    QString text;
    bool inSend = false;
};

QList<Received> received(const QByteArray &output)
{
    QList<Received> list;
    for (const QByteArray &line : output.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("received"))
            list.append({o.value(QStringLiteral("number")).toInt(), o.value(QStringLiteral("text")).toString(),
                         o.value(QStringLiteral("inSend")).toBool()});
    }
    return list;
}

// The one answer `number` among the messages received; a stored sheet's
// message 12 may come before it, and one of an earlier scan anywhere.
Received answer(const QList<Received> &messages, int number)
{
    QList<Received> answers;
    for (const Received &message : messages) {
        if (message.number == number)
            answers << message;
    }
    return answers.size() == 1 ? answers.first() : Received{-1, QString(), false};
}

int queuedRecords()
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    return GlobalData::g_uploadImageQueue.size();
}

QList<ScanErrorInfo> takeQueued()
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    const QList<ScanErrorInfo> queued = GlobalData::g_uploadImageQueue;
    GlobalData::g_uploadImageQueue.clear();
    return queued;
}

// The student's page rows as "State/errorCode/Imagepath", page order.
QStringList pageRows(const QString &stusysid)
{
    return DataFixture::pageRows(stusysid, QStringLiteral("State || '/' || errorCode || '/' || ifnull(Imagepath, '')"));
}

// What the Qt debug output said while a request ran: the statements' errors
// go there.
QStringList g_debugLines;
void collectDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_debugLines << text;
}

} // namespace

class TestReRecognition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void correctedPage_data();
    void correctedPage();
    void firstCheckRecognisedAgain_data();
    void firstCheckRecognisedAgain();
    void emptyLastImagesQueueNothing();
    void unacceptableSheet_data();
    void unacceptableSheet();
    void refusals_data();
    void refusals();
    void settlingFailureChangesNothing_data();
    void settlingFailureChangesNothing();
    void unacceptableSheetOfSeveral();

private:
    // One sheet per student with the single-sheet card, or two with the
    // two-sheet card; placeholders for the listed and the other student.
    void useCard(int sheets);
    // Draws the sheet; its page files.
    QStringList render(const SheetSpec &spec, const QString &name);
    // Queues the pages for the recognition thread and waits until it has
    // stored them.
    void scan(const QStringList &pages);
    // Runs the console tool with the console's title; its output.
    QByteArray runTool(const QStringList &arguments);
    // Sends a re-recognition block as message `number`; the answer 15.
    Received sendBlock(int number, const QByteArray &block);
    // The block for the exception row `guid`: each frame an 80-pixel square
    // on its anchor of the rendered pages, moved towards the page centre by
    // `towardsCentre` (0 leaves it on the anchor).
    QByteArray block(const QString &guid, const SheetSpec &spec, double towardsCentre = 0) const;
    // The block for the exception row `guid` with its frames where the
    // console puts them before the operator moves one: 80-pixel squares on
    // the places the card gives its anchors on the page images.
    QByteArray framesOnTheCardsPlaces(const QString &guid) const;
    // The first check or row-1 scan: stores an unacceptable sheet (anchors
    // 0 and 2 dropped) of `id`, and returns its row-1 guid.
    QString storeUnacceptable(const QString &id, int sheet, SheetSpec &spec);

    QTemporaryDir m_dir;
    Sheetserver *m_server = nullptr;
    WindowReceiver m_console;
    int m_cardSheets = 1;
    int m_rendered = 0;
    // Messages 12 the test's console window received.
    int m_scanItems = 0;
};

void TestReRecognition::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    QVERIFY(m_dir.isValid());
    QVERIFY(TestFiles::writeServerProgramFiles());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    QVERIFY(QDir().mkpath(QStringLiteral("pages")));

    m_server = new Sheetserver;
    QVERIFY(m_server->nativeWindow());
    // What is queued for upload stays in the queue.
    JVUploadImageFile::Instance()->stop();

    m_console.setDispatch([this](const QByteArray &type, void *message, long *) {
        const WindowMessage *received = WindowMessage::from(type, message);
        if (received && received->number == WindowProtocol::ToConsole::ScanItemComplete)
            ++m_scanItems;
        return received != nullptr;
    });
    QVERIFY(m_console.listen(WindowProtocol::consoleTitle()));
}

void TestReRecognition::cleanupTestCase()
{
    m_console.close();
    delete m_server;
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestReRecognition::init()
{
    for (const char *statement : {"drop trigger if exists failStep", "delete from ScanInfo",
                                  "delete from ScanInfoError", "delete from ExamInfo"})
        QVERIFY(run(QString::fromLatin1(statement)));
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("1")});
    GlobalData::g_iPageNum = 2;
    GlobalData::g_iAnswerSheetType = 1;
    GlobalData::g_iFirstCheck = 1;
    takeQueued();
}

void TestReRecognition::useCard(int sheets)
{
    m_cardSheets = sheets;
    const QString card = sheets == 1 ? QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json")
                                     : QStringLiteral(SHEET_FIXTURE_DIR "/answercard_sheets%1.json").arg(sheets);
    QVERIFY(run(QStringLiteral("insert into ExamInfo(ExamId, SubJectid, AnswerCardPath) values('12', '3', ?)"), {card}));
    QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), 0);
    GlobalData::g_iSheetCount = sheets;
    for (const QString &student : {kListed, kOther, QStringLiteral("00260001")}) {
        for (int page = sheets == 1 ? 0 : 1; page <= (sheets == 1 ? 0 : sheets); ++page) {
            QVERIFY(run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                       "errorCode, Page, FirstCheck, isAbsent) values (?,?,'12','3','7',-1,-1,?,-1,0)"),
                        {QStringLiteral("stu-") + student, student, page}));
        }
    }
}

QStringList TestReRecognition::render(const SheetSpec &spec, const QString &name)
{
    const QString card = m_cardSheets == 1 ? QStringLiteral("answercard.json")
                                           : QStringLiteral("answercard_sheets%1.json").arg(m_cardSheets);
    const SheetRenderer renderer(TestFiles::fixture(card));
    return SheetRenderer::save(renderer.render(spec), m_dir.filePath(QStringLiteral("pages")),
                               name + QString::number(++m_rendered), QStringLiteral("png"));
}

void TestReRecognition::scan(const QStringList &pages)
{
    QCOMPARE(pages.size(), 2);
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.append(pages);
    }
    // Stored once a row holds its images; queued for the image upload once
    // its message 12 came, which is sent last.
    const int items = m_scanItems;
    const QString stored = QStringLiteral("select count(1) from (select Imagepath from ScanInfo union all "
                                          "select Imagepath from ScanInfoError) where Imagepath like ?");
    QTRY_VERIFY_WITH_TIMEOUT(count(stored, {pages.first() + QLatin1String(",%")}) > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_scanItems > items, 30000);
}

QByteArray TestReRecognition::runTool(const QStringList &arguments)
{
    m_console.close();
    QProcess tool;
    tool.start(kConsoleTool, arguments);
    QElapsedTimer timer;
    timer.start();
    while (tool.state() != QProcess::NotRunning && timer.elapsed() < 60000)
        QTest::qWait(20);
    [&] { QVERIFY(m_console.listen(WindowProtocol::consoleTitle())); }();
    return tool.readAllStandardOutput();
}

Received TestReRecognition::sendBlock(int number, const QByteArray &bytes)
{
    const QString file = m_dir.filePath(QStringLiteral("block.bin"));
    TestFiles::write(file, bytes);
    const QByteArray output =
        runTool({"--send-file", QStringLiteral("%1:%2").arg(number).arg(file), "--until", "15:60000"});
    return answer(received(output), WindowProtocol::ToConsole::ReRecResult);
}

QByteArray TestReRecognition::block(const QString &guid, const SheetSpec &spec, double towardsCentre) const
{
    const QString card = m_cardSheets == 1 ? QStringLiteral("answercard.json")
                                           : QStringLiteral("answercard_sheets%1.json").arg(m_cardSheets);
    const SheetRenderer renderer(TestFiles::fixture(card));
    const QTransform toPage = renderer.pageTransform(spec);
    ReRecBlock request;
    request.guid = guid.toUtf8();
    request.copyGuidToText();
    const QVector<int> positions = renderer.layout().pagesOfSheet(spec.sheet);
    for (int p = 0; p < positions.size(); ++p) {
        const auto &page = renderer.layout().pages[positions[p]];
        const QPointF middle = toPage.map(QPointF(page.size.width() / 2, page.size.height() / 2));
        for (int k = 0; k < 4; ++k) {
            const QPointF anchor = toPage.mapRect(page.anchors[k]).center();
            const QPointF centre = anchor + (middle - anchor) * towardsCentre;
            request.anchor(k, p) = AnchorRect(int(centre.x()) - 40, int(centre.y()) - 40, 80, 80);
        }
    }
    return request.toBytes();
}

QByteArray TestReRecognition::framesOnTheCardsPlaces(const QString &guid) const
{
    const SheetRenderer renderer(TestFiles::fixture(QStringLiteral("answercard.json")));
    const veduzu::CardPage &first = renderer.layout().pages.first();
    const QString paths =
        scalar(QStringLiteral("select Imagepath from ScanInfoError where guid = ?"), {guid}).toString();
    ReRecBlock request;
    request.guid = guid.toUtf8();
    request.copyGuidToText();
    for (int p = 0; p < ReRecBlock::kPages; ++p) {
        const QSize image = QImage(paths.section(QLatin1Char(','), p, p)).size();
        for (int k = 0; k < ReRecBlock::kCorners; ++k) {
            const QPointF centre(first.anchors[k].center().x() * image.width() / first.size.width(),
                                 first.anchors[k].center().y() * image.height() / first.size.height());
            request.anchor(k, p) =
                AnchorRect(int(std::round(centre.x())) - 40, int(std::round(centre.y())) - 40, 80, 80);
        }
    }
    return request.toBytes();
}

QString TestReRecognition::storeUnacceptable(const QString &id, int sheet, SheetSpec &spec)
{
    spec.sheet = sheet - 1;
    spec.admissionNumber = id;
    const int offset = 20 * spec.sheet;
    for (int ix = 1; ix <= 10; ++ix)
        spec.mark(offset + ix, ix % 2);
    spec.chosenOptional = {offset + 15};
    spec.droppedAnchors = 0b0101;
    // Scanned a little off the paper's place, as real scans are: the
    // operator's frames on the lost anchors are not where the card puts them.
    spec.shift = QPointF(14, -11);
    scan(render(spec, QStringLiteral("dropped")));
    return scalar(QStringLiteral("select guid from ScanInfoError where errorCode = 1")).toString();
}

void TestReRecognition::correctedPage_data()
{
    QTest::addColumn<int>("sheet");          // the sheet drawn, without its page number
    QTest::addColumn<QString>("readId");     // the bar code on it
    QTest::addColumn<QJsonObject>("request"); // ErrorType and Sheets of message 17
    QTest::addColumn<QString>("seed");       // a row put in before the request
    QTest::addColumn<QString>("owner");      // whose rows the page went to
    QTest::addColumn<QStringList>("rows");   // the owner's pages: "State/errorCode/" + new, old or ""
    QTest::addColumn<int>("storedPage");     // Page of the queued record; 0: nothing queued, -1: unacceptable
    QTest::addColumn<int>("dropped");        // anchors left out of the page

    const QString none;
    QTest::newRow("Sheets 2 resets page 2") << 2 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", 2}} << none
                                            << kListed << QStringList{"2/0/old", "1/0/new"} << 2 << 0;
    QTest::newRow("Sheets 1 resets page 1") << 1 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", 1}} << none
                                            << kListed << QStringList{"1/0/new", "1/0/old"} << 1 << 0;
    QTest::newRow("Sheets as text leaves the first sheet")
        << 1 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", "2"}} << none << kListed
        << QStringList{"1/0/new", "1/0/old"} << 1 << 0;
    QTest::newRow("a duplicate row keeps the page")
        << 2 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", 2}}
        << QStringLiteral("insert into ScanInfoError (guid, Stusysid, Examid, SubJectid, Schoolid, State, errorCode, "
                          "Page) values ('d5', '20260001', '12', '3', '7', 1, 5, 2)")
        << kListed << QStringList{"2/8/old", "2/5/new"} << 2 << 0;
    QTest::newRow("ErrorType 1 takes the engine's student")
        << 2 << kOther << QJsonObject{{"ErrorType", 1}, {"Sheets", 2}} << none << kOther
        << QStringList{"-1/-1/", "2/8/new"} << 2 << 0;
    QTest::newRow("a failing store keeps the rows")
        << 2 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", 2}}
        << QStringLiteral("create trigger failStep before update on ScanInfo when new.State <> -1 "
                          "begin select raise(abort, 'refused by test'); end")
        << kListed << QStringList{"2/0/old", "1/0/old"} << 0 << 0;
    // The reset before the store fails: nothing is stored over the page.
    QTest::newRow("a failing reset keeps the rows")
        << 2 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", 2}}
        << QStringLiteral("create trigger failStep before update on ScanInfo when new.State = -1 "
                          "begin select raise(abort, 'refused by test'); end")
        << kListed << QStringList{"2/0/old", "1/0/old"} << 0 << 0;
    // Stored as unacceptable, under no student: the student's page stays.
    QTest::newRow("an unreadable page keeps the student's page")
        << 2 << none << QJsonObject{{"ErrorType", 3}, {"Sheets", 2}} << none << kListed
        << QStringList{"2/0/old", "1/0/old"} << -1 << 0b1111;
}

void TestReRecognition::correctedPage()
{
    QFETCH(int, sheet);
    QFETCH(QString, readId);
    QFETCH(QJsonObject, request);
    QFETCH(QString, seed);
    QFETCH(QString, owner);
    QFETCH(QStringList, rows);
    QFETCH(int, storedPage);
    QFETCH(int, dropped);

    useCard(2);
    // The listed student's sheets are in, stored by scans.
    QStringList old;
    for (int s = 1; s <= 2; ++s) {
        SheetSpec spec;
        spec.sheet = s - 1;
        spec.admissionNumber = kListed;
        spec.chosenOptional = {20 * spec.sheet + 15};
        const QStringList pages = render(spec, QStringLiteral("old"));
        scan(pages);
        old << pages.join(QLatin1Char(',')) + QLatin1Char(',');
    }
    // The page under review: its number unread, stored as an exception.
    SheetSpec spec;
    spec.sheet = sheet - 1;
    spec.admissionNumber = readId;
    spec.printPageNumber = false;
    spec.droppedAnchors = dropped;
    spec.mark(20 * spec.sheet + 1, 2);
    spec.chosenOptional = {20 * spec.sheet + 15};
    scan(render(spec, QStringLiteral("review")));
    const QString reviewed = scalar(QStringLiteral("select Imagepath from ScanInfoError")).toString();
    QVERIFY(!reviewed.isEmpty());
    if (!seed.isEmpty())
        QVERIFY(run(seed));
    takeQueued();
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    const QStringList scanInfoError = tableRows(QStringLiteral("ScanInfoError"));

    request.insert(QStringLiteral("StuSysId"), kListed);
    request.insert(QStringLiteral("ScanImagePath"), reviewed);
    const QByteArray output = runTool({"--send", "17:" + QString::fromUtf8(QJsonDocument(request).toJson(
                                                       QJsonDocument::Compact)),
                                       "--until", "17:60000"});
    const Received done = answer(received(output), WindowProtocol::ToConsole::ChageSysIdDone);
    QCOMPARE(done.number, 17);
    QCOMPARE(done.text, QString());
    QVERIFY(done.inSend);

    QStringList got;
    for (QString row : pageRows(owner)) {
        const QString paths = row.section(QLatin1Char('/'), 2);
        row = row.section(QLatin1Char('/'), 0, 1) + QLatin1Char('/');
        if (paths == reviewed)
            row += QLatin1String("new");
        else if (old.contains(paths))
            row += QLatin1String("old");
        else
            row += paths;
        got << row;
    }
    QCOMPARE(got, rows);

    const QList<ScanErrorInfo> queued = takeQueued();
    if (storedPage == 0) {
        QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
        QCOMPARE(tableRows(QStringLiteral("ScanInfoError")), scanInfoError);
        QVERIFY(queued.isEmpty());
        return;
    }
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().Imagepath, reviewed);
    if (storedPage < 0) {
        QCOMPARE(queued.first().Stusysid, QStringLiteral("XXXXXXXX"));
        QCOMPARE(queued.first().errorCode, 1);
        return;
    }
    QCOMPARE(queued.first().Stusysid, owner);
    QCOMPARE(queued.first().Page, storedPage);
    // The sheet the engine read is the one asked for: its questions are
    // numbered from 20 on for the second sheet.
    const QString answerInfo = scalar(QStringLiteral("select AnswerInfo from ScanInfo where Stusysid = ? and Page = ?"),
                                      {owner, storedPage}).toString();
    QVERIFY(answerInfo.contains(QRegularExpression(QStringLiteral("\"ix\"\\s*:\\s*%1\\b").arg(20 * (storedPage - 1) + 1))));
}

void TestReRecognition::firstCheckRecognisedAgain_data()
{
    QTest::addColumn<int>("sheets");
    QTest::newRow("one sheet") << 1;
    QTest::newRow("two sheets") << 2;
    QTest::newRow("three sheets") << 3;
}

void TestReRecognition::firstCheckRecognisedAgain()
{
    QFETCH(int, sheets);
    useCard(sheets);
    GlobalData::g_iFirstCheck = 0;
    for (int s = 1; s <= sheets; ++s) {
        SheetSpec spec;
        spec.sheet = s - 1;
        spec.admissionNumber = kListed;
        spec.chosenOptional = {20 * spec.sheet + 15};
        scan(render(spec, QStringLiteral("check")));
    }
    QVERIFY(takeQueued().isEmpty());
    const QStringList stored = pageRows(kListed);

    // The console accepts the check: the student's rows go back to
    // placeholders and their exception rows go.
    GlobalData::g_iFirstCheck = 1;
    QVERIFY(run(QStringLiteral("update ScanInfo set State = -1, Imagepath = '', OcrImagepath = '', "
                               "UploadImagepath = '', AnswerInfo = '', errorCode = -1, tips = '', FirstCheck = -1, "
                               "isAbsent = 0 where Stusysid = ?"),
                {kListed}));
    QVERIFY(run(QStringLiteral("delete from ScanInfoError")));
    // The console's start (Type 1) is queued behind 11: the sheets come
    // back as a normal scan, queued for the image upload, whether or not
    // they are stored before it arrives.
    GlobalData::g_iFirstCheck = 0;
    const QByteArray output = runTool({"--send", "11:" + kListed});
    QVERIFY(received(output).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(pageRows(kListed), stored, 30000);
    QCOMPARE(count(QStringLiteral("select count(1) from ScanInfo where Stusysid = ? and FirstCheck = 1"), {kListed}),
             sheets);
    QCOMPARE(GlobalData::g_iFirstCheck.load(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(queuedRecords(), sheets, 10000);
}

void TestReRecognition::emptyLastImagesQueueNothing()
{
    useCard(1);
    // Loading the card forgets the last images.
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    runTool({"--send", "11:" + kListed});
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        QVERIFY(GlobalData::g_recognitionQueue.isEmpty());
    }
    QTest::qWait(300);
    QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
}

void TestReRecognition::unacceptableSheet_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("errors"); // every exception row: "errorCode/State/Stusysid"
    QTest::addColumn<QString>("row");        // the student's row: "State/errorCode"

    QTest::newRow("now normal") << QStringLiteral("00260001") << QStringList{"1/2/00260001"} << QStringLiteral("1/0");
    QTest::newRow("not in the list") << QStringLiteral("00269999") << QStringList{"3/1/00269999"} << QString();
}

void TestReRecognition::unacceptableSheet()
{
    QFETCH(QString, id);
    QFETCH(QStringList, errors);
    QFETCH(QString, row);

    useCard(1);
    SheetSpec spec;
    const QString guid = storeUnacceptable(id, 1, spec);
    QVERIFY(!guid.isEmpty());
    const QString paths = scalar(QStringLiteral("select Imagepath from ScanInfoError where guid = ?"), {guid}).toString();
    takeQueued();
    // 15 comes for a card of one sheet: a larger count left by a scan of
    // another card or by a 19 does not hold for it.
    GlobalData::g_iSheetCount = 2;

    const Received done = sendBlock(WindowProtocol::ToServer::ReRec, block(guid, spec));
    QCOMPARE(done.text, QStringLiteral("1"));
    QVERIFY(done.inSend);

    QStringList got;
    QSqlQuery query(GlobalData::g_db());
    QVERIFY(query.exec(QStringLiteral("select errorCode || '/' || State || '/' || Stusysid from ScanInfoError "
                                      "order by rowid")));
    while (query.next())
        got << query.value(0).toString();
    QCOMPARE(got, errors);
    if (!row.isEmpty()) {
        QCOMPARE(pageRows(id), QStringList{row + QLatin1Char('/') + paths});
    }
    const QList<ScanErrorInfo> queued = takeQueued();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().Stusysid, id);
}

void TestReRecognition::refusals_data()
{
    QTest::addColumn<int>("what");
    enum { ZeroFrames, FramesOff, FramesLeft, UnknownGuid, ShortBlock, QuotedGuid };
    QTest::newRow("frames of width 0") << int(ZeroFrames);
    QTest::newRow("frames far off the anchors") << int(FramesOff);
    // Two of them hold no anchor: the engine would only guess.
    QTest::newRow("frames left where the console puts them") << int(FramesLeft);
    QTest::newRow("unknown guid") << int(UnknownGuid);
    QTest::newRow("100-byte payload") << int(ShortBlock);
    QTest::newRow("guid with a quote") << int(QuotedGuid);
}

void TestReRecognition::refusals()
{
    QFETCH(int, what);
    useCard(1);
    SheetSpec spec;
    const QString guid = storeUnacceptable(kListed, 1, spec);
    takeQueued();
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    const QStringList scanInfoError = tableRows(QStringLiteral("ScanInfoError"));

    QByteArray bytes;
    switch (what) {
    case 0: {
        ReRecBlock zero;
        zero.guid = guid.toUtf8();
        zero.copyGuidToText();
        bytes = zero.toBytes();
        break;
    }
    case 1:
        bytes = block(guid, spec, 0.75);
        break;
    case 2:
        bytes = framesOnTheCardsPlaces(guid);
        break;
    case 3:
        bytes = block(QStringLiteral("00000000-0000-0000-0000-000000000000"), spec);
        break;
    case 4:
        bytes = block(guid, spec).left(100);
        break;
    default:
        // Pasted into the statement, it would select every unacceptable row.
        bytes = block(QStringLiteral("x' or '1'='1"), spec);
        break;
    }
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    const Received done = sendBlock(WindowProtocol::ToServer::ReRec, bytes);
    qInstallMessageHandler(previous);
    QCOMPARE(done.text, QStringLiteral("0"));
    QVERIFY(done.inSend);
    QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
    QCOMPARE(tableRows(QStringLiteral("ScanInfoError")), scanInfoError);
    QVERIFY(takeQueued().isEmpty());
    for (const QString &line : qAsConst(g_debugLines))
        QVERIFY2(!line.contains(QLatin1String("error"), Qt::CaseInsensitive), qPrintable(line));
}

void TestReRecognition::settlingFailureChangesNothing_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");
    QTest::newRow("marking handled") << kListed << QStringLiteral("update on ScanInfoError when old.errorCode = 1");
    QTest::newRow("deleting") << QStringLiteral("20269999") << QStringLiteral("delete on ScanInfoError");
}

void TestReRecognition::settlingFailureChangesNothing()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    useCard(1);
    SheetSpec spec;
    const QString guid = storeUnacceptable(id, 1, spec);
    takeQueued();
    QVERIFY(refuse(QStringLiteral("failStep"), event));
    const QStringList scanInfo = tableRows(QStringLiteral("ScanInfo"));
    const QStringList scanInfoError = tableRows(QStringLiteral("ScanInfoError"));

    const Received done = sendBlock(WindowProtocol::ToServer::ReRec, block(guid, spec));
    QCOMPARE(done.text, QStringLiteral("0"));
    QVERIFY(done.inSend);
    QCOMPARE(tableRows(QStringLiteral("ScanInfo")), scanInfo);
    QCOMPARE(tableRows(QStringLiteral("ScanInfoError")), scanInfoError);
    QVERIFY(takeQueued().isEmpty());
    QCOMPARE(DbConnection::transactionDepth(), 0);
}

void TestReRecognition::unacceptableSheetOfSeveral()
{
    useCard(2);
    SheetSpec spec;
    const QString guid = storeUnacceptable(kListed, 2, spec);
    QVERIFY(!guid.isEmpty());
    const QString paths = scalar(QStringLiteral("select Imagepath from ScanInfoError where guid = ?"), {guid}).toString();
    takeQueued();

    const Received done = sendBlock(WindowProtocol::ToServer::ReRecSheets, block(guid, spec));
    QCOMPARE(done.text, QStringLiteral("1"));
    QVERIFY(done.inSend);
    // The second sheet waits for the first; the old row is gone.
    QCOMPARE(pageRows(kListed), (QStringList{"-1/-1/", "2/8/" + paths}));
    QCOMPARE(count(QStringLiteral("select count(1) from ScanInfoError")), 0);
    const QList<ScanErrorInfo> queued = takeQueued();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().Page, 2);
}

QTEST_MAIN(TestReRecognition)
#include "tst_rerecognition.moc"
