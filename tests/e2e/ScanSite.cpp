#include "ScanSite.h"

#include "ReRecBlock.h"
#include "SheetRenderer.h"
#include "TestFiles.h"
#include "TestHttp.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <csignal>

namespace {

const QString kServer = QStringLiteral("Sheetserver");
const QString kKeyId = QStringLiteral("e2e-key-id");
const QString kKeySecret = QStringLiteral("e2e-key-secret");
const QByteArray kSessionKey = "e2e-session";
const QByteArray kSessionValue = "e2e-session-value";
// The sleep between database polls in waitForStored and waitForUrls.
const int kPollMs = 250;

// The label each failure text uses for a row, giving its student, page, state and error code.
QString rowName(const ScanSite::Row &row)
{
    return QStringLiteral("%1/page %2 (State %3, errorCode %4)")
        .arg(row.sysId)
        .arg(row.page)
        .arg(row.state)
        .arg(row.errorCode);
}

} // namespace

// The connection name carries this object's address, so two sites alive at once never share a Qt
// SQL connection. The card is read and handed to the renderer here, at construction.
ScanSite::ScanSite(const QString &card, int sheets, int dpi, int feederRate)
    : m_card(QStringLiteral(SHEET_FIXTURE_DIR "/") + card)
    , m_sheets(sheets)
    , m_dpi(dpi)
    , m_feederRate(feederRate)
    , m_renderer(std::make_unique<SheetRenderer>(TestFiles::read(m_card)))
    , m_store(kKeyId, kKeySecret)
    , m_connection(QStringLiteral("site-%1").arg(quintptr(this)))
{
}

ScanSite::~ScanSite()
{
    // Passing false looks up the connection without opening it. The connection is closed before it
    // is removed.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    // The assistant gets 5 s to end after terminate before it is killed.
    if (m_assistant.state() != QProcess::NotRunning) {
        m_assistant.terminate();
        if (!m_assistant.waitForFinished(5000))
            m_assistant.kill();
    }
}

ScanSite::Student ScanSite::student(int number)
{
    // Number 7 gives the three ids 5007, 20260007 and 7007, in field order. The padding widens the
    // field but never cuts it, so numbers of 1000 and more give longer ids.
    return {QString::number(5000 + number), QStringLiteral("2026%1").arg(number, 4, 10, QLatin1Char('0')),
            QStringLiteral("7%1").arg(number, 3, 10, QLatin1Char('0'))};
}

QString ScanSite::start(const QList<Student> &students)
{
    const QString site = startWithoutConsole();
    // The console rows are written only when the site started without an error.
    return site.isEmpty() ? writeConsoleRows(students) : site;
}

