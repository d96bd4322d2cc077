// The contracts between the console and the scan server, on a card of three
// sheets: Sheetserver in a program folder of its own with the stand-ins, the
// console's messages played by the console tool and its answer edit made by
// the console's own data code on the shared database. In one run:
//  - after the exam is chosen (message 10 twice, the second with the card's
//    values) the server holds the card's sheet and page counts;
//  - message 11 after a first check brings the sheets back as a normal scan,
//    queued for the image upload;
//  - a message 19 keeps the card's three sheets: a student with a page
//    missing stays incomplete and is not posted until the page comes;
//  - an answer edit of a student batched while the post is held ends at 3
//    and is posted again; a placeholder and an unuploaded page keep theirs.
#include "ConsolePlay.h"
#include "DbConnection.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "LocalDatabase.h"
#include "RWDataManager.h"
#include "RWStudentInfo.h"
#include "RWSubjectInfo.h"
#include "ScanSite.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <future>
#include <memory>

using namespace WindowProtocol;

namespace {

const int kSheets = 3;
const int kStepMs = 60000;
// The object store holds each PUT so long while a page's images are on their way.
const int kHeldPutMs = 4000;
// What the console holds before the card is read (after a start: no sheets).
const QJsonObject kStaleCard{{"Sheets", 0}, {"PageType", -1}, {"PageNum", 1}, {"answerSheetType", 1}};
// answercard_sheets3.json: six pages of A4 (paper code 1), normal marking.
const QJsonObject kCard{{"Sheets", 3}, {"PageType", 1}, {"PageNum", 6}, {"answerSheetType", 1}};
const QStringList kUploadMethods{QStringLiteral("uploadStudentAnswer"), QStringLiteral("uploadStudentAnswerAndScore")};

QString withValues(const QByteArray &json, const QJsonObject &values)
{
    QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson());
}

// The objective answer of question `ix` an AnswerInfo or QuestionInfo text gives.
int objectiveAnswer(const QString &answers, int ix)
{
    const QJsonArray data = QJsonDocument::fromJson(answers.toUtf8()).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue &item : data)
        if (item.toObject().value(QLatin1String("ix")).toInt() == ix)
            return item.toObject().value(QLatin1String("val")).toInt();
    return -1;
}

// `answers` with question `ix` answered `val` (one mark).
QByteArray withAnswer(const QString &answers, int ix, int val)
{
    QJsonObject root = QJsonDocument::fromJson(answers.toUtf8()).object();
    QJsonArray data = root.value(QLatin1String("data")).toArray();
    for (int i = 0; i < data.size(); ++i) {
        QJsonObject item = data.at(i).toObject();
        if (item.value(QLatin1String("ix")).toInt() != ix)
            continue;
        item.insert(QStringLiteral("val"), val);
        item.insert(QStringLiteral("valStr"), QString(QChar('A' + qCountTrailingZeroBits(quint32(val)))));
        data.replace(i, item);
    }
    root.insert(QStringLiteral("data"), data);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

class TestContracts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contracts();

private:
    void chooseExam();
    void firstCheckComesBackAsNormalScan();
    void reRecognisedSheetKeepsThreeSheets();
    void answerEditDuringAPost();
    void missingPageCompletesTheStudent();

    // Renders the student's sheets `sheets` (0-based) into the tray.
    void render(int student, const QList<int> &sheets, int droppedAnchorsOfLast = 0);
    // Message 0 with scan type `type`, then receiving until 0, 4 and 13.
    ConsolePlay scan(int type);
    // Message 18, then receiving until 5.
    ConsolePlay upload();
    // "State/errorCode" of the student's pages, page order.
    QStringList pages(int student);
    QList<ScanSite::Row> rowsOf(int student);
    // The student's answers as the console's score edit shows them: every
    // stored page's merged over the card's items.
    QString mergedAnswers(int student);
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    // How often the exam service accepted the student's answers, and the last.
    int uploads(int student, QJsonObject *entry = nullptr);

    QList<ScanSite::Student> m_students;
    std::unique_ptr<ScanSite> m_site;
    int m_rendered = 0;
    QElapsedTimer m_clock;
};

void TestContracts::initTestCase()
{
    m_clock.start();
    TestProcesses::useOwnIpcNamespace();
    for (int i = 1; i <= 3; ++i)
        m_students << ScanSite::student(i);
    m_site = std::make_unique<ScanSite>(QStringLiteral("answercard_sheets3.json"), kSheets);
    const QString started = m_site->start(m_students);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // The console's own data code works on the same database.
    QVERIFY(LocalDatabase::initDataBase(m_site->path(QStringLiteral("JVData.db")), nullptr));
    GlobalData::setExamContext({QLatin1String(ScanSite::kExam), QLatin1String(ScanSite::kSubject),
                                QLatin1String(ScanSite::kSchool), QStringLiteral("21")});
    GlobalData::g_iSheetCount = kSheets;
    QVERIFY(subjectInfo().setAnswerCard(TestFiles::fixture(QStringLiteral("answercard_sheets3.json"))));
}

