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

QStringList counting(int to)
{
    QStringList list;
    for (int i = 1; i <= to; ++i)
        list << QString::number(i);
    return list;
}

// A readable, normal sheet with the student's own answers: the admission
// number in the list and one question of the optional group chosen. The
// choice and the marked scores of the back differ for every number up to
// 47, so no two pages are alike.
SheetSpec normalSheet(const ScanSite::Student &student, int number, int sheet = 0)
{
    SheetSpec spec;
    spec.sheet = sheet;
    spec.admissionNumber = student.sysId;
    for (int ix = 1; ix <= 5; ++ix)
        spec.mark(ix, (ix + number) % 4);
    for (int ix = 6; ix <= 8; ++ix) {
        spec.mark(ix, (ix + number) % 4);
        spec.mark(ix, (ix + number + 1) % 4);
    }
    for (int ix = 9; ix <= 10; ++ix)
        spec.mark(ix, (ix + number) % 2);
    spec.rightFills = {11 + number % 2};
    spec.chosenOptional = {15 + number % 2};
    spec.scores = {{QStringLiteral("13-0"), number % 7},
                   {QStringLiteral("17-1"), number / 2 % 6},
                   {QStringLiteral("17-2"), number / 12 + 1}};
    return spec;
}

QStringList sysIds(const QList<ScanSite::Student> &students)
{
    QStringList ids;
    for (const ScanSite::Student &s : students)
        ids << s.sysId;
    return ids;
}

QStringList parts(const QString &paths)
{
    return paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void classOfForty();

private:
    // Messages 10, 16, 20 and 0 as the console sends them, then receiving
    // until the scan job and its recognition have ended.
    ConsolePlay scan(ScanSite &site);

    void checkScanMessages(const ConsolePlay &play, const QStringList &ids, int sheets);
    void checkImagesOnce(ScanSite &site, const QList<ScanSite::Row> &rows);

    QTemporaryDir m_dir;
};

void TestEndToEnd::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    QVERIFY(m_dir.isValid());
}

ConsolePlay TestEndToEnd::scan(ScanSite &site)
{
    const QString config = m_dir.filePath(QStringLiteral("scanconfig.json"));
    const QString score = m_dir.filePath(QStringLiteral("sheetscore.json"));
    const QByteArray configBody = site.scanConfig();
    const QByteArray scoreBody = site.sheetScore();
    if (configBody.isEmpty() || scoreBody.isEmpty() || !TestFiles::write(config, configBody)
        || !TestFiles::write(score, scoreBody))
        return ConsolePlay();
    return ConsolePlay::run({"--send", "10:" + QString::fromUtf8(site.examContext()),
                             "--send-file", "16:" + config,
                             "--send-file", "20:" + score,
                             "--send", "0:" + QString::fromUtf8(site.startScan()),
                             "--until", QStringLiteral("0"),
                             "--until", QStringLiteral("4:%1").arg(kScanMs),
                             "--until", QStringLiteral("13:%1").arg(kScanMs)},
                            kScanMs + 30000);
}

// 0 "1"; 3 counting up to the sheets; one 12 per sheet, each normal; 4 then 13; no -1.
void TestEndToEnd::checkScanMessages(const ConsolePlay &play, const QStringList &ids, int sheets)
{
    QVERIFY2(play.ok, qPrintable(play.describe()));
    QCOMPARE(play.texts(ToConsole::StartScanResult), QStringList{"1"});
    QCOMPARE(play.texts(ToConsole::ScanCount), counting(sheets));
    QCOMPARE(play.numbers({ToConsole::ScanCount, ToConsole::ScanItemComplete}),
             (QList<int>{ToConsole::StartScanResult, ToConsole::ScanComplete, ToConsole::RecognitionDrained}));
    const QStringList stored = play.texts(ToConsole::ScanItemComplete);
    QCOMPARE(stored.size(), sheets);
    QMap<QString, int> perStudent;
    for (const QString &text : stored) {
        const QJsonObject item = QJsonDocument::fromJson(text.toUtf8()).object();
        QVERIFY2(item.value(QLatin1String("ErrorType")) == 0, qPrintable(text));
        ++perStudent[item.value(QLatin1String("Sysid")).toString()];
    }
    QCOMPARE(QStringList(perStudent.keys()), ids);
}

// Every OCR image of every row is one object, PUT once, with the file's
// bytes, and its public URL is in the row's UploadImagepath.
void TestEndToEnd::checkImagesOnce(ScanSite &site, const QList<ScanSite::Row> &rows)
{
    QMap<QString, int> puts;
    const QJsonArray requests = site.objectStore().requests();
    for (const QJsonValue &request : requests) {
        QCOMPARE(request.toObject().value(QLatin1String("status")).toInt(), 200);
        ++puts[request.toObject().value(QLatin1String("key")).toString()];
    }
    const QString prefix = site.objectStore().publicUrlPrefix();
    int images = 0;
    for (const ScanSite::Row &row : rows) {
        const QStringList files = parts(row.ocrImages);
        const QStringList urls = parts(row.uploadUrls);
        QVERIFY2(!files.isEmpty() && urls.size() == files.size(), qPrintable(row.sysId));
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY2(urls.at(i).startsWith(prefix), qPrintable(urls.at(i)));
            const QString key = urls.at(i).mid(prefix.size());
            QVERIFY2(puts.value(key) == 1, qPrintable(QStringLiteral("%1 PUT %2 times").arg(key).arg(puts.value(key))));
            QVERIFY2(site.objectStore().object(key) == TestFiles::read(files.at(i)), qPrintable(key));
            ++images;
        }
    }
    QCOMPARE(requests.size(), images);
}

void TestEndToEnd::classOfForty()
{
    ScanSite site(QStringLiteral("answercard.json"));
    QList<ScanSite::Student> students;
    for (int i = 1; i <= 40; ++i)
        students << ScanSite::student(i);
    const QString started = site.start(students);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    for (int i = 1; i <= students.size(); ++i)
        QVERIFY(site.render(normalSheet(students.at(i - 1), i), QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'))));
    QCOMPARE(site.pagesInTray(), 80);

    const QStringList ids = sysIds(students);
    checkScanMessages(scan(site), ids, students.size());
    const QString stored = site.waitForStored(ids, kStoreMs);
    QVERIFY2(stored.isEmpty(), qPrintable(stored));

    const QList<ScanSite::Row> rows = site.scanRows();
    QCOMPARE(rows.size(), students.size());
    for (const ScanSite::Row &row : rows)
        QVERIFY2(row.state == 3 && row.errorCode == 0, qPrintable(row.sysId));
    QCOMPARE(site.errorRows().size(), 0);

    QSet<QString> recorded;
    const QList<QJsonObject> records = site.assistantRecords();
    for (const QJsonObject &record : records)
        recorded.insert(record.value(QLatin1String("stusysId")).toString());
    QCOMPARE(records.size(), students.size());
    QCOMPARE(recorded, QSet<QString>(ids.begin(), ids.end()));

    checkImagesOnce(site, rows);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