QString ScanSite::startWithoutConsole()
{
    if (!m_folder.isValid())
        return QStringLiteral("no temporary program folder");
    if (!m_exam.start())
        return QStringLiteral("the exam-service stand-in did not start");
    if (!m_store.start())
        return QStringLiteral("the object-store stand-in did not start");
    m_records = m_folder.path(QStringLiteral("assistant-records.txt"));
    // The assistant is handed the records file and must print "ready" as its first line.
    if (TestProcesses::startAndReadLine(m_assistant, QStringLiteral(SHEET_BIN_DIR "/assistant"), {m_records})
        != "ready")
        return QStringLiteral("the assistant stand-in did not start");

    // The exam service's scan configuration for this exam.
    QJsonObject config = QJsonDocument::fromJson(TestFiles::read(
                                                     QStringLiteral(SHEET_SOURCE_DIR
                                                                    "/stand-ins/examservice/data/getScanConfig.json")))
                             .object();
    QJsonObject data = config.value(QLatin1String("data")).toObject();
    data.insert(QStringLiteral("UploadDataCount"), QString::number(kUploadDataCount));
    config.insert(QStringLiteral("data"), data);
    if (!m_exam.setReply(QStringLiteral("getScanConfig"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return QStringLiteral("the exam-service stand-in took no scan configuration");

    const QJsonObject store{{"Endpoint", m_store.endpoint()},
                            {"PublicUrlPrefix", m_store.publicUrlPrefix()},
                            {"AccessKeyId", kKeyId},
                            {"AccessKeySecret", kKeySecret}};
    const QJsonObject conf{{"data", QJsonObject{{"ServiceUri", m_exam.baseUrl()},
                                                {"UploadDataCount", QString::number(kUploadDataCount)},
                                                {"DPI", QString::number(m_dpi)},
                                                {"isSupportPngImg", "true"},
                                                {"ObjectStore", store}}}};
    // The source-manager section names kScanner, a folder called pages, the dpi and the feeder
    // rate. The pages name matches the folder that render and pagesInTray use.
    if (!m_folder.addProgram(kServer) || !m_folder.writeVelmo() || !m_folder.writeConf(QJsonDocument(conf).toJson())
        || !m_folder.addSourceManager(QByteArray("[") + kScanner + "]\nFolder=pages\nResolution="
                                      + QByteArray::number(m_dpi) + "\nRate=" + QByteArray::number(m_feederRate)
                                      + "\n"))
        return QStringLiteral("the program folder could not be written");

    const QString server = startServer();
    if (!server.isEmpty())
        return server;

    // The database is opened only after the server window is up. The 15 s busy timeout lets the
    // test's reads wait while the server holds a lock.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_folder.path(QStringLiteral("JVData.db")));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    if (!db.open())
        return QStringLiteral("JVData.db: ") + db.lastError().text();
    QElapsedTimer made;
    made.start();
    // The test waits up to 10 s, polling every 50 ms, for the ScanInfoError table, which it takes
    // as the sign that the server has built its tables.
    while (!db.tables().contains(QStringLiteral("ScanInfoError"))) {
        if (made.elapsed() > 10000)
            return QStringLiteral("Sheetserver made no tables in JVData.db");
        QThread::msleep(50);
    }
    return QString();
}

QString ScanSite::startLauncher()
{
    const QString desk = m_folder.path(QStringLiteral("Sheetdesk"));
    if (!m_folder.addProgram(QStringLiteral("Sheetlaunch")) || !QFile::copy(QStringLiteral(LAUNCH_STANDIN), desk))
        return QStringLiteral("the launcher could not be put into the program folder");
    m_launcher = m_folder.start(QStringLiteral("Sheetlaunch"));
    // Its title comes once it has ended the old server and started its own.
    if (!ProgramFolder::waitForWindow(WindowProtocol::launcherTitle(), m_launcher, 60000))
        return QStringLiteral("Sheetlaunch: ") + QString::fromUtf8(ProgramFolder::describe(m_launcher));
    // Once the launcher's own window is seen, a Sheetserver window must also appear within 30 s.
    if (!ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), m_launcher, 30000))
        return QStringLiteral("the launcher's Sheetserver did not start");
    return QString();
}

QString ScanSite::writeConsoleRows(const QList<Student> &students)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    // What the console writes once the exam, the school and the students are chosen.
    QSqlQuery query(db);
    // All inserts go into one transaction and are committed together at the end.
    if (!db.transaction())
        return db.lastError().text();
    query.prepare(QStringLiteral("insert into ExamInfo(ExamId, ExamName, SubJectid, SubjectName, AnswerCardPath) "
                                 "values(?, 'End-to-end exam', ?, 'End-to-end subject', ?)"));
    query.addBindValue(QLatin1String(kExam));
    query.addBindValue(QLatin1String(kSubject));
    query.addBindValue(m_card);
    if (!query.exec())
        return query.lastError().text();
    for (const Student &s : students) {
        query.prepare(QStringLiteral("insert into StuInfo values(?, ?, '71', 'Class 1', ?, ?, 'School 7')"));
        query.addBindValue(s.stuId);
        query.addBindValue(QStringLiteral("Student ") + s.sysId);
        query.addBindValue(QLatin1String(kSchool));
        query.addBindValue(s.schoolId);
        if (!query.exec())
            return query.lastError().text();
        // One placeholder per sheet: page 0 with one sheet a student, else 1 to n.
        for (int page = m_sheets > 1 ? 1 : 0; page <= (m_sheets > 1 ? m_sheets : 0); ++page) {
            query.prepare(QStringLiteral("insert into ScanInfo(Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                         "errorCode, Page, FirstCheck, isAbsent) values(?, ?, ?, ?, ?, -1, -1, ?, -1, 0)"));
            query.addBindValue(s.stuId);
            query.addBindValue(s.sysId);
            query.addBindValue(QLatin1String(kExam));
            query.addBindValue(QLatin1String(kSubject));
            query.addBindValue(QLatin1String(kSchool));
            query.addBindValue(page);
            if (!query.exec())
                return query.lastError().text();
        }
    }
    if (!db.commit())
        return db.lastError().text();
    return QString();
}

SheetSpec ScanSite::normalSheet(const Student &student, int number, int sheet)
{
    // Question numbers start at 20 × sheet, so sheet 1 uses questions 21 and up. Student number 3
    // on sheet 0 gives scores 3 for "13-0", 1 for "17-1" and 1 for "17-2", and the optional choice
    // is 15 + 3 % 2 = 16. Each number gives a different but repeatable sheet.
    const int q = 20 * sheet;
    SheetSpec spec;
    spec.sheet = sheet;
    spec.admissionNumber = student.sysId;
    for (int ix = 1; ix <= 5; ++ix)
        spec.mark(q + ix, (ix + number) % 4);
    for (int ix = 6; ix <= 8; ++ix) {
        spec.mark(q + ix, (ix + number) % 4);
        spec.mark(q + ix, (ix + number + 1) % 4);
    }
    for (int ix = 9; ix <= 10; ++ix)
        spec.mark(q + ix, (ix + number) % 2);
    spec.rightFills = {q + 11 + number % 2};
    spec.chosenOptional = {q + 15 + number % 2};
    spec.scores = {{QStringLiteral("%1-0").arg(q + 13), number % 7},
                   {QStringLiteral("%1-1").arg(q + 17), number / 2 % 6},
                   {QStringLiteral("%1-2").arg(q + 17), number / 12 + 1}};
    return spec;
}

QString ScanSite::startServer()
{
    m_server = m_folder.start(kServer);
    // The default timeout of waitForWindow applies here, and the process's output goes into the
    // failure text.
    if (!ProgramFolder::waitForWindow(WindowProtocol::serverTitle(), m_server))
        return QStringLiteral("Sheetserver did not come up: ") + QString::fromUtf8(ProgramFolder::describe(m_server));
    return QString();
}

void ScanSite::killServer()
{
    if (!serverRunning())
        return;
    ::kill(pid_t(m_server->processId()), SIGKILL);
    m_server->waitForFinished(10000);
}

QString ScanSite::restartServer()
{
    // startServer replaces m_server with the new process.
    killServer();
    return startServer();
}

QString ScanSite::integrityCheck()
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    // SQLite answers a sound database with the single row "ok", so success here is "ok", not an
    // empty string.
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return query.lastError().text();
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    return found.join(QLatin1Char('\n'));
}

