// The whole scan server end to end: Sheetserver in a program folder of its
// own, the exam service, the object store and the assistant service as
// stand-ins on loopback, answer sheets rendered into the folder feeder, and
// the console played by the console tool, from the exam context to the end
// of the answer upload.
#include "ConsolePlay.h"
#include "ScanSite.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

using namespace WindowProtocol;

namespace {

// A class is scanned and stored well within these.
const int kScanMs = 240000;
const int kStoreMs = 60000;
const int kUploadMs = 60000;

QStringList counting(int to)
{
    QStringList list;
    for (int i = 1; i <= to; ++i)
        list << QString::number(i);
    return list;
}

QStringList sysIds(const QList<ScanSite::Student> &students)
{
    QStringList ids;
    for (const ScanSite::Student &s : students)
        ids << s.sysId;
    return ids;
}

// "key: value" lines, so a failed comparison shows them.
QStringList listed(const QMap<QString, QString> &map)
{
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it.value();
    return lines;
}

// Each admission number's ScanInfo row as "State/errorCode", followed by
// its exception rows, " open <errorCode>" or " handled" each.
QMap<QString, QString> rowStates(ScanSite &site)
{
    QMap<QString, QString> states;
    for (const ScanSite::Row &row : site.scanRows())
        states[row.sysId] = QStringLiteral("%1/%2").arg(row.state).arg(row.errorCode);
    for (const ScanSite::Row &row : site.errorRows())
        states[row.sysId] += row.state == 1 ? QStringLiteral(" open %1").arg(row.errorCode) : QStringLiteral(" handled");
    return states;
}

QStringList parts(const QString &paths)
{
    return paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The objective answers an AnswerInfo text gives: "val" by question index,
// answered questions only.
QMap<int, int> objectiveAnswers(const QString &answerInfo)
{
    QMap<int, int> answers;
    const QJsonArray data = QJsonDocument::fromJson(answerInfo.toUtf8()).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue &item : data)
        if (item.toObject().value(QLatin1String("val")).toInt() != 0)
            answers.insert(item.toObject().value(QLatin1String("ix")).toInt(),
                           item.toObject().value(QLatin1String("val")).toInt());
    return answers;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void classOfForty();
    void twoSheetStudents();
    void classOfTen();

private:
    // A class of `count` students, each with the `sheets` sheets of `card`,
    // every sheet normal, from the scan to the end of the answer upload.
    void scanClass(const QString &card, int sheets, int count);
    // Messages 10, 16, 20 and 0 as the console sends them, then receiving
    // until the scan job and its recognition have ended.
    ConsolePlay scan(ScanSite &site);
    // Message 1 (or 18), then receiving until 5.
    ConsolePlay upload(ScanSite &site, bool severalSheets);

    void checkScanMessages(const ConsolePlay &play, int sheets, QMap<QString, QString> *stored);
    void checkUploadMessages(const ConsolePlay &play, int students);
    void checkImagesOnce(ScanSite &site, const QList<ScanSite::Row> &rows);
    void checkAnswersOnce(ScanSite &site, const QList<ScanSite::Student> &students);
};

void TestEndToEnd::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
}

ConsolePlay TestEndToEnd::scan(ScanSite &site)
{
    return site.playScan(kScanMs);
}

ConsolePlay TestEndToEnd::upload(ScanSite &site, bool severalSheets)
{
    return site.playUpload(severalSheets, kUploadMs);
}

// 0 "1"; 3 counting up to the sheets; one 12 per sheet; 4 then 13; no -1.
// `stored`: the "ErrorType"s of the 12s by admission number.
void TestEndToEnd::checkScanMessages(const ConsolePlay &play, int sheets, QMap<QString, QString> *stored)
{
    QVERIFY2(play.ok, qPrintable(play.describe()));
    QCOMPARE(play.texts(ToConsole::StartScanResult), QStringList{"1"});
    QCOMPARE(play.texts(ToConsole::ScanCount), counting(sheets));
    QCOMPARE(play.numbers({ToConsole::ScanCount, ToConsole::ScanItemComplete}),
             (QList<int>{ToConsole::StartScanResult, ToConsole::ScanComplete, ToConsole::RecognitionDrained}));
    const QStringList items = play.texts(ToConsole::ScanItemComplete);
    QCOMPARE(items.size(), sheets);
    for (const QString &text : items) {
        const QJsonObject item = QJsonDocument::fromJson(text.toUtf8()).object();
        QString &types = (*stored)[item.value(QLatin1String("Sysid")).toString()];
        types += (types.isEmpty() ? QString() : QStringLiteral(" "))
            + QString::number(item.value(QLatin1String("ErrorType")).toInt(-1));
    }
}

// 6 rising to "1000", one per batch of UploadDataCount students; 8 then 5;
// no -1.
void TestEndToEnd::checkUploadMessages(const ConsolePlay &play, int students)
{
    QVERIFY2(play.ok, qPrintable(play.describe()));
    QStringList progress;
    for (int posted = ScanSite::kUploadDataCount; posted < students + ScanSite::kUploadDataCount;
         posted += ScanSite::kUploadDataCount)
        progress << QString::number(qMin(posted, students) * 1000 / students);
    QCOMPARE(play.texts(ToConsole::UploadProgress), progress);
    QCOMPARE(play.numbers({ToConsole::UploadProgress}),
             (QList<int>{ToConsole::UploadSingleFinished, ToConsole::UploadFinished}));
}