void TestContracts::cleanupTestCase()
{
    LocalDatabase::close();
    m_site.reset();
    qInfo("e2e_contracts ran %lld s", m_clock.elapsed() / 1000);
}

void TestContracts::contracts()
{
    for (auto step : {&TestContracts::chooseExam, &TestContracts::firstCheckComesBackAsNormalScan,
                      &TestContracts::reRecognisedSheetKeepsThreeSheets, &TestContracts::answerEditDuringAPost,
                      &TestContracts::missingPageCompletesTheStudent}) {
        (this->*step)();
        if (QTest::currentTestFailed()) {
            QStringList rows;
            for (const ScanSite::Row &row : m_site->scanRows() + m_site->errorRows())
                rows << QStringLiteral("%1/%2 State %3 errorCode %4").arg(row.sysId).arg(row.page).arg(row.state).arg(row.errorCode);
            qWarning("rows:\n%s\nserver log tail:\n%s", qPrintable(rows.join(QLatin1Char('\n'))),
                     qPrintable(m_site->serverLog().right(3000)));
            return;
        }
    }
}

// The console sends 10 when the exam is chosen, with the values of the card
// it held before, and again once the new card is read; then 16 and 20.
void TestContracts::chooseExam()
{
    const QString config = m_site->path(QStringLiteral("console/scanconfig.json"));
    const QString score = m_site->path(QStringLiteral("console/sheetscore.json"));
    QVERIFY(TestFiles::write(config, m_site->scanConfig()));
    QVERIFY(TestFiles::write(score, m_site->sheetScore()));
    const ConsolePlay play = ConsolePlay::run(
        {"--send", QStringLiteral("%1:").arg(ToServer::InitZaror) + withValues(m_site->examContext(), kStaleCard),
         "--send", QStringLiteral("%1:").arg(ToServer::InitZaror) + withValues(m_site->examContext(), kCard),
         "--send-file", QStringLiteral("%1:%2").arg(ToServer::SetScanConfig).arg(config),
         "--send-file", QStringLiteral("%1:%2").arg(ToServer::SetRightAnswer).arg(score)},
        kStepMs);
    QVERIFY2(play.ok, qPrintable(play.describe()));

    // What the server holds after the last 10, before any scan.
    const QRegularExpression held(QStringLiteral("InitZaror card Sheets:(-?\\d+) PageNum:(-?\\d+) PageType:(-?\\d+)"));
    QStringList holds;
    for (auto it = held.globalMatch(m_site->serverLog()); it.hasNext();)
        holds << it.next().captured(0).section(QLatin1Char(' '), 2);
    QCOMPARE(holds, (QStringList{"Sheets:0 PageNum:1 PageType:-1", "Sheets:3 PageNum:6 PageType:1"}));
}

// A first check of student 1's three sheets, accepted: the console resets
// the rows and sends 11. The sheets come back as a normal scan (12 with
// ScanType 1, no first-check dialog), and their images are uploaded.
void TestContracts::firstCheckComesBackAsNormalScan()
{
    render(0, {0, 1, 2});
    const ConsolePlay check = scan(0);
    QVERIFY2(check.ok, qPrintable(check.describe()));
    QCOMPARE(check.texts(ToConsole::ScanItemComplete).size(), kSheets);
    for (const QString &item : check.texts(ToConsole::ScanItemComplete))
        QCOMPARE(QJsonDocument::fromJson(item.toUtf8()).object().value(QLatin1String("ScanType")).toInt(-1), 0);
    // A first check is not uploaded.
    for (const ScanSite::Row &row : rowsOf(0))
        QVERIFY2(row.uploadUrls.isEmpty(), qPrintable(row.uploadUrls));

    QSqlQuery reset(GlobalData::g_db());
    QVERIFY(reset.exec(QStringLiteral("update ScanInfo set State = -1, Imagepath = '', OcrImagepath = '', "
                                      "UploadImagepath = '', AnswerInfo = '', errorCode = -1, FirstCheck = -1 "
                                      "where Stusysid = '%1'").arg(m_students.at(0).sysId)));
    QVERIFY(reset.exec(QStringLiteral("delete from ScanInfoError")));
    QStringList again{"--send", QStringLiteral("%1:%2").arg(ToServer::ReOCRFirstCheck).arg(m_students.at(0).sysId)};
    for (int i = 0; i < kSheets; ++i)
        again << "--until" << QStringLiteral("%1:%2").arg(ToConsole::ScanItemComplete).arg(kStepMs);
    const ConsolePlay requeued = ConsolePlay::run(again, kStepMs * 2);
    QVERIFY2(requeued.ok, qPrintable(requeued.describe()));
    for (const QString &item : requeued.texts(ToConsole::ScanItemComplete))
        QCOMPARE(QJsonDocument::fromJson(item.toUtf8()).object().value(QLatin1String("ScanType")).toInt(-1), 1);

    QVERIFY2(waitFor([this] { return pages(0) == QStringList{"3/0", "3/0", "3/0"}; }, kStepMs),
             qPrintable(pages(0).join(QLatin1Char(' '))));
    QSqlQuery normal(GlobalData::g_db());
    QVERIFY(normal.exec(QStringLiteral("select count(*) from ScanInfo where FirstCheck = 1 and Stusysid = '%1'")
                            .arg(m_students.at(0).sysId)));
    QVERIFY(normal.next());
    QCOMPARE(normal.value(0).toInt(), kSheets);
}

