// Scan start in the console: the scanner list, the image store folder, the
// disk capacity, the start request sent to the scan server and the refusals.
#include "DeskDb.h"
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "DiskSpace.h"
#include "FileLogger.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVFirstCheck.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "MainWindowProbe.h"
#include "PeerWindow.h"
#include "RWZadeVudiConf.h"
#include "RuntimeDir.h"
#include "Sheetdesk.h"
#include "ShownPopup.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

using FormWidgets::child;
using namespace WindowProtocol;

namespace {

QString configStorePath()
{
    // Reads the store folder saved in the first Config row through the default database
    // connection. When the query fails or finds no row it returns the text "unreadable", so a
    // failed read never equals an expected path.
    QSqlQuery query;
    return query.exec(QStringLiteral("select StorePath from Config where rowid = 1")) && query.next()
               ? query.value(0).toString()
               : QStringLiteral("unreadable");
}

int minimumMB()
{
    // The least free space, in MB, that the desk demands before a scan. The disk tests set their
    // provider figures relative to it, so the tests hold whatever value is configured.
    return GlobalData::g_pZadeVudiConf->getDiskSpaceVal();
}

// The MB of the file system of `path` the program may use, and the MB free
// in all, the space reserved for the superuser included.
QPair<qint64, qint64> availableAndFreeMB(const QString &path)
{
    // On failure both figures are -1, which is why callers check first >= 0. Each block count is
    // widened to qint64 before it is multiplied by the fragment size. For example, 1000000
    // available blocks of 4096 bytes give 4096000000 / 1024 / 1024 = 3906 MB after integer
    // division.
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return {-1, -1};
    return {qint64(fs.f_bavail) * qint64(fs.f_frsize) / 1024 / 1024,
            qint64(fs.f_bfree) * qint64(fs.f_frsize) / 1024 / 1024};
}

} // namespace

// The console's application object's test class: a friend of Sheetdesk.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startRequest_data();
    void startRequest();
    void batchLabelAfterAcceptedCheck_data();
    void batchLabelAfterAcceptedCheck();
    void scannerList_data();
    void scannerList();
    void storeFolder_data();
    void storeFolder();
    void missingStoreFolderRefused_data();
    void missingStoreFolderRefused();
    void diskSpace_data();
    void diskSpace();
    void estimates_data();
    void estimates();
    void missingStoreFolder_data();
    void missingStoreFolder();
    void defaultFolderOfTheServersDatabase();
    void storeSpaceIsTheProgramsShare();
    void warningButtonChangesTheFolder();
    void noServerLeavesNoWaitForm();
    void emptyTrayKeepsTheBatch();
    void noCardReadNoScan();
    void screenshot();

private:
    // The test class is a friend of Sheetdesk, so it can read the desk's main window and wait form
    // directly.
    JVMainWindows *main() const { return m_desk->m_pMainWindow; }
    JVWait *wait() const { return m_desk->m_pWait; }
    // Finds a widget of the main window by object name and casts it to T. Most checks go through
    // this helper.
    template<typename T = QWidget>
    T *form(const char *name) const
    {
        return child<T>(main(), name);
    }
    // Message 0 frames the server received.
    QList<QJsonObject> startRequests() const;
    void useScanners(const QByteArray &names);

    // The test database. It is opened before the desk so that the desk reads the Config row set up
    // in init().
    std::unique_ptr<DeskDb> m_db;
    // A temporary folder that serves as the image store. Each test case gets a fresh one.
    std::unique_ptr<QTemporaryDir> m_store;
    std::unique_ptr<PeerWindow> m_server;
    std::unique_ptr<Sheetdesk> m_desk;
    // Every dialog the modal handler records, in the order they were shown. First-check dialogs
    // are not recorded.
    QList<ShownPopup> m_popups;
    // The answer given to folder pickers. An empty string stands for a cancelled choice.
    QString m_chosenFolder;
    int m_folderRequests = 0;
    // When 1, recorded dialogs are accepted. Any other value rejects them, which keeps the
    // change-folder button of a warning from opening a picker.
    int m_okAnswer = 1;
};

