// Sheetserver killed with SIGKILL in the middle of a whole job, at named
// points and at random moments, and started again in the same folder: the
// console goes on as it would, and the job still ends with every student
// posted once and every image stored once. The pages the killed server
// stored without a row are kept aside at the next scan start and the
// operator is told how many.
#include "ConsolePlay.h"
#include "JVScan.h"
#include "ScanSite.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "UnstoredPages.h"
#include "WindowProtocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

using namespace WindowProtocol;

namespace {

const int kStudents = 20;
const int kScanMs = 120000;
const int kStoreMs = 60000;
const int kUploadMs = 60000;
// A killed job is started again at most this often before the round fails.
const int kLives = 4;
// Held PUTs: the store answers each after this long; the kill comes while
// one is held.
const int kPutHoldMs = 1000;
const int kPutsBeforeKill = 4;
// The second batch is held far beyond the kill.
const int kPostHoldMs = 20000;

enum class Hold { None, Put, Post };

// Where a round kills the server: at the `nth` reach of a kill point, while
// a stand-in holds a request, or `atMs` into the job.
struct Cut
{
    QString label;
    QByteArray point;
    int nth = 0;
    Hold hold = Hold::None;
    int atMs = -1;
};

// What a finished round found, for the summary and the sweep.
struct Outcome
{
    qint64 jobMs = 0;
    int starts = 1;
    qint64 killedAtMs = -1;
    int putRepeats = 0;
    int answerRepeats = 0;
    // Pages the kills left without a row, kept aside and told of.
    int keptPages = 0;
};

QStringList parts(const QString &paths)
{
    return paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Kills the server when the round's cut is due, and tells when it is gone,
// by the test's hand or by a kill point.
class Killer
{
public:
    Killer(ScanSite &site, const Cut &cut)
        : m_site(site)
        , m_cut(cut)
    {
        m_job.start();
    }

    // True once the server is no longer running.
    bool poll()
    {
        if (!m_killedAtMs.has_value() && m_site.serverRunning() && due()) {
            m_site.killServer();
            noteKill();
        }
        if (m_site.serverRunning())
            return false;
        if (!m_killedAtMs.has_value())
            noteKill();
        return true;
    }

    qint64 elapsed() const { return m_job.elapsed(); }
    std::optional<qint64> killedAtMs() const { return m_killedAtMs; }
    // Each student's State when the server died.
    const QMap<QString, int> &statesAtKill() const { return m_statesAtKill; }
    int putsAtKill() const { return m_putsAtKill; }

private:
    bool due()
    {
        if (m_cut.atMs >= 0)
            return m_job.elapsed() >= m_cut.atMs;
        if (m_cut.hold == Hold::Put) {
            // The next PUT starts as soon as one ends: kill once it is held.
            if (!m_putsSeen.isValid() && m_site.objectStore().requests().size() >= kPutsBeforeKill)
                m_putsSeen.start();
            return m_putsSeen.isValid() && m_putsSeen.elapsed() >= kPutHoldMs / 3;
        }
        if (m_cut.hold == Hold::Post)
            return m_site.examService().ledger().value(QLatin1String("students")).toArray().size()
                > ScanSite::kUploadDataCount;
        return false;
    }

    void noteKill()
    {
        m_killedAtMs = m_job.elapsed();
        m_putsAtKill = m_site.objectStore().requests().size();
        for (const ScanSite::Row &row : m_site.scanRows())
            m_statesAtKill.insert(row.sysId, row.state);
    }

    ScanSite &m_site;
    const Cut m_cut;
    QElapsedTimer m_job;
    QElapsedTimer m_putsSeen;
    std::optional<qint64> m_killedAtMs;
    QMap<QString, int> m_statesAtKill;
    int m_putsAtKill = 0;
};

} // namespace

Q_DECLARE_METATYPE(Cut)

class TestKillRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killPoints_data();
    void killPoints();
    void randomKills();

private:
    enum class Life { Done, Killed, Failed };