bool ScanSite::render(const SheetSpec &spec, const QString &order) const
{
    // The copy takes the site's dpi and greyscale. The call succeeds only when save reports
    // exactly two files written.
    SheetSpec page = spec;
    page.dpi = m_dpi;
    page.grey = true;
    return SheetRenderer::save(m_renderer->render(page), m_folder.path(QStringLiteral("pages")), order,
                               QStringLiteral("png"))
               .size()
        == 2;
}

void ScanSite::dropAnchors(SheetSpec &spec, int dropped)
{
    spec.droppedAnchors = dropped;
    // The shift is fixed at (14, -11) in the units SheetRenderer uses, and is applied to whatever
    // sheet is passed in.
    spec.shift = QPointF(14, -11);
}

QByteArray ScanSite::reRecBlock(const QString &guid, const SheetSpec &spec) const
{
    SheetSpec rendered = spec;
    rendered.dpi = m_dpi;
    rendered.grey = true;
    // Each anchor's centre is mapped through the page transform, and an 80 by 80 box is centred on
    // it. A centre at (500, 300) gives the box (460, 260, 80, 80). At most kPages pages and
    // kCorners corners are filled.
    const QTransform toPage = m_renderer->pageTransform(rendered);
    ReRecBlock block;
    block.guid = guid.toUtf8();
    block.copyGuidToText();
    const QVector<int> positions = m_renderer->layout().pagesOfSheet(spec.sheet);
    for (int p = 0; p < positions.size() && p < ReRecBlock::kPages; ++p) {
        const auto &page = m_renderer->layout().pages[positions[p]];
        for (int k = 0; k < ReRecBlock::kCorners; ++k) {
            const QPointF anchor = toPage.mapRect(page.anchors[k]).center();
            block.anchor(k, p) = AnchorRect(int(anchor.x()) - 40, int(anchor.y()) - 40, 80, 80);
        }
    }
    return block.toBytes();
}