void SheetdeskTest::initTestCase()
{
    // Runs once, before any peer window is created.
    TestProcesses::useOwnIpcNamespace();
    FileLogger::createLogFolder();
}

void SheetdeskTest::cleanupTestCase()
{
    // Removes the runtime folder only after all test functions have run.
    QDir(RuntimeDir::path()).removeRecursively();
}

void SheetdeskTest::init()
{
    // Resets the state the modal handler reads and writes, so no test sees counts left over from
    // the one before.
    m_popups.clear();
    m_chosenFolder.clear();
    m_folderRequests = 0;
    m_okAnswer = 1;
    // Every dialog and folder picker goes through this handler instead of blocking. Folder
    // requests are counted and answered with m_chosenFolder. First-check dialogs are rejected
    // silently. Every other dialog is recorded and then accepted or rejected according to
    // m_okAnswer.
    DeskModal::setHandler([this](const DeskModal::Request &request) {
        if (request.kind == DeskModal::Request::Directory) {
            ++m_folderRequests;
            return m_chosenFolder;
        }
        if (qobject_cast<JVFirstCheck *>(request.dialog)) {
            request.dialog->reject();
            return QString();
        }
        m_popups << ShownPopup::of(request.dialog);
        if (m_okAnswer == 1)
            ShownPopup::accept(request.dialog);
        else
            request.dialog->reject();
        return QString();
    });

    // The Config row must hold the temporary store before the desk is built, since the desk is
    // created afterwards and reads this state.
    m_db = std::make_unique<DeskDb>();
    QVERIFY(m_db->isOpen());
    m_store = std::make_unique<QTemporaryDir>();
    QVERIFY(m_db->setStorePath(m_store->path()));
    // startRequest expects ScanImagePath to be store/11/22/33. The path is therefore built from
    // the third, first and second of these values, in that order, while ExamId is the first.
    GlobalData::setExamContext({QStringLiteral("22"), QStringLiteral("33"), QStringLiteral("11"), QStringLiteral("SH1")});
    GlobalData::g_iPageType = 1;
    GlobalData::g_iPageNum = 2;
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
    GlobalData::g_strStorePath = m_store->path();
    GlobalData::g_examStuList.clear();
    DeskGlobalData::g_iFirstCheckSheets = 0;
    // By default the disk reports 1000 MB above the minimum, so the space check passes unless a
    // test installs its own provider.
    DiskSpace::setProvider([](const QString &) { return qint64(minimumMB()) + 1000; });

    m_desk = std::make_unique<Sheetdesk>();
    QVERIFY(!m_desk->startFailed());
    // The start checks the folder shown in this label, and the missing-folder tests replace it.
    form<QLabel>("LableStorePath")->setText(m_store->path());
    // Marks the answer card as read, as after an exam choice. noCardReadNoScan turns this off.
    MainWindowProbe(*main()).setAnswerCardRead(true);
    // As after an exam choice: scanners listed, the store measured.
    useScanners("A,B");
    // Measures the store now, because the continue button judges by the last measured space rather
    // than by a new reading.
    main()->UpdateDiskSpace();
}

void SheetdeskTest::cleanup()
{
    // The desk goes first, while the server and the database it uses still exist.
    m_desk.reset();
    m_server.reset();
    m_db.reset();
    // Clears the providers so that a lambda capturing a finished test's locals by reference can
    // never be called later.
    DiskSpace::setProvider(nullptr);
    DeskModal::setHandler(nullptr);
}

QList<QJsonObject> SheetdeskTest::startRequests() const
{
    QList<QJsonObject> requests;
    // Keeps only StartScan frames and parses their JSON. The scanner-list request and any other
    // frames are skipped.
    for (const PeerWindow::Frame &frame : m_server->frames()) {
        if (frame.number == ToServer::StartScan)
            requests << QJsonDocument::fromJson(frame.data).object();
    }
    return requests;
}