// Every OCR image of every row is one object, PUT once, with the file's
// bytes, and its public URL is in the row's UploadImagepath.
void TestEndToEnd::checkImagesOnce(ScanSite &site, const QList<ScanSite::Row> &rows)
{
    int failed = 0;
    const QMap<QString, int> puts = site.putsByKey(&failed);
    QCOMPARE(failed, 0);
    int images = 0;
    for (const ScanSite::Row &row : rows) {
        QString error;
        const QStringList keys = site.imageKeys(row, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString &key : keys)
            QVERIFY2(puts.value(key) == 1, qPrintable(QStringLiteral("%1 PUT %2 times").arg(key).arg(puts.value(key))));
        images += keys.size();
    }
    int requests = 0;
    for (const int count : puts)
        requests += count;
    QCOMPARE(requests, images);
}

// The ledger holds each of `students` once, with no repeat: its school id,
// its rows' URLs and their answers, with "subIndex" for "blockIndex"; with
// several sheets, the merge keeps every sheet's objective answers.
void TestEndToEnd::checkAnswersOnce(ScanSite &site, const QList<ScanSite::Student> &students)
{
    const QJsonObject ledger = site.examService().ledger();
    QCOMPARE(ledger.value(QLatin1String("repeats")).toInt(), 0);
    QMap<QString, QJsonObject> posted;
    for (const QJsonValue &value : ledger.value(QLatin1String("students")).toArray()) {
        const QJsonObject student = value.toObject();
        QCOMPARE(student.value(QLatin1String("uploads")).toInt(), 1);
        posted.insert(student.value(QLatin1String("StudyID")).toString(), student.value(QLatin1String("entry")).toObject());
    }
    QStringList expected;
    for (const ScanSite::Student &student : students)
        expected << student.stuId;
    QCOMPARE(QStringList(posted.keys()), expected);

    const QList<ScanSite::Row> rows = site.scanRows();
    for (const ScanSite::Student &student : students) {
        const QJsonObject entry = posted.value(student.stuId);
        QCOMPARE(entry.value(QLatin1String("schoolId")).toString(), student.schoolId);
        const QString answers = entry.value(QLatin1String("QuestionInfo")).toString();
        QVERIFY2(!answers.contains(QLatin1String("blockIndex")), qPrintable(student.stuId));
        QStringList urls;
        for (const ScanSite::Row &row : rows) {
            if (row.stuId != student.stuId)
                continue;
            urls += parts(row.uploadUrls);
            if (site.sheets() == 1) {
                QCOMPARE(answers, QString(row.answerInfo).replace(QLatin1String("blockIndex"), QLatin1String("subIndex")));
                continue;
            }
            const QMap<int, int> merged = objectiveAnswers(answers);
            const QMap<int, int> page = objectiveAnswers(row.answerInfo);
            QVERIFY2(!page.isEmpty(), qPrintable(row.sysId));
            for (auto it = page.cbegin(); it != page.cend(); ++it)
                QVERIFY2(merged.value(it.key()) == it.value(), qPrintable(QStringLiteral("%1 question %2")
                                                                              .arg(student.stuId)
                                                                              .arg(it.key())));
        }
        QCOMPARE(entry.value(QLatin1String("AnswerSheetURL")).toVariant().toStringList(), urls);
    }
}

void TestEndToEnd::scanClass(const QString &card, int sheets, int count)
{
    ScanSite site(card, sheets);
    QList<ScanSite::Student> students;
    for (int i = 1; i <= count; ++i)
        students << ScanSite::student(i);
    const QString started = site.start(students);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    for (int i = 1; i <= count; ++i)
        for (int sheet = 0; sheet < sheets; ++sheet)
            QVERIFY(site.render(ScanSite::normalSheet(students.at(i - 1), i, sheet),
                                QStringLiteral("s%1-%2").arg(i, 3, 10, QLatin1Char('0')).arg(sheet)));
    QCOMPARE(site.pagesInTray(), 2 * sheets * count);

    const QStringList ids = sysIds(students);
    QMap<QString, QString> stored;
    checkScanMessages(scan(site), sheets * count, &stored);
    if (QTest::currentTestFailed())
        return;
    QMap<QString, QString> normal;
    for (const QString &id : ids)
        normal.insert(id, QStringLiteral(" 0").repeated(sheets).mid(1));
    QCOMPARE(listed(stored), listed(normal));
    const QString below = site.waitForStored(ids, kStoreMs);
    QVERIFY2(below.isEmpty(), qPrintable(below));

    checkUploadMessages(upload(site, sheets > 1), count);
    if (QTest::currentTestFailed())
        return;
    const QList<ScanSite::Row> rows = site.scanRows();
    QCOMPARE(rows.size(), sheets * count);
    for (const ScanSite::Row &row : rows)
        QVERIFY2(row.state == 5 && row.errorCode == 0, qPrintable(row.sysId));
    QCOMPARE(site.errorRows().size(), 0);

    // One record per sheet, and a second one for each sheet stored before
    // the student's last: it waited for its partner (errorCode 8) then.
    QMap<QString, QList<int>> codesPerSheet;
    QSet<QString> recorded;
    for (const QJsonObject &record : site.assistantRecords()) {
        codesPerSheet[record.value(QLatin1String("oriImgPath")).toString()]
            << record.value(QLatin1String("errorCode")).toInt();
        recorded.insert(record.value(QLatin1String("stusysId")).toString());
    }
    QCOMPARE(codesPerSheet.size(), sheets * count);
    QCOMPARE(recorded, QSet<QString>(ids.begin(), ids.end()));
    int waited = 0;
    for (const QList<int> &codes : qAsConst(codesPerSheet)) {
        QVERIFY2(codes == QList<int>{0} || codes == (QList<int>{0, 8}), qPrintable(QString::number(codes.size())));
        waited += codes.size() - 1;
    }
    QCOMPARE(waited, (sheets - 1) * count);

    checkImagesOnce(site, rows);
    if (QTest::currentTestFailed())
        return;
    checkAnswersOnce(site, students);
}