int ScanSite::pagesInTray() const
{
    // The PNG files in the pages folder, which are the pages still waiting to be fed.
    return QDir(m_folder.path(QStringLiteral("pages"))).entryList({QStringLiteral("*.png")}, QDir::Files).size();
}

QByteArray ScanSite::startScan() const
{
    // The start-scan message body, sent as message 0 by playScan. Sheets follows the site's sheet
    // count.
    const QJsonObject param{{"ExamId", kExam},
                            {"SchoolId", kSchool},
                            {"SheetId", "21"},
                            {"SubjectId", kSubject},
                            {"ScanImagePath", imageFolder()},
                            {"ZadeVudiName", kScanner},
                            {"PageType", 1},
                            {"PageNum", 2},
                            {"Sheets", m_sheets},
                            {"answerSheetType", 1},
                            {"Type", 1}};
    return QJsonDocument(param).toJson();
}

QByteArray ScanSite::examContext() const
{
    const QJsonObject param{{"ScanImagePath", imageFolder()},
                            {"ZadeVudiName", kScanner},
                            {"UserId", "31"},
                            {"SessionKey", QString::fromLatin1(kSessionKey)},
                            {"SessionValue", QString::fromLatin1(kSessionValue)},
                            {"ExamId", kExam},
                            {"SchoolId", kSchool},
                            {"SheetId", "21"},
                            {"SubjectId", kSubject},
                            {"PageType", 1},
                            {"PageNum", 2},
                            {"Sheets", m_sheets},
                            {"answerSheetType", 1}};
    return QJsonDocument(param).toJson();
}

QByteArray ScanSite::upload(bool severalSheets) const
{
    QJsonObject param{{"SessionKey", QString::fromLatin1(kSessionKey)},
                      {"SessionValue", QString::fromLatin1(kSessionValue)},
                      {"ExamId", kExam},
                      {"SchoolId", kSchool},
                      {"SheetId", "21"},
                      {"SubjectId", kSubject},
                      {"answerSheetType", 1},
                      {"Sheets", m_sheets},
                      {"PageType", 1},
                      {"PageNum", 2}};
    // The several-sheets form names the scanner, and the other form sends isReadRed false instead.
    if (severalSheets)
        param.insert(QStringLiteral("ZadeVudiName"), kScanner);
    else
        param.insert(QStringLiteral("isReadRed"), false);
    return QJsonDocument(param).toJson();
}