// The server answers the scanner request with `names`, inside the request.
void SheetdeskTest::useScanners(const QByteArray &names)
{
    // Without the reset, the new window would be built while the old one still held the server
    // title.
    m_server.reset();
    m_server = std::make_unique<PeerWindow>(serverTitle());
    QVERIFY2(m_server->isListening(), qPrintable(m_server->errorString()));
    // Scripts the reply: a ZadeVudiList frame to the console carrying `names` as its data. The
    // click then sends the request.
    m_server->onFrame(ToServer::GetZadeVudiList, {consoleTitle(), ToConsole::ZadeVudiList, 0, names});
    form<QPushButton>("Btn_GetZadeVudis")->click();
}

void SheetdeskTest::startRequest_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<bool>("checkTicked");
    QTest::addColumn<bool>("redPen");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("type");

    // Type is 0 only for the start button with the first check not skipped. Skipping the check or
    // using the continue button gives 1. isReadRed is sent only for answer sheet type 4.
    QTest::newRow("normal, check") << 1 << 1 << false << false << "btnStartScan" << 0;
    QTest::newRow("normal, check skipped") << 1 << 1 << true << true << "btnStartScan" << 1;
    QTest::newRow("hand, check, red pen") << 1 << 4 << false << true << "btnStartScan" << 0;
    QTest::newRow("hand, continue, no red pen") << 1 << 4 << false << false << "Btn_ContinueScan" << 1;
    QTest::newRow("sheet, check") << 2 << 1 << false << true << "btnStartScan" << 0;
    QTest::newRow("sheet type 4, continue") << 2 << 4 << false << true << "Btn_ContinueScan" << 1;
}

void SheetdeskTest::startRequest()
{
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    QFETCH(bool, checkTicked);
    QFETCH(bool, redPen);
    QFETCH(QString, button);
    QFETCH(int, type);

    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    // A nonzero carried sheet count and a 9/9 batch, so the checks after the click can show that
    // both start over at zero.
    DeskGlobalData::g_iFirstCheckSheets = 2;
    MainWindowProbe(*main()).setBatch(9, 9);
    form<QCheckBox>("checkBox_FirstCheck")->setChecked(checkTicked);
    form<QCheckBox>("cBtn_HandReading")->setChecked(redPen);
    form<QPushButton>(button.toLatin1().constData())->click();

    const QList<QJsonObject> requests = startRequests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first();
    // The exact key set. QJsonObject::keys() returns keys in sorted order, so the expected list is
    // sorted before the comparison.
    QStringList keys = {"ExamId", "SchoolId", "SheetId", "SubjectId", "ScanImagePath", "ZadeVudiName",
                        "PageType", "PageNum", "Sheets", "answerSheetType", "Type"};
    if (answerSheetType == 4)
        keys << "isReadRed";
    keys.sort();
    QCOMPARE(request.keys(), keys);
    for (const char *text : {"ExamId", "SchoolId", "SheetId", "SubjectId", "ScanImagePath", "ZadeVudiName"})
        QVERIFY2(request.value(QLatin1String(text)).isString(), text);
    for (const char *number : {"PageType", "PageNum", "Sheets", "answerSheetType", "Type"})
        QVERIFY2(request.value(QLatin1String(number)).isDouble(), number);
    // The store path followed by the three context values from init().
    QCOMPARE(request.value("ScanImagePath").toString(), m_store->path() + QStringLiteral("/11/22/33"));
    QCOMPARE(request.value("ExamId").toString(), QStringLiteral("22"));
    // The first scanner of the list "A,B" that init() set up.
    QCOMPARE(request.value("ZadeVudiName").toString(), QStringLiteral("A"));
    QCOMPARE(request.value("Sheets").toInt(), sheets);
    QCOMPARE(request.value("Type").toInt(), type);
    if (answerSheetType == 4)
        QCOMPARE(request.value("isReadRed"), QJsonValue(redPen));

    // Both buttons start a batch of their own; the payload was indented.
    QCOMPARE(DeskGlobalData::g_iFirstCheckSheets, 0);
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{0, 0}));
    QCOMPARE(form<QLabel>("label_BathScan")->text(), QStringLiteral("本批次：已扫描0份，已处理0份"));
    QCOMPARE(form<QLabel>("label_BathScan_2")->text(), QStringLiteral("本批次：已扫描0份，已处理0份"));
    QVERIFY(m_server->frames().last().data.contains("\n    \""));
    // The wait form stays up while the console awaits the server's answer.
    QVERIFY(!wait()->isHidden());
}