    // One whole job of kStudents students under `cut`, with the checks.
    Outcome runRound(const Cut &cut);
    // One life of a server: the console's messages from the exam context to
    // the end of the answer upload, as far as the server lives.
    Life live(ScanSite &site, const QString &stash, Killer &killer);
    // The tray holds the sheets of the students still at State -1, from the
    // first; false when it could not be filled.
    bool refillTray(ScanSite &site, const QString &stash, int *sheets);
    bool allAtLeast(ScanSite &site, int state);

    // The scan start after a restart kept the pages the kill left without a
    // row, and told of them once; a start without such pages tells nothing.
    void checkKeptAndTold(ScanSite &site, const ConsolePlay &scan);

    void checkRows(ScanSite &site);
    void checkImages(ScanSite &site, const Killer &killer, Outcome *outcome);
    void checkAnswers(ScanSite &site, const Killer &killer, Outcome *outcome);

    QTemporaryDir m_dir;
    QList<ScanSite::Student> m_students;
    QString m_consoleError;
    // The pages on disk that no row named when the server died.
    QStringList m_unnamedAtKill;
    int m_keptPages = 0;
};

void TestKillRestart::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    QVERIFY(m_dir.isValid());
    for (int i = 1; i <= kStudents; ++i)
        m_students << ScanSite::student(i);
}

void TestKillRestart::killPoints_data()
{
    // `putRepeat`: the cut must show as a PUT repeated (a kill during the
    // scan may also cut an upload under way). `answerRepeats`: the students
    // posted twice; only a cut post repeats, and the kills before the
    // upload run or at its first batch come before any post.
    // `keptPages`: at least this many pages had no row after the kill and
    // were kept aside and told of at the next scan start.
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<bool>("putRepeat");
    QTest::addColumn<int>("answerRepeats");
    QTest::addColumn<int>("keptPages");
    const int batch = ScanSite::kUploadDataCount;
    // Page 13 is the front of the seventh sheet; the kills of the storing
    // come at the sixth sheet, whose two pages then have no row; the second
    // batch is posted.
    QTest::newRow("page on disk, not queued") << Cut{"page-stored", "page-stored", 13} << false << 0 << 1;
    QTest::newRow("storing, after the ScanInfo update")
        << Cut{"sheet-row-written", "sheet-row-written", 6} << false << 0 << 2;
    QTest::newRow("committed, not queued for upload")
        << Cut{"sheet-committed", "sheet-committed", 6} << false << 0 << 0;
    QTest::newRow("during an image PUT") << Cut{"put-held", {}, 0, Hold::Put} << true << 0 << 0;
    QTest::newRow("PUT done, row not updated") << Cut{"images-put", "images-put", 4} << true << 0 << 0;
    QTest::newRow("State 4 committed, not posted") << Cut{"batch-taken", "batch-taken", 1} << false << 0 << 0;
    QTest::newRow("during a post") << Cut{"post-held", {}, 0, Hold::Post} << false << batch << 0;
    QTest::newRow("post accepted, State 5 not written")
        << Cut{"batch-accepted", "batch-accepted", 2} << false << batch << 0;
}

// Each point cuts the job once; a repeated PUT or post shows the kill came
// where the row says, and nothing else is ever sent twice.
void TestKillRestart::killPoints()
{
    QFETCH(Cut, cut);
    QFETCH(bool, putRepeat);
    QFETCH(int, answerRepeats);
    QFETCH(int, keptPages);
    const Outcome outcome = runRound(cut);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(outcome.killedAtMs >= 0 && outcome.starts == 2,
             qPrintable(QStringLiteral("%1 server starts").arg(outcome.starts)));
    QVERIFY(!putRepeat || outcome.putRepeats > 0);
    QCOMPARE(outcome.answerRepeats, answerRepeats);
    QVERIFY2(outcome.keptPages >= keptPages, qPrintable(QString::number(outcome.keptPages)));
}