ConsolePlay ScanSite::playScan(int timeoutMs)
{
    const QString config = m_folder.path(QStringLiteral("console/scanconfig.json"));
    const QString score = m_folder.path(QStringLiteral("console/sheetscore.json"));
    const QByteArray configBody = scanConfig();
    const QByteArray scoreBody = sheetScore();
    // If either body cannot be fetched or written, a default ConsolePlay is returned, with ok
    // false and nothing received.
    if (configBody.isEmpty() || scoreBody.isEmpty() || !m_folder.write(QStringLiteral("console/scanconfig.json"), configBody)
        || !m_folder.write(QStringLiteral("console/sheetscore.json"), scoreBody))
        return ConsolePlay();
    // The context, the two files and the start message are sent in that order. The tool's own
    // limit is 30 s longer than the --until limits, so those limits run out first and the tool
    // reports them itself.
    return ConsolePlay::run({"--send", "10:" + QString::fromUtf8(examContext()),
                             "--send-file", "16:" + config,
                             "--send-file", "20:" + score,
                             "--send", "0:" + QString::fromUtf8(startScan()),
                             "--until", QStringLiteral("0"),
                             "--until", QStringLiteral("4:%1").arg(timeoutMs),
                             "--until", QStringLiteral("13:%1").arg(timeoutMs)},
                            timeoutMs + 30000);
}

ConsolePlay ScanSite::playUpload(bool severalSheets, int timeoutMs) const
{
    const int number = severalSheets ? WindowProtocol::ToServer::UploadSheetsStuInfo
                                     : WindowProtocol::ToServer::UploadStuInfo;
    // The upload waits only for message 5, within timeoutMs.
    return ConsolePlay::run({"--send", QStringLiteral("%1:").arg(number) + QString::fromUtf8(upload(severalSheets)),
                             "--until", QStringLiteral("5:%1").arg(timeoutMs)},
                            timeoutMs + 30000);
}

QByteArray ScanSite::scanConfig()
{
    const TestHttp::Reply reply = TestHttp::send(
        "GET", QUrl(m_exam.baseUrl() + QStringLiteral("getScanConfig")),
        {{"sessionKey", kSessionKey}, {"sessionVal", kSessionValue}});
    return reply.status == 200 ? reply.body : QByteArray();
}

QByteArray ScanSite::sheetScore()
{
    const TestHttp::Reply reply = TestHttp::send(
        "GET", QUrl(m_exam.baseUrl() + QStringLiteral("getSheetScore")),
        {{"sessionKey", kSessionKey}, {"sessionVal", kSessionValue}});
    return reply.status == 200 ? reply.body : QByteArray();
}

QString ScanSite::waitForStored(const QStringList &sysIds, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QString below = belowStored(sysIds);
    // The wait ends when every given sysId reaches State 3 or more, when the timeout passes, or
    // when the server stops running. A server that has died ends the wait early.
    while (!below.isEmpty() && timer.elapsed() < timeoutMs && serverRunning()) {
        QThread::msleep(kPollMs);
        below = belowStored(sysIds);
    }
    if (below.isEmpty())
        return below;
    // What each state below 3 waits for names the step that did not happen.
    return QStringLiteral("%1 after %2 s (-1: no sheet stored, 1: images not in the object store, 2: an "
                          "exception): %3")
        .arg(serverRunning() ? QStringLiteral("rows below State 3") : QStringLiteral("Sheetserver ended, rows below State 3"))
        .arg(timer.elapsed() / 1000)
        .arg(below);
}

QString ScanSite::belowStored(const QStringList &sysIds)
{
    QStringList below;
    for (const Row &row : scanRows())
        if (sysIds.contains(row.sysId) && row.state < 3)
            below << rowName(row);
    return below.join(QStringLiteral(", "));
}

QString ScanSite::waitForUrls(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QString without = withoutUrls();
    while (!without.isEmpty() && timer.elapsed() < timeoutMs && serverRunning()) {
        QThread::msleep(kPollMs);
        without = withoutUrls();
    }
    if (without.isEmpty())
        return without;
    return QStringLiteral("stored rows without URLs after %1 s: %2").arg(timer.elapsed() / 1000).arg(without);
}

QString ScanSite::withoutUrls()
{
    QStringList without;
    // The page row of a sheet scanned again gets no URLs while the duplicate
    // is open: its exception rows carry them.
    for (const Row &row : scanRows())
        if (row.state != -1 && row.errorCode != 5 && row.uploadUrls.isEmpty())
            without << rowName(row);
    for (const Row &row : errorRows())
        if (!row.ocrImages.isEmpty() && row.uploadUrls.isEmpty())
            without << QStringLiteral("exception ") + rowName(row);
    return without.join(QStringLiteral(", "));
}