void SheetdeskTest::batchLabelAfterAcceptedCheck_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QString>("label");
    // The three-sheet row expects the batch to hold 3 carried sheets (see the batch check below)
    // while both labels read 2.
    QTest::newRow("one sheet") << 1 << "本批次：已扫描1份，已处理1份";
    QTest::newRow("two sheets") << 2 << "本批次：已扫描2份，已处理2份";
    QTest::newRow("three sheets") << 3 << "本批次：已扫描2份，已处理2份";
}

// What the first check's accept does: the carried sheets, then a normal scan.
void SheetdeskTest::batchLabelAfterAcceptedCheck()
{
    QFETCH(int, sheets);
    QFETCH(QString, label);
    GlobalData::g_iSheetCount = sheets;
    DeskGlobalData::g_iFirstCheckSheets = sheets;
    // Called directly with false, as the first check's accept does. No button is involved.
    main()->OnBeginScan(false);
    QCOMPARE(startRequests().size(), 1);
    QCOMPARE(startRequests().first().value("Type").toInt(), 1);
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{sheets, 0}));
    QCOMPARE(form<QLabel>("label_BathScan")->text(), label);
    QCOMPARE(form<QLabel>("label_BathScan_2")->text(), label);
}

void SheetdeskTest::scannerList_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("two") << QByteArray("A,B") << QStringList{"A", "B"};
    // An empty reply still yields one blank item, not an empty list. Starting with that blank
    // scanner is refused with a popup.
    QTest::newRow("none") << QByteArray() << QStringList{""};
    // An empty name between two commas stays as an item of its own.
    QTest::newRow("an empty name kept") << QByteArray("A,,B") << QStringList{"A", "", "B"};
}

void SheetdeskTest::scannerList()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, items);
    useScanners(reply);
    const QList<PeerWindow::Frame> frames = m_server->frames();
    // Only the scanner request reached the server, and its data is this literal text.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].number, int(ToServer::GetZadeVudiList));
    QCOMPARE(frames[0].data, QByteArray("Get Scan Tool List"));

    auto *combo = form<QComboBox>("comBoxScanName");
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, items);

    form<QPushButton>("btnStartScan")->click();
    if (reply.isEmpty()) {
        // QTRY, because the popup may come only after the event loop runs.
        QTRY_COMPARE(m_popups.size(), 1);
        QCOMPARE(m_popups[0].text, QStringLiteral("扫描仪连接出现异常，请检查扫描仪是否连接正常"));
        QVERIFY(startRequests().isEmpty());
    } else {
        QCOMPARE(startRequests().size(), 1);
    }
}

