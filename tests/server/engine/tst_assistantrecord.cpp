// The assistant record of a sheet, read back through the assistant stand-in:
// the exact bytes that reach the service, or that nothing does.
#include "DataFixture.h"
#include "JVDealScanResult.h"
#include "NamedPipe.h"
#include "RWZadeVudiConf.h"
#include "RuntimeDir.h"
#include "ServerGlobalData.h"
#include "TestFiles.h"
#include "TestProcesses.h"

#include <QDate>
#include <QImage>
#include <QProcess>
#include <QtTest>

namespace {

// Pipe name that the assistant process serves. initTestCase waits until the name is served and
// only then connects, so the assistant must be started first.
const QString kServicePipe = QStringLiteral("\\\\.\\pipe\\JV_SCAN_ServicePipe");

} // namespace

// Each data row builds one ScanErrorInfo and hands it to JVDealScanResult::sendToAssitant. The
// lines that the assistant appends to its record file are then compared with the row's expected
// text, or checked to be absent.
class TestAssistantRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void records_data();
    void records();

private:
    // The records the service received since the last call, the marker
    // written after them excluded.
    QStringList newRecords();

    // Holds the database, the page images and the record file, so every path the records carry
    // starts with m_dir.path().
    QTemporaryDir m_dir;
    QProcess m_assistant;
    // Passed to the assistant as its only argument. The assistant appends one line per record
    // received, and newRecords reads the file back.
    QString m_recordFile;
    // Count of record-file lines already handed out, markers included, so each newRecords call
    // returns only the lines written after the previous call.
    int m_seen = 0;
    // Makes every marker text unique, so a marker left by an earlier call can never end the wait
    // of a later one.
    int m_markers = 0;
};

void TestAssistantRecord::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    QVERIFY(m_dir.isValid());
    QVERIFY(DataFixture::open(m_dir));
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("1")});
    // Matches the exam context just set (exam 12, subject 3, school 7), so the records for
    // Stusysid 20260001 can carry stuId "stu-9".
    QVERIFY(DataFixture::run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, "
                                            "State) values ('stu-9', '20260001', '12', '3', '7', 1)")));

    m_recordFile = m_dir.filePath(QStringLiteral("records.txt"));
    // Blocks until the assistant prints its first line. Only "ready" means its record file and
    // pipe are in place.
    QCOMPARE(TestProcesses::startAndReadLine(m_assistant, QStringLiteral(SHEET_BIN_DIR "/assistant"), {m_recordFile}),
             QByteArray("ready"));
    QVERIFY(NamedPipe::waitNamedPipe(kServicePipe));
    // sendToAssitant writes through this global handle, so it must be open before any row runs.
    GlobalData::g_hServicePipe = NamedPipe::createFile(kServicePipe);
    QVERIFY(GlobalData::g_hServicePipe > 0);

    // All the images are the same blank 20x20 page, since only their names and existence matter.
    // No missing.png or e.bmp is created; the "BMP with _ori.jpg" row still expects e_ori.jpg, so
    // for BMP pages only the _ori.jpg file is looked at.
    QImage page(20, 20, QImage::Format_Grayscale8);
    page.fill(0);
    for (const char *name : {"a.png", "b.png", "c.bmp", "d.bmp", "d_ori.jpg", "e_ori.jpg"})
        QVERIFY(page.save(m_dir.filePath(QLatin1String(name))));
}

void TestAssistantRecord::cleanupTestCase()
{
    // The handle is closed and zeroed before the assistant is stopped, so nothing writes into a
    // pipe whose server is gone.
    NamedPipe::closeHandle(GlobalData::g_hServicePipe);
    GlobalData::g_hServicePipe = 0;
    m_assistant.terminate();
    m_assistant.waitForFinished(5000);
    QDir(RuntimeDir::path()).removeRecursively();
}

// Records and the marker share one pipe and the assistant appends them in arrival order, so once
// the marker is the last line every earlier record is in the file. Example: after one record, the
// file holds ["rec", "marker 1"]; m_seen 0 gives mid(0, 1) = ["rec"] and m_seen becomes 2. A row
// that sent nothing then gets mid(2, 0), an empty list.
QStringList TestAssistantRecord::newRecords()
{
    const QByteArray marker = "marker " + QByteArray::number(++m_markers);
    std::uint32_t written = 0;
    NamedPipe::writeFile(GlobalData::g_hServicePipe, marker.constData(), std::uint32_t(marker.size()), &written);
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        lines = TestFiles::readLines(m_recordFile);
        if (!lines.isEmpty() && lines.last() == QLatin1String(marker))
            break;
        QTest::qWait(10);
    }
    const QStringList fresh = lines.mid(m_seen, lines.size() - m_seen - 1);
    m_seen = lines.size();
    return fresh;
}