// A job without a kill gives the length of the job; then each round kills
// at a moment drawn from it. SHEET_KILL_ROUNDS and SHEET_KILL_SEED set the
// number of rounds and the seed.
void TestKillRestart::randomKills()
{
    const Outcome whole = runRound(Cut{QStringLiteral("no kill")});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(whole.starts, 1);
    QCOMPARE(whole.putRepeats + whole.answerRepeats, 0);

    bool ok = false;
    int rounds = qEnvironmentVariableIntValue("SHEET_KILL_ROUNDS", &ok);
    if (!ok)
        rounds = 10;
    quint32 seed = quint32(qEnvironmentVariableIntValue("SHEET_KILL_SEED", &ok));
    if (!ok)
        seed = QRandomGenerator::system()->generate();
    qInfo("random kills: %d rounds, seed %u (SHEET_KILL_SEED=%u repeats them)", rounds, seed, seed);
    QRandomGenerator random(seed);
    qint64 jobMs = whole.jobMs;
    int killed = 0;
    for (int round = 1; round <= rounds; ++round) {
        const int atMs = random.bounded(int(jobMs));
        const Outcome outcome = runRound(Cut{QStringLiteral("random %1 at %2 ms").arg(round).arg(atMs), {}, 0,
                                             Hold::None, atMs});
        if (QTest::currentTestFailed())
            return;
        // A round that ran to its end timed the job again; the machine's load
        // changes, and moments past a faster job's end would kill nothing.
        if (outcome.killedAtMs >= 0)
            ++killed;
        else
            jobMs = std::min(jobMs, outcome.jobMs);
    }
    // A moment drawn near the end may find the job already done.
    QVERIFY2(killed >= rounds / 2, qPrintable(QStringLiteral("%1 of %2 rounds killed").arg(killed).arg(rounds)));
}