void SheetdeskTest::storeFolder_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void SheetdeskTest::storeFolder()
{
    QFETCH(bool, chosen);
    QTemporaryDir other;
    m_chosenFolder = chosen ? other.path() : QString();
    // The two figures tell which folder was measured: 9000 for the chosen one, 5000 otherwise. The
    // lambda captures `other` by reference, and cleanup() removes it before `other` is gone.
    DiskSpace::setProvider([&](const QString &path) { return path == other.path() ? qint64(9000) : qint64(5000); });
    form<QPushButton>("btnChaImgPath")->click();

    QCOMPARE(m_folderRequests, 1);
    // A cancelled choice leaves the old store in place in the label, in the global and in the
    // Config row.
    const QString expected = chosen ? other.path() : m_store->path();
    QCOMPARE(form<QLabel>("LableStorePath")->text(), expected);
    QCOMPARE(GlobalData::g_strStorePath, expected);
    QCOMPARE(configStorePath(), expected);
    // A chosen folder is measured at once.
    QCOMPARE(form<QLabel>("label_ScanSpace")->text().contains("9000"), chosen);
}

void SheetdeskTest::missingStoreFolderRefused_data()
{
    QTest::addColumn<QString>("label");
    // A path that does not exist, an empty label and a label of only spaces are all refused the
    // same way.
    QTest::newRow("missing") << QStringLiteral("/nonexistent/store");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("   ");
}

void SheetdeskTest::missingStoreFolderRefused()
{
    QFETCH(QString, label);
    form<QLabel>("LableStorePath")->setText(label);
    form<QPushButton>("btnStartScan")->click();
    QTRY_COMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("当前图片存储目录不存在，请重新选择路径"));
    QVERIFY(startRequests().isEmpty());
}

void SheetdeskTest::diskSpace_data()
{
    QTest::addColumn<int>("aboveMinimum");
    QTest::addColumn<bool>("started");
    // The boundary: space exactly at the minimum is refused, so the start needs at least one MB
    // more.
    QTest::newRow("exactly the minimum") << 0 << false;
    QTest::newRow("below") << -1 << false;
    QTest::newRow("one MB more") << 1 << true;
}

void SheetdeskTest::diskSpace()
{
    QFETCH(int, aboveMinimum);
    QFETCH(bool, started);
    QVERIFY(minimumMB() > 0);
    // aboveMinimum is captured by reference; cleanup() clears the provider before it could dangle.
    DiskSpace::setProvider([&](const QString &) { return qint64(minimumMB() + aboveMinimum); });
    // Rejecting the warning means its change-folder button is not taken, which is why
    // m_folderRequests stays 0.
    m_okAnswer = 0;
    form<QPushButton>("btnStartScan")->click();
    QCOMPARE(startRequests().size(), started ? 1 : 0);
    if (started) {
        QVERIFY(m_popups.isEmpty());
        return;
    }
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("磁盘可用容量不足%1M，请及时更改存储路径或清理磁盘").arg(minimumMB()));
    QCOMPARE(m_popups[0].title, QStringLiteral("警告"));
    QCOMPARE(m_popups[0].okText, QStringLiteral("更改存储路径"));
    QVERIFY(!m_popups[0].cancelShown);
    QCOMPARE(m_folderRequests, 0);
    QVERIFY(wait()->isHidden());

    // The continue button judges by the space measured last.
    DiskSpace::setProvider([&](const QString &) { return qint64(minimumMB() + 500); });
    form<QPushButton>("Btn_ContinueScan")->click();
    QCOMPARE(m_popups.size(), 2);
    QVERIFY(startRequests().isEmpty());
}

void SheetdeskTest::estimates_data()
{
    QTest::addColumn<int>("pageType");
    QTest::addColumn<QString>("estimate");
    // Page type 0 halves the estimate. With 4800 MB the other types give a low figure of 4800 / 16
    // = 300, the same factor of 16 that storeSpaceIsTheProgramsShare checks.
    QTest::newRow("A3") << 0 << "当前最大可扫描：150-200人";
    QTest::newRow("8K") << 2 << "当前最大可扫描：300-400人";
    QTest::newRow("other") << 1 << "当前最大可扫描：300-400人";
}