// Student 3's sheets, student 2's first sheet and a second without two
// anchors. The second, re-recognised by 19 on the operator's frames, joins
// the first; the third sheet is missing, so both pages wait for it
// (errorCode 8). The object store holds the re-recognised page's images.
void TestContracts::reRecognisedSheetKeepsThreeSheets()
{
    render(2, {0, 1, 2});
    render(1, {0, 1}, 0b0101);
    const ConsolePlay scanned = scan(1);
    QVERIFY2(scanned.ok, qPrintable(scanned.describe()));
    QVERIFY2(waitFor([this] { return pages(2) == QStringList{"3/0", "3/0", "3/0"} && pages(1).first() == "3/8"; },
                     kStepMs),
             qPrintable(pages(2).join(QLatin1Char(' ')) + QStringLiteral(", ") + pages(1).join(QLatin1Char(' '))));
    QCOMPARE(pages(1), (QStringList{"3/8", "-1/-1", "-1/-1"}));
    QSqlQuery unacceptable(GlobalData::g_db());
    QVERIFY(unacceptable.exec(QStringLiteral("select guid from ScanInfoError where errorCode = 1")));
    QVERIFY2(unacceptable.next(), "no unacceptable sheet stored");
    const QString guid = unacceptable.value(0).toString();

    QVERIFY(m_site->objectStore().setDelay(kHeldPutMs));
    SheetSpec second = ScanSite::normalSheet(m_students.at(1), 2, 1);
    ScanSite::dropAnchors(second, 0b0101);
    const QString block = m_site->path(QStringLiteral("console/block.bin"));
    QVERIFY(TestFiles::write(block, m_site->reRecBlock(guid, second)));
    const ConsolePlay reRec = ConsolePlay::run(
        {"--send-file", QStringLiteral("%1:%2").arg(ToServer::ReRecSheets).arg(block),
         "--until", QStringLiteral("%1:%2").arg(ToConsole::ReRecResult).arg(kStepMs)},
        kStepMs * 2);
    QVERIFY2(reRec.ok, qPrintable(reRec.describe()));
    QCOMPARE(reRec.texts(ToConsole::ReRecResult), QStringList{"1"});
    QCOMPARE(pages(1), (QStringList{"3/8", "2/8", "-1/-1"}));
}

// Students 1 and 3 are batched while the exam service holds the post; the
// console edits student 3's answers (all pages at 4) and student 2's (a
// page waiting for the third sheet, one whose images are still being
// uploaded, a placeholder). The post's outcome does not land on the edited
// rows: the edit is posted again. Student 2 is never posted.
void TestContracts::answerEditDuringAPost()
{
    for (const QString &method : kUploadMethods)
        QVERIFY(m_site->examService().setReplies(method, {QJsonObject{{"delayMs", 3000}}}));
    std::future<ConsolePlay> held = std::async(std::launch::async, [this] { return upload(); });
    QVERIFY2(waitFor([this] { return pages(2) == QStringList{"4/0", "4/0", "4/0"}; }, kStepMs),
             qPrintable(pages(2).join(QLatin1Char(' '))));

    const QString before = mergedAnswers(2);
    const int edited = objectiveAnswer(before, 1) == 1 ? 2 : 1;
    RWDataManager console(RWDataManager::Program::Console);
    QCOMPARE(console.saveAnswerInfo(m_students.at(2).sysId, withAnswer(before, 1, edited), -1), JV_STATE_UPLOADED);
    QVERIFY(console.saveAnswerInfo(m_students.at(1).sysId, withAnswer(mergedAnswers(1), 1, edited), -1) != 0);
    QCOMPARE(pages(2), (QStringList{"3/0", "3/0", "3/0"}));
    QCOMPARE(pages(1), (QStringList{"3/8", "2/8", "-1/-1"}));
    QVERIFY(rowsOf(1).last().answerInfo.isEmpty());

    const ConsolePlay posted = held.get();
    QVERIFY2(posted.ok, qPrintable(posted.describe()));
    QCOMPARE(pages(0), (QStringList{"5/0", "5/0", "5/0"}));

    // The edited student is posted again, by the held run's batching or by
    // the next run.
    QVERIFY(m_site->objectStore().setDelay(0));
    QVERIFY2(waitFor([this] { return pages(1) == QStringList{"3/8", "3/8", "-1/-1"}; }, kStepMs),
             qPrintable(pages(1).join(QLatin1Char(' '))));
    const ConsolePlay again = upload();
    QVERIFY2(again.ok, qPrintable(again.describe()));
    QJsonObject entry;
    QCOMPARE(uploads(2, &entry), 2);
    QCOMPARE(objectiveAnswer(entry.value(QLatin1String("QuestionInfo")).toString(), 1), edited);
    QCOMPARE(pages(2), (QStringList{"5/0", "5/0", "5/0"}));
    QCOMPARE(uploads(0), 1);
    QCOMPARE(uploads(1), 0);
    QCOMPARE(pages(1), (QStringList{"3/8", "3/8", "-1/-1"}));
}