void TestEndToEnd::classOfForty()
{
    scanClass(QStringLiteral("answercard.json"), 1, 40);
}

void TestEndToEnd::twoSheetStudents()
{
    scanClass(QStringLiteral("answercard_sheets2.json"), 2, 6);
}

// Six normal students, one whose optional group is marked twice, one whose
// admission number cannot be read, one absent and one scanned twice.
void TestEndToEnd::classOfTen()
{
    ScanSite site(QStringLiteral("answercard.json"));
    QList<ScanSite::Student> students;
    for (int i = 1; i <= 10; ++i)
        students << ScanSite::student(i);
    const QString started = site.start(students);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QList<SheetSpec> sheets;
    for (int i = 1; i <= 10; ++i)
        sheets << ScanSite::normalSheet(students.at(i - 1), i);
    sheets[6].chosenOptional = {15, 16};
    sheets[7].admissionNumber.clear();
    sheets[8].absent = true;
    // The second copy of the last student's sheet comes last, with other marks.
    sheets << ScanSite::normalSheet(students.at(9), 11);
    for (int i = 0; i < sheets.size(); ++i)
        QVERIFY(site.render(sheets.at(i), QStringLiteral("s%1").arg(i + 1, 3, 10, QLatin1Char('0'))));

    // A sheet stored with an exception is reported as such ("ErrorType" 1).
    QMap<QString, QString> stored;
    checkScanMessages(scan(site), sheets.size(), &stored);
    if (QTest::currentTestFailed())
        return;
    QMap<QString, QString> reported;
    for (int i = 0; i < 6; ++i)
        reported.insert(students.at(i).sysId, QStringLiteral("0"));
    reported.insert(students.at(6).sysId, QStringLiteral("1"));
    reported.insert(QStringLiteral("XXXXXXXX"), QStringLiteral("1"));
    reported.insert(students.at(8).sysId, QStringLiteral("1"));
    reported.insert(students.at(9).sysId, QStringLiteral("0 1"));
    QCOMPARE(listed(stored), listed(reported));
    const QString urls = site.waitForUrls(kStoreMs);
    QVERIFY2(urls.isEmpty(), qPrintable(urls));

    // Each student's row and open exceptions: "State/errorCode open code...".
    QMap<QString, QString> expected{
        {students.at(6).sysId, "3/0 open 9"},        // stored; its double choice waits for the operator
        {students.at(7).sysId, "-1/-1"},             // never stored: its sheet has no number
        {students.at(8).sysId, "2/4 open 4"},        // absent
        {students.at(9).sysId, "2/5 open 5 open 5"}, // both copies held as duplicates
        {QStringLiteral("XXXXXXXX"), " open 3"},     // the unread number: not in the list
    };
    for (int i = 0; i < 6; ++i)
        expected.insert(students.at(i).sysId, QStringLiteral("3/0"));
    QCOMPARE(listed(rowStates(site)), listed(expected));

    // Seven students counted, six posted; the run still ends.
    const ConsolePlay uploaded = upload(site, false);
    QVERIFY2(uploaded.ok, qPrintable(uploaded.describe()));
    QCOMPARE(uploaded.texts(ToConsole::UploadProgress), QStringList{QString::number(6 * 1000 / 7)});
    QCOMPARE(uploaded.numbers({ToConsole::UploadProgress}), (QList<int>{ToConsole::ShowErrorMsg, ToConsole::UploadFinished}));
    QCOMPARE(uploaded.texts(ToConsole::ShowErrorMsg), QStringList{"上传结束，部分学生因数据不完整而上传失败！"});
    for (int i = 0; i < 6; ++i)
        expected.insert(students.at(i).sysId, QStringLiteral("5/0"));
    QCOMPARE(listed(rowStates(site)), listed(expected));
    checkAnswersOnce(site, students.mid(0, 6));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