void SheetdeskTest::estimates()
{
    QFETCH(int, pageType);
    QFETCH(QString, estimate);
    // The minimum must lie below 4800, or the first update below would fail.
    QVERIFY(minimumMB() < 4800);
    GlobalData::g_iPageType = pageType;
    // Three planned students, shown on the plan label.
    GlobalData::g_examStuList.resize(3);
    DiskSpace::setProvider([](const QString &) { return qint64(4800); });
    QVERIFY(main()->UpdateDiskSpace());
    QCOMPARE(form<QLabel>("label_ScanSpace")->text(), QStringLiteral("当前磁盘容量：4800 M"));
    QCOMPARE(form<QLabel>("label_CanScanNum")->text(), estimate);
    QCOMPARE(form<QLabel>("label_PlanScanNum")->text(), QStringLiteral("当前计划扫描人数：3人"));

    // Too little space keeps the last estimates.
    DiskSpace::setProvider([](const QString &) { return qint64(minimumMB()); });
    QVERIFY(!main()->UpdateDiskSpace());
    QCOMPARE(form<QLabel>("label_ScanSpace")->text(), QStringLiteral("当前磁盘容量：%1 M").arg(minimumMB()));
    QCOMPARE(form<QLabel>("label_CanScanNum")->text(), estimate);
}

void SheetdeskTest::missingStoreFolder_data()
{
    QTest::addColumn<QString>("appDir");   // below the temporary folder
    QTest::addColumn<QString>("store");    // below the temporary folder
    QTest::addColumn<bool>("started");
    // A new program folder: its default image folder does not exist yet.
    QTest::newRow("default folder made") << "program" << "program/ScanImage" << true;
    // A file where the program folder should be: nothing can be made there.
    QTest::newRow("default folder impossible") << "file" << "file/ScanImage" << false;
    // A chosen folder that went away is not made again.
    QTest::newRow("chosen folder gone") << "program" << "gone/store" << false;
}

void SheetdeskTest::missingStoreFolder()
{
    QFETCH(QString, appDir);
    QFETCH(QString, store);
    QFETCH(bool, started);
    // Uses the real disk. A missing path and an empty path both measure as 0 MB.
    DiskSpace::setProvider(nullptr);
    QVERIFY(DiskSpace::freeMB(m_store->path()) > 0);
    QCOMPARE(DiskSpace::freeMB(m_store->filePath(QStringLiteral("missing/deeper"))), qint64(0));
    QCOMPARE(DiskSpace::freeMB(QString()), qint64(0));

    // A plain file named "file" ensures that "file/ScanImage" cannot be created, while "program"
    // exists as a folder.
    QVERIFY(QDir(m_store->path()).mkpath(QStringLiteral("program")));
    QFile file(m_store->filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The program folder is swapped only for the click and restored before the checks, so a
    // failing check cannot leave it changed.
    const QString kept = GlobalData::appDir();
    GlobalData::setAppDir(m_store->filePath(appDir));
    GlobalData::g_strStorePath = m_store->filePath(store);
    form<QLabel>("LableStorePath")->setText(GlobalData::g_strStorePath);
    // Rejects the refusal notice so that no folder picker opens.
    m_okAnswer = 0;
    form<QPushButton>("btnStartScan")->click();
    GlobalData::setAppDir(kept);

    // The folder exists afterwards exactly when the scan was started.
    QCOMPARE(QFileInfo(GlobalData::g_strStorePath).isDir(), started);
    QCOMPARE(startRequests().size(), started ? 1 : 0);
    if (started) {
        QVERIFY(m_popups.isEmpty());
        // A folder made at start is measured afresh rather than shown as 0 MB.
        QVERIFY(form<QLabel>("label_ScanSpace")->text() != QStringLiteral("当前磁盘容量：0 M"));
        return;
    }
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("图片存储文件夹不存在且无法创建，请更改存储路径"));
    QCOMPARE(m_popups[0].okText, QStringLiteral("更改存储路径"));
}