// Student 2's third sheet comes: the student is complete and posted.
void TestContracts::missingPageCompletesTheStudent()
{
    render(1, {2});
    const ConsolePlay scanned = scan(1);
    QVERIFY2(scanned.ok, qPrintable(scanned.describe()));
    QVERIFY2(waitFor([this] { return pages(1) == QStringList{"3/0", "3/0", "3/0"}; }, kStepMs),
             qPrintable(pages(1).join(QLatin1Char(' '))));
    const ConsolePlay posted = upload();
    QVERIFY2(posted.ok, qPrintable(posted.describe()));
    QCOMPARE(uploads(1), 1);
    QCOMPARE(pages(1), (QStringList{"5/0", "5/0", "5/0"}));
}

void TestContracts::render(int student, const QList<int> &sheets, int droppedAnchorsOfLast)
{
    for (int sheet : sheets) {
        SheetSpec spec = ScanSite::normalSheet(m_students.at(student), student + 1, sheet);
        if (sheet == sheets.last() && droppedAnchorsOfLast != 0)
            ScanSite::dropAnchors(spec, droppedAnchorsOfLast);
        // The feeder takes the files after the last it took, by name.
        QVERIFY(m_site->render(spec, QStringLiteral("%1").arg(++m_rendered, 3, 10, QLatin1Char('0'))));
    }
}

ConsolePlay TestContracts::scan(int type)
{
    return ConsolePlay::run({"--send", QStringLiteral("%1:").arg(ToServer::StartScan)
                                 + withValues(m_site->startScan(), QJsonObject{{"Type", type}, {"PageNum", 6}}),
                             "--until", QString::number(ToConsole::StartScanResult),
                             "--until", QStringLiteral("%1:%2").arg(ToConsole::ScanComplete).arg(kStepMs),
                             "--until", QStringLiteral("%1:%2").arg(ToConsole::RecognitionDrained).arg(kStepMs)},
                            kStepMs * 2);
}

ConsolePlay TestContracts::upload()
{
    return m_site->playUpload(true, kStepMs);
}

QList<ScanSite::Row> TestContracts::rowsOf(int student)
{
    QList<ScanSite::Row> rows;
    for (const ScanSite::Row &row : m_site->scanRows())
        if (row.sysId == m_students.at(student).sysId)
            rows << row;
    return rows;
}

QString TestContracts::mergedAnswers(int student)
{
    RWStudentInfo merged;
    merged.clearTopics();
    merged.objects = subjectInfo().objectEntity.items;
    merged.chooseTopicRets = subjectInfo().choiceResults;
    for (const ScanSite::Row &row : rowsOf(student))
        merged.fromJson(row.answerInfo.toUtf8());
    return QString::fromUtf8(merged.toJson());
}

QStringList TestContracts::pages(int student)
{
    QStringList states;
    for (const ScanSite::Row &row : rowsOf(student))
        states << QStringLiteral("%1/%2").arg(row.state).arg(row.errorCode);
    return states;
}

bool TestContracts::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs || !m_site->serverRunning())
            return false;
        QThread::msleep(100);
    }
    return true;
}

int TestContracts::uploads(int student, QJsonObject *entry)
{
    for (const QJsonValue &value : m_site->examService().ledger().value(QLatin1String("students")).toArray()) {
        const QJsonObject posted = value.toObject();
        if (posted.value(QLatin1String("StudyID")).toString() != m_students.at(student).stuId)
            continue;
        if (entry)
            *entry = posted.value(QLatin1String("entry")).toObject();
        return posted.value(QLatin1String("uploads")).toInt();
    }
    return 0;
}

QTEST_MAIN(TestContracts)
#include "tst_e2e_contracts.moc"