QList<ScanSite::Row> ScanSite::scanRows()
{
    return rows(QStringLiteral("select Stuid, Stusysid, Page, State, errorCode, OcrImagepath, UploadImagepath, "
                               "AnswerInfo from ScanInfo order by Stusysid, Page"));
}

QList<ScanSite::Row> ScanSite::errorRows()
{
    // The empty first column takes the place of the Stuid read from ScanInfo, so both queries hand
    // rows the same column layout.
    return rows(QStringLiteral("select '', Stusysid, Page, State, errorCode, OcrImagepath, UploadImagepath, "
                               "AnswerInfo from ScanInfoError order by Stusysid, Page, errorCode"));
}

QStringList ScanSite::unnamedPages(const QString &folder)
{
    QSet<QString> named;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!query.exec(QStringLiteral("select Imagepath from ScanInfo union all select Imagepath from ScanInfoError")))
        qWarning() << query.lastError().text();
    while (query.next())
        for (const QString &path : query.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            named.insert(QFileInfo(path).fileName());
    QStringList unnamed;
    // Only lower-case GUID names ending in .png count as pages. Other files in the folder are
    // never reported.
    const QRegularExpression page(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.png$"));
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (page.match(name).hasMatch() && !named.contains(name))
            unnamed << name;
    return unnamed;
}

QList<ScanSite::Row> ScanSite::rows(const QString &statement)
{
    QList<Row> list;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    // On a failed statement a warning is printed and an empty list is returned.
    if (!query.exec(statement)) {
        qWarning() << statement << query.lastError().text();
        return list;
    }
    while (query.next())
        list.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                     query.value(3).toInt(), query.value(4).toInt(), query.value(5).toString(),
                     query.value(6).toString(), query.value(7).toString()});
    return list;
}

QList<QJsonObject> ScanSite::assistantRecords() const
{
    QList<QJsonObject> records;
    for (const QString &line : TestFiles::readLines(m_records))
        records.append(QJsonDocument::fromJson(line.mid(1).toUtf8()).object());
    return records;
}

QStringList ScanSite::imageKeys(const Row &row, QString *error)
{
    const QStringList files = row.ocrImages.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList urls = row.uploadUrls.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // error must point to a string. It is set, and an empty list returned, when the row has no
    // images or its URL count differs, for example 2 images and 1 URL.
    if (files.isEmpty() || urls.size() != files.size()) {
        *error = QStringLiteral("%1: %2 images, %3 URLs").arg(rowName(row)).arg(files.size()).arg(urls.size());
        return {};
    }
    const QString prefix = m_store.publicUrlPrefix();
    QStringList keys;
    for (int i = 0; i < files.size(); ++i) {
        // The key is the URL with the store's public prefix removed. The stored object must match
        // the local file's bytes exactly.
        const QString key = urls.at(i).mid(prefix.size());
        if (!urls.at(i).startsWith(prefix) || m_store.object(key) != TestFiles::read(files.at(i))) {
            *error = QStringLiteral("%1: %2 is not the object of %3").arg(rowName(row), urls.at(i), files.at(i));
            return {};
        }
        keys << key;
    }
    return keys;
}

QMap<QString, int> ScanSite::putsByKey(int *failed)
{
    QMap<QString, int> puts;
    *failed = 0;
    for (const QJsonValue &request : m_store.requests()) {
        if (request.toObject().value(QLatin1String("status")).toInt() != 200)
            ++*failed;
        // Every request counts toward its key, failed ones included. A failed request is also
        // counted in *failed.
        ++puts[request.toObject().value(QLatin1String("key")).toString()];
    }
    return puts;
}

// False before the first startServer call, when m_server is still null.
bool ScanSite::serverRunning() const
{
    // Asked without waiting: an ended server is noticed with no event loop.
    return m_server && m_server->state() == QProcess::Running && !m_server->waitForFinished(0);
}