// The server opened the database first and wrote the Config row with its
// program folder's default store, so the console never set its own program
// folder. The exam choice makes the folder, private, and measures its disk;
// the first scan starts without a folder chosen.
void SheetdeskTest::defaultFolderOfTheServersDatabase()
{
    // Uses the real folder beside the test binary and removes any ScanImage left there, so the run
    // starts without the folder.
    const QString program = QCoreApplication::applicationDirPath();
    const QString folder = program + QStringLiteral("/ScanImage");
    QVERIFY(!QFileInfo::exists(folder) || QDir(folder).removeRecursively());
    const QString kept = GlobalData::appDir();
    // An empty program folder, as when the console never set its own.
    GlobalData::setAppDir(QString());
    GlobalData::g_strStorePath = folder;
    form<QLabel>("LableStorePath")->setText(folder);
    DiskSpace::setProvider(nullptr);

    // Lets the window make and measure the folder. The free space is then read directly for
    // comparison.
    main()->UpdateDiskSpace();
    const qint64 after = DiskSpace::freeMB(folder);
    form<QPushButton>("btnStartScan")->click();
    GlobalData::setAppDir(kept);

    // The folder is removed before the checks so that a failure leaves nothing behind. Its
    // permission bits must be exactly 0700.
    struct stat st;
    const bool made = ::stat(QFile::encodeName(folder).constData(), &st) == 0;
    QDir(folder).removeRecursively();
    QVERIFY(made && S_ISDIR(st.st_mode));
    QCOMPARE(int(st.st_mode & 07777), 0700);
    const QString shown = form<QLabel>("label_ScanSpace")->text();
    // Takes the number between the full-width colon and the following space: "当前磁盘容量：4800 M" gives
    // 4800.
    const qint64 freeMB = shown.section(QStringLiteral("："), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
    // The disk's own figure: other work on the machine may move it a little
    // between the readings.
    QVERIFY2(freeMB > 0 && qAbs(freeMB - after) <= after / 100, qPrintable(shown));
    QVERIFY(m_popups.isEmpty());
    QCOMPARE(startRequests().size(), 1);
}

// The capacity shown and the students that fit count the space the program
// may write, not the space kept for the superuser (on a file system that
// keeps none the two are the same).
void SheetdeskTest::storeSpaceIsTheProgramsShare()
{
    DiskSpace::setProvider(nullptr);
    GlobalData::g_strStorePath = m_store->path();
    // Reads the disk just before and just after the update, so the shown figure can be checked
    // against a window around both readings.
    const QPair<qint64, qint64> before = availableAndFreeMB(m_store->path());
    main()->UpdateDiskSpace();
    const QPair<qint64, qint64> after = availableAndFreeMB(m_store->path());
    QVERIFY(before.first >= 0 && after.first >= 0);

    const QString space = form<QLabel>("label_ScanSpace")->text();
    const QString fit = form<QLabel>("label_CanScanNum")->text();
    const qint64 shownMB = space.section(QStringLiteral("："), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
    // Takes the number between the full-width colon and the dash, for example 300 from
    // "…：300-400人".
    const qint64 fitLow = fit.section(QStringLiteral("："), 1).section(QLatin1Char('-'), 0, 0).toLongLong();
    // Other work on the machine may move the figure a little between the readings.
    const qint64 slack = 256;
    // True when mb lies within 256 MB of the range spanned by the two available-space readings.
    const auto near = [&](qint64 mb) {
        return mb >= qMin(before.first, after.first) - slack && mb <= qMax(before.first, after.first) + slack;
    };
    const QString told = QStringLiteral("%1 / %2; available %3 MB of %4 MB free")
                             .arg(space, fit)
                             .arg(after.first)
                             .arg(after.second);
    QVERIFY2(near(shownMB), qPrintable(told));
    // The low estimate times 16 must be near the available space. With the page type 1 set in
    // init(), 4800 MB would give 300.
    QVERIFY2(near(fitLow * 16), qPrintable(told));
}

void SheetdeskTest::warningButtonChangesTheFolder()
{
    // Zero space forces the warning. It is accepted (m_okAnswer is 1), so its button opens the
    // folder picker, which answers with `other`.
    DiskSpace::setProvider([](const QString &) { return qint64(0); });
    QTemporaryDir other;
    m_chosenFolder = other.path();
    form<QPushButton>("btnStartScan")->click();
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_folderRequests, 1);
    QCOMPARE(GlobalData::g_strStorePath, other.path());
    // The operator starts again himself.
    QVERIFY(startRequests().isEmpty());
}

// "继续扫描" on an empty tray: the scanner stops before a page. After the
// notice the batch shown before stays, its line and counts, on the batch's
// panel.
void SheetdeskTest::emptyTrayKeepsTheBatch()
{
    MainWindowProbe probe(*main());
    // A 6/6 batch is shown on the statistics panel before the continue.
    probe.setBatch(6, 6);
    main()->SwitchScanInfoPanel(true);
    main()->ShowThisBatchNum();
    const QString batchLine = form<QLabel>("label_BathScan")->text();
    // The server accepts the start, then reports completion and drained recognition with empty
    // data, as for a scan that fed no page.
    m_server->onFrame(ToServer::StartScan, {consoleTitle(), ToConsole::StartScanResult, 0, "1"});
    form<QPushButton>("Btn_ContinueScan")->click();
    QCOMPARE(startRequests().size(), 1);
    for (int number : {ToConsole::ScanComplete, ToConsole::RecognitionDrained})
        QVERIFY(m_server->send({consoleTitle(), number, 0, {}}));

    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("扫描仪中未找到纸张，请放入答题卡后重新扫描"));
    QCOMPARE(probe.batch(), (QList<int>{6, 6}));
    QCOMPARE(form<QLabel>("label_BathScan")->text(), batchLine);
    // The start panel stays hidden and the continue button stays visible, so the operator can load
    // paper and continue.
    QVERIFY(form("widget_2")->isHidden());
    QVERIFY(!form("Btn_ContinueScan")->isHidden());
    QVERIFY(DeskTest::screenshot(main(), QStringLiteral("scan"), QStringLiteral("batch_after_empty_tray.png")));
}