void TestAssistantRecord::records_data()
{
    QTest::addColumn<bool>("png");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QByteArray>("answerInfo");
    QTest::addColumn<int>("noChooseNum");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("schoolId");
    // {dir}, {date} stand for the folder and today; empty: no record.
    QTest::addColumn<QString>("expected");

    // %1 is the errorCode and %2 the upload folder, "normal" or "exception". The rows fill in
    // {dir} and {date} when they are compared.
    const QString two = QStringLiteral(R"(2{"errorCode":%1,"examId":"12","guid":"g-1","oriImgPath":"{dir}/a.png,{dir}/b.png",)"
                                       R"("schoolId":"7","state":0,"stuId":"stu-9","stusysId":"20260001","subjectId":"3",)"
                                       R"("uploadUrl":"{date}/12/3/7/src/%2/a.png,{date}/12/3/7/src/%2/b.png"})");
    const QByteArray ok = R"({"data":[{"type":"SingleChoice","val":4},{"type":"Judge","val":0}]})";
    const QByteArray threeUnanswered = R"({"data":[{"type":"MultiChoice","val":0},{"type":"Judge","val":0},)"
                                       R"({"type":"SingleChoice","val":0}]})";
    const QByteArray twoUnanswered = R"({"data":[{"type":"MultiChoice","val":0},{"type":"Judge","val":0}]})";

    // The first page uses backslashes and the list ends in a comma, yet the expected record has
    // forward slashes and no empty entry.
    QTest::newRow("two PNG pages") << true << "{win}\\a.png,{dir}/b.png," << ok << 1 << 0 << "7"
                                   << two.arg(0).arg(QLatin1String("normal"));
    // A page whose file does not exist is left out of both oriImgPath and uploadUrl, rather than
    // failing the record.
    QTest::newRow("only the first source image")
        << true << "{dir}/a.png,{dir}/missing.png," << ok << 1 << 0 << "7"
        << R"(2{"errorCode":0,"examId":"12","guid":"g-1","oriImgPath":"{dir}/a.png","schoolId":"7","state":0,)"
           R"("stuId":"stu-9","stusysId":"20260001","subjectId":"3","uploadUrl":"{date}/12/3/7/src/normal/a.png"})";
    // BMP pages with no _ori.jpg beside them give no record at all, and sendToAssitant must return
    // false.
    QTest::newRow("BMP without _ori.jpg") << false << "{dir}/c.bmp,{dir}/d.bmp," << ok << 1 << 0 << "7" << "";
    QTest::newRow("BMP with _ori.jpg")
        << false << "{dir}/d.bmp,{dir}/e.bmp" << ok << 1 << 0 << "7"
        << R"(2{"errorCode":0,"examId":"12","guid":"g-1","oriImgPath":"{dir}/d_ori.jpg,{dir}/e_ori.jpg","schoolId":"7",)"
           R"("state":0,"stuId":"stu-9","stusysId":"20260001","subjectId":"3",)"
           R"("uploadUrl":"{date}/12/3/7/src/normal/d_ori.jpg,{date}/12/3/7/src/normal/e_ori.jpg"})";
    // With NoChooseNum 0, a single choice with val 3 turns the incoming errorCode 0 into 6 in the
    // record.
    QTest::newRow("single choice with two marks")
        << true << "{dir}/a.png,{dir}/b.png," << QByteArray(R"({"data":[{"type":"SingleChoice","val":3}]})") << 0 << 0
        << "7" << two.arg(6).arg(QLatin1String("normal"));
    // Three unanswered items exceed a tolerance of 2 and give 6. The next row has exactly two
    // unanswered items, which stays 0.
    QTest::newRow("three unanswered, two tolerated") << true << "{dir}/a.png,{dir}/b.png," << threeUnanswered << 2 << 0
                                                     << "7" << two.arg(6).arg(QLatin1String("normal"));
    QTest::newRow("two unanswered, two tolerated") << true << "{dir}/a.png,{dir}/b.png," << twoUnanswered << 2 << 0
                                                   << "7" << two.arg(0).arg(QLatin1String("normal"));
    // An incoming duplicate code 5 passes through unchanged and moves the upload folder to
    // "exception".
    QTest::newRow("duplicate") << true << "{dir}/a.png,{dir}/b.png," << threeUnanswered << 0 << 5 << "7"
                               << two.arg(5).arg(QLatin1String("exception"));
    // A school id of "0" or "" suppresses the record altogether.
    QTest::newRow("school id 0") << true << "{dir}/a.png,{dir}/b.png," << ok << 1 << 0 << "0" << "";
    QTest::newRow("school id empty") << true << "{dir}/a.png,{dir}/b.png," << ok << 1 << 0 << "" << "";
}

void TestAssistantRecord::records()
{
    QFETCH(bool, png);
    QFETCH(QString, pages);
    QFETCH(QByteArray, answerInfo);
    QFETCH(int, noChooseNum);
    QFETCH(int, errorCode);
    QFETCH(QString, schoolId);
    QFETCH(QString, expected);

    const QString dir = m_dir.path();
    // {date} is resolved at run time from today's date in the yyyy/MM/dd form that uploadUrl
    // starts with, so the row text does not depend on the day.
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // The values go in as JSON strings. Example: png false and noChooseNum 1 give
    // {"data":{"isSupportPngImg":"false","NoChooseNum":"1"}}.
    GlobalData::g_pZadeVudiConf->setScanConfig(
        QStringLiteral(R"({"data":{"isSupportPngImg":"%1","NoChooseNum":"%2"}})")
            .arg(png ? QLatin1String("true") : QLatin1String("false"))
            .arg(noChooseNum)
            .toUtf8());
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), schoolId, QStringLiteral("1")});

    ScanErrorInfo record;
    record.guid = QStringLiteral("g-1");
    record.Stusysid = QStringLiteral("20260001");
    record.Imagepath = QString(pages)
                           .replace(QLatin1String("{win}"), QString(dir).replace(QLatin1Char('/'), QLatin1Char('\\')))
                           .replace(QLatin1String("{dir}"), dir);
    record.AnswerInfo = answerInfo;
    record.errorCode = errorCode;

    const bool written = JVDealScanResult::Instance()->sendToAssitant(record);
    // Called even when no record is expected, so the marker moves m_seen past this row and the
    // next row does not see its lines.
    const QStringList received = newRecords();
    if (expected.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(received, QStringList());
        return;
    }
    QVERIFY(written);
    QCOMPARE(received, QStringList{QString(expected).replace(QLatin1String("{dir}"), dir).replace(QLatin1String("{date}"), date)});
}

QTEST_MAIN(TestAssistantRecord)
#include "tst_assistantrecord.moc"