Outcome TestKillRestart::runRound(const Cut &cut)
{
    Outcome outcome;
    ScanSite site(QStringLiteral("answercard.json"));
    if (!cut.point.isEmpty())
        qputenv("SHEET_KILL_POINT", cut.point + ':' + QByteArray::number(cut.nth));
    const QString started = site.start(m_students);
    qunsetenv("SHEET_KILL_POINT");
    [&] { QVERIFY2(started.isEmpty(), qPrintable(started)); }();
    if (QTest::currentTestFailed())
        return outcome;

    // Every sheet is kept aside, to be put back into the tray while its
    // placeholder is at -1.
    const QString stash = m_dir.filePath(QStringLiteral("stash"));
    QDir(stash).removeRecursively();
    bool rendered = QDir().mkpath(stash);
    for (int i = 1; rendered && i <= kStudents; ++i)
        rendered = site.render(ScanSite::normalSheet(m_students.at(i - 1), i), QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')));
    const QDir tray(site.path(QStringLiteral("pages")));
    for (const QString &name : tray.entryList(QDir::Files))
        rendered = rendered && QFile::copy(tray.filePath(name), QDir(stash).filePath(name));
    if (cut.hold == Hold::Put)
        rendered = rendered && site.objectStore().setDelay(kPutHoldMs);
    if (cut.hold == Hold::Post)
        rendered = rendered
            && site.examService().setReplies(QStringLiteral("uploadStudentAnswer"),
                                             QJsonArray{QJsonObject{}, QJsonObject{{"delayMs", kPostHoldMs}}});
    [&] { QVERIFY(rendered); }();
    if (QTest::currentTestFailed())
        return outcome;

    Killer killer(site, cut);
    m_unnamedAtKill.clear();
    m_keptPages = 0;
    for (;;) {
        const Life life = live(site, stash, killer);
        if (life == Life::Failed) {
            [&] { QFAIL(qPrintable(QStringLiteral("%1: %2\nserver log tail:\n%3")
                                       .arg(cut.label, m_consoleError, site.serverLog().right(3000)))); }();
            return outcome;
        }
        if (life == Life::Done)
            break;
        if (outcome.starts == kLives) {
            [&] { QFAIL(qPrintable(cut.label + QStringLiteral(": still killed after %1 starts").arg(kLives))); }();
            return outcome;
        }
        if (cut.hold == Hold::Put) {
            // The held PUT still ends in the store: the kill came during it.
            QElapsedTimer held;
            held.start();
            while (site.objectStore().requests().size() <= killer.putsAtKill() && held.elapsed() < 3 * kPutHoldMs)
                QThread::msleep(50);
            const bool cutPut = site.objectStore().requests().size() > killer.putsAtKill();
            [&] { QVERIFY2(cutPut, "no PUT was held at the kill"); }();
            if (QTest::currentTestFailed() || !site.objectStore().setDelay(0))
                return outcome;
        }
        m_unnamedAtKill = site.unnamedPages(site.imageFolder());
        const QString restarted = site.restartServer();
        [&] { QVERIFY2(restarted.isEmpty(), qPrintable(restarted)); }();
        if (QTest::currentTestFailed())
            return outcome;
        ++outcome.starts;
    }
    outcome.jobMs = killer.elapsed();
    outcome.killedAtMs = killer.killedAtMs().value_or(-1);
    outcome.keptPages = m_keptPages;

    checkRows(site);
    checkImages(site, killer, &outcome);
    checkAnswers(site, killer, &outcome);
    qInfo("%s: %s, %d server starts, job %lld ms; %d unstored pages kept and told, %d images PUT twice, %d students "
          "posted twice",
          qPrintable(cut.label),
          outcome.killedAtMs >= 0 ? qPrintable(QStringLiteral("killed at %1 ms").arg(outcome.killedAtMs))
                                  : "not killed",
          outcome.starts, outcome.jobMs, outcome.keptPages, outcome.putRepeats, outcome.answerRepeats);
    return outcome;
}

TestKillRestart::Life TestKillRestart::live(ScanSite &site, const QString &stash, Killer &killer)
{
    const auto gone = [&killer] { return killer.poll(); };
    int sheets = 0;
    if (!refillTray(site, stash, &sheets)) {
        m_consoleError = QStringLiteral("the tray could not be refilled");
        return Life::Failed;
    }
    const QString config = m_dir.filePath(QStringLiteral("scanconfig.json"));
    const QString score = m_dir.filePath(QStringLiteral("sheetscore.json"));
    if (!TestFiles::write(config, site.scanConfig()) || !TestFiles::write(score, site.sheetScore())) {
        m_consoleError = QStringLiteral("no scan configuration or sheet score from the exam service");
        return Life::Failed;
    }
    QStringList actions{"--send", "10:" + QString::fromUtf8(site.examContext()), "--send-file", "16:" + config,
                        "--send-file", "20:" + score};
    if (sheets > 0)
        actions << "--send" << "0:" + QString::fromUtf8(site.startScan()) << "--until" << QStringLiteral("0")
                << "--until" << QStringLiteral("4:%1").arg(kScanMs) << "--until" << QStringLiteral("13:%1").arg(kScanMs);
    const ConsolePlay scan = ConsolePlay::run(actions, kScanMs + 30000, gone);
    if (gone())
        return Life::Killed;
    if (!scan.ok || (sheets > 0 && scan.texts(ToConsole::StartScanResult) != QStringList{"1"})) {
        m_consoleError = QStringLiteral("scan: ") + scan.describe();
        return Life::Failed;
    }
    if (sheets > 0) {
        checkKeptAndTold(site, scan);
        if (QTest::currentTestFailed()) {
            m_consoleError = QStringLiteral("unstored pages: ") + scan.describe();
            return Life::Failed;
        }
    }

    // Every sheet stored and its images in the store before the upload, as
    // the console waits for.
    QElapsedTimer waited;
    waited.start();
    while (!allAtLeast(site, 3)) {
        if (gone())
            return Life::Killed;
        if (waited.elapsed() > kStoreMs) {
            m_consoleError = QStringLiteral("rows below State 3 after %1 ms").arg(kStoreMs);
            return Life::Failed;
        }
        QThread::msleep(100);
    }

    // A run that ends with students left out is followed by another.
    for (int run = 0; run < 3; ++run) {
        const ConsolePlay upload =
            ConsolePlay::run({"--send", QStringLiteral("%1:").arg(ToServer::UploadStuInfo)
                                  + QString::fromUtf8(site.upload(false)),
                              "--until", QStringLiteral("5:%1").arg(kUploadMs)},
                             kUploadMs + 30000, gone);
        if (gone())
            return Life::Killed;
        if (!upload.ok) {
            m_consoleError = QStringLiteral("upload: ") + upload.describe();
            return Life::Failed;
        }
        if (allAtLeast(site, 5))
            return Life::Done;
    }
    m_consoleError = QStringLiteral("three upload runs left students below State 5");
    return Life::Failed;
}

bool TestKillRestart::refillTray(ScanSite &site, const QString &stash, int *sheets)
{
    QDir tray(site.path(QStringLiteral("pages")));
    for (const QString &name : tray.entryList(QDir::Files))
        if (!tray.remove(name))
            return false;
    // The feeder starts again from the first file of the tray.
    QFile::remove(site.path(QStringLiteral("twain_sources.state")));
    QSet<QString> waiting;
    for (const ScanSite::Row &row : site.scanRows())
        if (row.state == -1)
            waiting.insert(row.sysId);
    for (int i = 0; i < m_students.size(); ++i) {
        if (!waiting.contains(m_students.at(i).sysId))
            continue;
        const QString base = QStringLiteral("s%1_").arg(i + 1, 3, 10, QLatin1Char('0'));
        for (const QString &page : {QStringLiteral("1.png"), QStringLiteral("2.png")})
            if (!QFile::copy(QDir(stash).filePath(base + page), tray.filePath(base + page)))
                return false;
        ++*sheets;
    }
    return true;
}

bool TestKillRestart::allAtLeast(ScanSite &site, int state)
{
    const QList<ScanSite::Row> rows = site.scanRows();
    if (rows.size() != m_students.size())
        return false;
    for (const ScanSite::Row &row : rows)
        if (row.state < state)
            return false;
    return true;
}

void TestKillRestart::checkKeptAndTold(ScanSite &site, const ConsolePlay &scan)
{
    const QString keptFolder = UnstoredPages::keptFolder(site.imageFolder());
    const QStringList told = scan.texts(ToConsole::ShowErrorMsg);
    if (m_unnamedAtKill.isEmpty()) {
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(told, QStringList{JVScan::unstoredPagesText(m_unnamedAtKill.size(), keptFolder)});
    for (const QString &name : qAsConst(m_unnamedAtKill)) {
        QVERIFY2(QFileInfo::exists(QDir(keptFolder).filePath(name)), qPrintable(name));
        QVERIFY2(!QFileInfo::exists(QDir(site.imageFolder()).filePath(name)), qPrintable(name));
    }
    m_keptPages += m_unnamedAtKill.size();
    m_unnamedAtKill.clear();
}

// Every student posted, no row left at 4, no exception row (a half-stored
// sheet fed again would be a duplicate), and a sound database.
void TestKillRestart::checkRows(ScanSite &site)
{
    QStringList wrong;
    for (const ScanSite::Row &row : site.scanRows())
        if (row.state != 5 || row.errorCode != 0)
            wrong << QStringLiteral("%1 State %2 errorCode %3").arg(row.sysId).arg(row.state).arg(row.errorCode);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    QCOMPARE(site.scanRows().size(), kStudents);
    QStringList exceptions;
    for (const ScanSite::Row &row : site.errorRows())
        exceptions << QStringLiteral("%1 errorCode %2").arg(row.sysId).arg(row.errorCode);
    QVERIFY2(exceptions.isEmpty(), qPrintable(exceptions.join(QStringLiteral(", "))));
    QCOMPARE(site.integrityCheck(), QStringLiteral("ok"));
}

// Every OCR image is one object with the file's bytes, and no other object
// was PUT. The files are private, as the pages are. A key is PUT twice only when its row's upload was under way at
// the kill (stored, below State 3).
void TestKillRestart::checkImages(ScanSite &site, const Killer &killer, Outcome *outcome)
{
    int failed = 0;
    const QMap<QString, int> puts = site.putsByKey(&failed);
    QCOMPARE(failed, 0);
    const QString prefix = site.objectStore().publicUrlPrefix();
    QSet<QString> keys;
    for (const ScanSite::Row &row : site.scanRows()) {
        const QStringList files = parts(row.ocrImages);
        const QStringList urls = parts(row.uploadUrls);
        QVERIFY2(files.size() == 2 && urls.size() == 2, qPrintable(row.sysId));
        const int stateAtKill = killer.statesAtKill().value(row.sysId, -1);
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY2(urls.at(i).startsWith(prefix), qPrintable(urls.at(i)));
            const QString key = urls.at(i).mid(prefix.size());
            keys.insert(key);
            QVERIFY2(site.objectStore().object(key) == TestFiles::read(files.at(i)), qPrintable(key));
            struct stat st;
            QVERIFY2(::stat(QFile::encodeName(files.at(i)).constData(), &st) == 0 && (st.st_mode & 07777) == 0600,
                     qPrintable(files.at(i)));
            const int count = puts.value(key);
            const bool uploading = stateAtKill == 1 || stateAtKill == 2;
            QVERIFY2(count == 1 || (count == 2 && uploading),
                     qPrintable(QStringLiteral("%1 PUT %2 times, its row at State %3 at the kill")
                                    .arg(key)
                                    .arg(count)
                                    .arg(stateAtKill)));
            outcome->putRepeats += count - 1;
        }
    }
    QCOMPARE(QSet<QString>(puts.keyBegin(), puts.keyEnd()), keys);
}

// The ledger holds each student once. A student is posted twice only when
// its batch was on its way at the kill (State 4), and then with the same
// entry both times.
void TestKillRestart::checkAnswers(ScanSite &site, const Killer &killer, Outcome *outcome)
{
    const QJsonArray students = site.examService().ledger().value(QLatin1String("students")).toArray();
    QSet<QString> inLedger;
    for (const QJsonValue &student : students)
        inLedger.insert(student.toObject().value(QLatin1String("StudyID")).toString());
    QSet<QString> expected;
    QMap<QString, QString> sysIdOf;
    for (const ScanSite::Student &student : qAsConst(m_students)) {
        expected.insert(student.stuId);
        sysIdOf.insert(student.stuId, student.sysId);
    }
    QCOMPARE(inLedger, expected);
    QCOMPARE(students.size(), kStudents);

    QMap<QString, QList<QJsonObject>> posted;
    for (const QJsonValue &request : site.examService().requestsFor(QStringLiteral("uploadStudentAnswer"))) {
        const QJsonObject body =
            QJsonDocument::fromJson(request.toObject().value(QLatin1String("body")).toString().toUtf8()).object();
        for (const QJsonValue &entry : body.value(QLatin1String("AnswerList")).toArray())
            posted[entry.toObject().value(QLatin1String("StudyID")).toString()] << entry.toObject();
    }
    for (auto it = posted.cbegin(); it != posted.cend(); ++it) {
        const int stateAtKill = killer.statesAtKill().value(sysIdOf.value(it.key()), -1);
        QVERIFY2(it->size() == 1 || (it->size() == 2 && stateAtKill == 4),
                 qPrintable(QStringLiteral("%1 posted %2 times, at State %3 at the kill")
                                .arg(it.key())
                                .arg(it->size())
                                .arg(stateAtKill)));
        QVERIFY2(it->first() == it->last(), qPrintable(it.key() + QStringLiteral(" posted with other answers")));
        outcome->answerRepeats += it->size() - 1;
    }
    // One post at a time: one cut post repeats at most one batch.
    QVERIFY2(outcome->answerRepeats <= ScanSite::kUploadDataCount, qPrintable(QString::number(outcome->answerRepeats)));
}

QTEST_MAIN(TestKillRestart)
#include "tst_killrestart.moc"