void SheetdeskTest::noServerLeavesNoWaitForm()
{
    // With no server window listening, the start request has nowhere to go.
    m_server.reset();
    MainWindowProbe(*main()).setBatch(7, 6);
    form<QLabel>("label_BathScan")->setText(QStringLiteral("before"));
    form<QPushButton>("btnStartScan")->click();
    QTRY_COMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, DeskGlobalData::scanServiceDownText());
    QVERIFY(wait()->isHidden());
    // The batch and its label are untouched, so the start stopped before resetting them.
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{7, 6}));
    QCOMPARE(form<QLabel>("label_BathScan")->text(), QStringLiteral("before"));
}

void SheetdeskTest::noCardReadNoScan()
{
    MainWindowProbe(*main()).setAnswerCardRead(false);
    // Both buttons are refused with the same notice while no answer card has been read.
    for (const char *button : {"btnStartScan", "Btn_ContinueScan"}) {
        m_popups.clear();
        form<QPushButton>(button)->click();
        QTRY_COMPARE(m_popups.size(), 1);
        QCOMPARE(m_popups[0].text, QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));
    }
    // Only the scanner request of init() reached the server.
    QCOMPARE(m_server->frames().size(), 1); // the scanner request of init() only
    QVERIFY(wait()->isHidden());
}

void SheetdeskTest::screenshot()
{
    // 320 planned students and 48000 MB give the figures shown in the picture.
    GlobalData::g_examStuList.resize(320);
    DiskSpace::setProvider([](const QString &) { return qint64(48000); });
    main()->SwitchScanInfoPanel(false);
    main()->UpdateDiskSpace();
    main()->show();
    QVERIFY(DeskTest::screenshot(main(), QStringLiteral("scan"), QStringLiteral("scan-start.png")));
    main()->hide();
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_scanstart.moc"
