// The console's handling of the scan server's messages, sent by a peer
// window to "Marlune登录程序": scan start and progress, the first check of
// freshly scanned sheets, the page-count check when recognition drains,
// uploads, re-recognition and the throughput line.
#include "DeskDb.h"
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "DiskSpace.h"
#include "FileLogger.h"
#include "FirstCheckSheets.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVFirstCheck.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "LogFiles.h"
#include "MainWindowProbe.h"
#include "PeerWindow.h"
#include "RuntimeDir.h"
#include "Sheetdesk.h"
#include "ShownPopup.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

using FormWidgets::child;
using namespace WindowProtocol;

namespace {

// Message 12 of a stored sheet of the fixture's exam.
QByteArray stored(const QString &sysid, int scanType, int errorType, int page, const QString &guid = QString())
{
    // Each field's value comes from the fixture or the arguments. An empty guid is still sent as
    // an empty "zsguid".
    const QJsonObject object{{"ExamId", DataFixture::kExam},  {"SchoolId", DataFixture::kSchool},
                             {"SubjectId", DataFixture::kSubject}, {"Sysid", sysid},
                             {"zsguid", guid},                     {"ScanType", scanType},
                             {"ErrorType", errorType},             {"PageSheet", page}};
    // The indented form gives a multi-line payload, as the reception log must handle.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// A ScanInfo row for one student page. Fields not set here keep DataFixture::Page's defaults.
DataFixture::Page page(const QString &stusysid, int number, int errorCode = 0)
{
    DataFixture::Page p;
    p.stusysid = stusysid;
    p.page = number;
    p.errorCode = errorCode;
    return p;
}

// State 1 is the default. A caller passes 2, as partialStudentReset does, to make a row that must
// survive a reset. Every row gets the same two OCR image paths.
DataFixture::ErrorRow errorRow(const QString &stusysid, int errorCode, int state = 1)
{
    DataFixture::ErrorRow row;
    row.stusysid = stusysid;
    row.errorCode = errorCode;
    row.state = state;
    row.ocrImagepath = QStringLiteral("e1.png,e2.png");
    return row;
}

// With images false the sheet has no image path, which the "no images" pairing row expects to be
// refused.
ScanItemInfo sheet(int pageSheet, bool images = true)
{
    ScanItemInfo item;
    item.pageSheet = pageSheet;
    if (images)
        item.imagePaths << QStringLiteral("p%1.png").arg(pageSheet);
    return item;
}

// Server messages in the order sent: (number, payload).
using Messages = QList<QPair<int, QByteArray>>;

// Counts matching lines across all log files. Rows compare against a count taken before they act,
// since earlier rows' lines remain.
int linesWith(const QString &text)
{
    return LogFiles::linesWith(text).size();
}

} // namespace

using Sheets = QList<ScanItemInfo>;
using Verdicts = QList<int>;
// Lets QList<ScanItemInfo>, the Sheets alias, be used as a QTest data column.
Q_DECLARE_METATYPE(ScanItemInfo)

// The console's application object's test class: a friend of Sheetdesk.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startScanResult_data();
    void startScanResult();
    void scannerListAndScanCount();
    void scanComplete_data();
    void scanComplete();
    void recognitionDrained_data();
    void recognitionDrained();
    void emptyFeederTold_data();
    void emptyFeederTold();
    void waitHoldsWhileTheScannerRuns();
    void closingDuringAScan_data();
    void closingDuringAScan();
    void uploadFinished_data();
    void uploadFinished();
    void uploadProgress_data();
    void uploadProgress();
    void otherMessagesOnlyLogged_data();
    void otherMessagesOnlyLogged();
    void receptionLineMasksAndCaps();
    void errorText();
    void diskSpaceMessage_data();
    void diskSpaceMessage();
    void diskSpaceMessagesOpenOneBox();
    void reRecognitionAndSysIdAnswers_data();
    void reRecognitionAndSysIdAnswers();
    void normalScanSheet();
    void firstCheckOneSheet();
    void firstCheckRefused_data();
    void firstCheckRefused();
    void firstCheckSheetMode();
    void firstCheckSheetModeRefused();
    void pairing_data();
    void pairing();
    void partialStudentReset_data();
    void partialStudentReset();
    void partialStudentResetFails();
    void partialStudentOfThreeSheets();
    void throughputLine();
    void timerSilentBeforeTheFirstScan();
    void messagesHandledWhileTheCheckIsOpen();

private:
    // These accessors reach Sheetdesk's private members through the friendship noted above.
    JVMainWindows *main() const { return m_desk->m_pMainWindow; }
    JVWait *wait() const { return m_desk->m_pWait; }
    // Returns a reference so rows can set the scan-idle flag before sending a message, then read
    // how the handler changed it.
    int &idle() const { return m_desk->m_scanIdle; }
    const FirstCheckSheets &pending() const { return m_desk->m_pendingSheets; }
    void onTimeOut() const { m_desk->OnTimeOut(); }
    template<typename T = QWidget>
    T *form(const char *name) const
    {
        return child<T>(main(), name);
    }
    QString waitText() const { return wait()->findChild<QLabel *>(QStringLiteral("label_Test"))->text(); }
    // True when "widget_2" is hidden. Rows compare it against whether the statistics panel was
    // expected to be kept.
    bool statisticsShown() const { return form("widget_2")->isHidden(); }
    // From the server's window, as the server sends it.
    void send(int number, const QByteArray &data = QByteArray());

    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<PeerWindow> m_server;
    std::unique_ptr<Sheetdesk> m_desk;
    // One entry per dialog other than a first check, in the order opened. The text of each entry
    // is what rows compare.
    QList<ShownPopup> m_popups;
    // Counts first-check dialogs; each one is rejected by the handler set up in init.
    int m_firstChecks = 0;
    std::function<void(JVFirstCheck *)> m_onFirstCheck;
    // Runs while a popup is open, before it is answered.
    std::function<void()> m_onPopup;
};

// A private IPC namespace keeps this run's peer windows apart from other processes'. The disk
// provider reports 0 free bytes for every path, which diskSpaceMessage relies on.
void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    FileLogger::createLogFolder();
    DiskSpace::setProvider([](const QString &) { return qint64(0); });
}

void SheetdeskTest::cleanupTestCase()
{
    // The runtime folder is removed once, after every row.
    QDir(RuntimeDir::path()).removeRecursively();
}

void SheetdeskTest::init()
{
    m_popups.clear();
    m_firstChecks = 0;
    m_onFirstCheck = nullptr;
    m_onPopup = nullptr;
    // Every modal request is answered at once, so no row blocks. Non-dialog requests get an empty
    // answer. First-check dialogs are counted, passed to m_onFirstCheck, then rejected. Other
    // dialogs are recorded, m_onPopup runs while they are open, then they are accepted.
    DeskModal::setHandler([this](const DeskModal::Request &request) {
        if (request.kind != DeskModal::Request::Dialog)
            return QString();
        if (auto *check = qobject_cast<JVFirstCheck *>(request.dialog)) {
            ++m_firstChecks;
            if (m_onFirstCheck)
                m_onFirstCheck(check);
            check->reject();
            return QString();
        }
        m_popups << ShownPopup::of(request.dialog);
        if (m_onPopup)
            m_onPopup();
        ShownPopup::accept(request.dialog);
        return QString();
    });
    m_db = std::make_unique<DeskDb>();
    QVERIFY(m_db->isOpen());
    // These globals are static and rows change them, so each row starts from zero and a fresh
    // throughput record.
    DeskGlobalData::g_iFirstCheckSheets = 0;
    GlobalData::g_scanThroughput = GlobalData::ScanThroughput();
    // The server's peer window must be listening before the console is built, so the console finds
    // it from its start.
    m_server = std::make_unique<PeerWindow>(serverTitle());
    QVERIFY2(m_server->isListening(), qPrintable(m_server->errorString()));
    m_desk = std::make_unique<Sheetdesk>();
    QVERIFY(!m_desk->startFailed());
}

void SheetdeskTest::cleanup()
{
    // Teardown runs in the reverse of init's order: the console goes before the peer window and
    // the database it used. The modal handler is cleared last.
    m_desk.reset();
    m_server.reset();
    m_db.reset();
    DeskModal::setHandler(nullptr);
}

void SheetdeskTest::send(int number, const QByteArray &data)
{
    // A frame is (addressee title, number, 0, payload). A failed send fails the current row.
    QVERIFY(m_server->send({consoleTitle(), number, 0, data}));
}

void SheetdeskTest::startScanResult_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("warning");
    // "1" means started and "2" is the scanner-selection failure. Anything else, even text that is
    // not a number, gives the start-failure warning.
    QTest::newRow("failed") << QByteArray("0") << "启动扫描失败";
    QTest::newRow("no such scanner") << QByteArray("2") << "选择扫描仪失败";
    QTest::newRow("not a number") << QByteArray("abc") << "启动扫描失败";
    QTest::newRow("started") << QByteArray("1") << QString();
}

void SheetdeskTest::startScanResult()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, warning);
    // The state is set opposite to each outcome so the handler's change is visible. A started row
    // begins idle at 1 and must end at 0. The panel starts in the other state from the one
    // expected.
    const bool started = warning.isEmpty();
    idle() = started ? 1 : 0;
    main()->SwitchScanInfoPanel(!started);
    send(ToConsole::StartScanResult, answer);

    // Exactly one reception line carries the payload. " Type:0" is the frame's third field.
    QCOMPARE(linesWith(QStringLiteral("[Sheetdesk::nativeEven]:nativeEvent strMessage:") + answer + " Type:0"), 1);
    QCOMPARE(statisticsShown(), started);
    QCOMPARE(idle(), 0);
    if (started) {
        QVERIFY(m_popups.isEmpty());
        QVERIFY(!wait()->isHidden());
        QCOMPARE(waitText(), QStringLiteral("正在扫描…"));
        return;
    }
    // A failure raises exactly one warning popup, whose text is the row's warning, and the wait
    // form is hidden.
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].title, QStringLiteral("警告"));
    QCOMPARE(m_popups[0].text, warning);
    QVERIFY(wait()->isHidden());
}

void SheetdeskTest::scannerListAndScanCount()
{
    // The scanner list is comma-separated: "A,B" fills two combo entries, the second being "B".
    send(ToConsole::ZadeVudiList, "A,B");
    QCOMPARE(form<QComboBox>("comBoxScanName")->count(), 2);
    QCOMPARE(form<QComboBox>("comBoxScanName")->itemText(1), QStringLiteral("B"));

    // With one sheet carried over from the first check, a scan count of 4 gives 4 + 1 = 5 scanned.
    // Both batch labels show 5 scanned and 0 processed.
    DeskGlobalData::g_iFirstCheckSheets = 1;
    send(ToConsole::ScanCount, "4");
    QCOMPARE(MainWindowProbe(*main()).batch().first(), 5);
    QCOMPARE(form<QLabel>("label_BathScan")->text(), QStringLiteral("本批次：已扫描5份，已处理0份"));
    QCOMPARE(form<QLabel>("label_BathScan_2")->text(), QStringLiteral("本批次：已扫描5份，已处理0份"));
}

void SheetdeskTest::scanComplete_data()
{
    QTest::addColumn<int>("scanIdle");
    QTest::newRow("scanning") << 0;
    QTest::newRow("idle") << 1;
}

void SheetdeskTest::scanComplete()
{
    QFETCH(int, scanIdle);
    // The idle flag is set again after the start because handling the start resets it to 0.
    idle() = scanIdle;
    send(ToConsole::StartScanResult, "1");
    idle() = scanIdle;
    send(ToConsole::ScanComplete);
    // While scanning (idle 0), message 4 keeps the wait open and switches it to the processing
    // text. When idle (1), message 4 hides the wait.
    QCOMPARE(wait()->isHidden(), scanIdle == 1);
    if (scanIdle == 0)
        QCOMPARE(waitText(), QStringLiteral("正在处理…"));
}

void SheetdeskTest::recognitionDrained_data()
{
    QTest::addColumn<int>("scanned");
    QTest::addColumn<bool>("panelKept");
    QTest::newRow("sheets scanned") << 3 << true;
    QTest::newRow("nothing scanned") << 0 << false;
}

void SheetdeskTest::recognitionDrained()
{
    QFETCH(int, scanned);
    QFETCH(bool, panelKept);
    send(ToConsole::StartScanResult, "1");
    // The batch counts both scanned and processed sheets. The panel is kept only when the batch
    // counted any sheets (3 here), not when it is 0.
    MainWindowProbe(*main()).setBatch(scanned, scanned);
    // A failed page store sends 13 before the job's 4 and 13.
    for (int number : {ToConsole::RecognitionDrained, ToConsole::ScanComplete, ToConsole::RecognitionDrained})
        send(number);
    // However many 13s arrive, the job ends once: idle returns to 1, the wait is hidden, and no
    // popup opens.
    QCOMPARE(idle(), 1);
    QVERIFY(wait()->isHidden());
    QCOMPARE(statisticsShown(), panelKept);
    QVERIFY(m_popups.isEmpty());
}

// A job whose scanner stopped before any page was stored found no paper.
void SheetdeskTest::emptyFeederTold_data()
{
    QTest::addColumn<Messages>("messages");
    QTest::addColumn<QStringList>("told");
    const QString noPaper = QStringLiteral("扫描仪中未找到纸张，请放入答题卡后重新扫描");
    const QByteArray jam = "扫描仪卡纸，扫描已停止，本次已扫描0份。请取出卡住的答题卡后，从本次第1份答题卡起重新放入扫描仪继续扫描";
    // A job with a 4 and a 13 but no count and no stored page shows only the no-paper text.
    QTest::newRow("empty feeder") << Messages{{ToConsole::ScanComplete, {}}, {ToConsole::RecognitionDrained, {}}}
                                  << QStringList{noPaper};
    // One counted sheet is enough to keep the no-paper text from showing.
    QTest::newRow("sheets counted") << Messages{{ToConsole::ScanCount, "1"},
                                                {ToConsole::ScanComplete, {}},
                                                {ToConsole::RecognitionDrained, {}}}
                                    << QStringList();
    // An early 13 from a failed page store also keeps the no-paper text from showing.
    QTest::newRow("failed page store") << Messages{{ToConsole::RecognitionDrained, {}},
                                                   {ToConsole::ScanComplete, {}},
                                                   {ToConsole::RecognitionDrained, {}}}
                                       << QStringList();
    // The server told why its first page failed; the job's 13 and the
    // recognition's 4 crossed.
    QTest::newRow("scanner failure told") << Messages{{ToConsole::ShowErrorMsg, jam},
                                                      {ToConsole::ScanComplete, {}},
                                                      {ToConsole::RecognitionDrained, {}},
                                                      {ToConsole::RecognitionDrained, {}}}
                                          << QStringList{QString::fromUtf8(jam)};
}

void SheetdeskTest::emptyFeederTold()
{
    QFETCH(Messages, messages);
    QFETCH(QStringList, told);
    send(ToConsole::StartScanResult, "1");
    for (const auto &message : messages)
        send(message.first, message.second);
    QCOMPARE(idle(), 1);
    QVERIFY(wait()->isHidden());
    QStringList shown;
    // Popup texts are collected in the order they opened, so the list must match the row exactly.
    for (const ShownPopup &popup : qAsConst(m_popups))
        shown << popup.text;
    QCOMPARE(shown, told);
    // The next job of the same console tells its own outcome.
    m_popups.clear();
    send(ToConsole::StartScanResult, "1");
    send(ToConsole::ScanCount, "1");
    send(ToConsole::ScanComplete);
    send(ToConsole::RecognitionDrained);
    QVERIFY(m_popups.isEmpty());
}

// While the scanner runs, Escape leaves the wait form over the controls;
// the close button stays above it.
void SheetdeskTest::waitHoldsWhileTheScannerRuns()
{
    // The window must be exposed before key clicks and childAt give meaningful answers.
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    send(ToConsole::StartScanResult, "1");
    QVERIFY(!wait()->isHidden());
    QTest::keyClick(main(), Qt::Key_Escape);
    QVERIFY(!wait()->isHidden());
    auto *close = form<QPushButton>("Btn_close");
    // childAt at the close button's centre returns the button itself, so the wait form does not
    // cover it.
    QCOMPARE(main()->childAt(close->geometry().center()), close);

    // After the scan completes, the console is still processing, and Escape still leaves the wait
    // form in place.
    send(ToConsole::ScanComplete);
    QTest::keyClick(main(), Qt::Key_Escape);
    QVERIFY(!wait()->isHidden());
    send(ToConsole::RecognitionDrained);
    // Other waits still give way to Escape.
    QMetaObject::invokeMethod(main(), "OnShowMsg", Q_ARG(QString, QStringLiteral("…")));
    QVERIFY(!wait()->isHidden());
    QTest::keyClick(main(), Qt::Key_Escape);
    QVERIFY(wait()->isHidden());
    main()->hide();
}

// Closing while the scanner runs says so in the question; staying keeps the
// scan's wait. Leaving stops the scan through the server, and the console
// waits with its wait form for the stopped job's 4 and then 13 (a failed
// page store sends a 13 before them) before it asks the launcher to end the
// programs. The wait ends too when the server is gone or dies, and after its
// bound when the job does not end or the server does not answer at all.
void SheetdeskTest::closingDuringAScan_data()
{
    QTest::addColumn<bool>("leave");
    QTest::addColumn<QString>("server"); // "answers", "absent", "dies", "hangs"
    QTest::addColumn<QList<int>>("sentDuringWait");
    QTest::addColumn<QString>("logged");
    // Each text follows the "[Sheetdesk::stopScanBeforeLeaving]:" prefix in the leave line. The
    // 400 ms in the third text matches the bound this test sets below.
    const QString ended = QStringLiteral("scan stopped, every page taken stored");
    const QString gone = QStringLiteral("the scan service ended before the scan job");
    const QString late = QStringLiteral("the scan job did not end within 400 ms");
    QTest::newRow("stay") << false << "answers" << QList<int>{} << QString();
    // The stopped job sends its 4 and then its 13, which ends the wait with the "stopped" line.
    QTest::newRow("job ends") << true << "answers" << QList<int>{4, 13} << ended;
    QTest::newRow("failed page store first") << true << "answers" << QList<int>{13, 4, 13} << ended;
    // Only a 4 arrives and never the 13, so the wait runs out at its 400 ms bound.
    QTest::newRow("no end within the bound") << true << "answers" << QList<int>{4} << late;
    QTest::newRow("server not running") << true << "absent" << QList<int>{} << gone;
    QTest::newRow("server dies") << true << "dies" << QList<int>{} << gone;
    // Acknowledgements stay held and nothing is sent, so only the bound ends the wait.
    QTest::newRow("server never answers") << true << "hangs" << QList<int>{} << late;
}

void SheetdeskTest::closingDuringAScan()
{
    QFETCH(bool, leave);
    QFETCH(QString, server);
    QFETCH(QList<int>, sentDuringWait);
    QFETCH(QString, logged);
    // The launcher's window receives the console's request to end the programs: frame 9 once the
    // wait is over.
    PeerWindow launcher(launcherTitle());
    QVERIFY(launcher.isListening());
    main()->show();
    send(ToConsole::StartScanResult, "1");
    // The bound is set after the start so the rows that time out finish in 400 ms.
    m_desk->m_leaveWaitMs = 400;
    // For "dies" and "hangs" the server holds its acknowledgements, so the console's stop request
    // stays unanswered.
    if (server == QLatin1String("absent"))
        m_server.reset();
    else
        m_server->holdAcknowledgements(server != QLatin1String("answers"));

    // What the wait showed, and whether the launcher heard of the leave, as
    // each of the server's messages was handled.
    QStringList waitTexts;
    bool launcherToldEarly = false;
    bool stopReceived = false;
    // For a holding server, this first waits until the stop request is held, and skips the rest if
    // it never is. The first frame the server gets must be StopScan. Wait texts are recorded
    // before and after each message. launcherToldEarly turns true if frame 9 reached the launcher
    // before the last message.
    const auto duringWait = [&] {
        if (m_server && server != QLatin1String("answers") && !m_server->waitUntilHolding())
            return;
        stopReceived = m_server && m_server->waitForFrames(1)
            && m_server->frames().first().number == int(ToServer::StopScan);
        waitTexts << (wait()->isHidden() ? QStringLiteral("hidden") : waitText());
        for (int number : qAsConst(sentDuringWait)) {
            QVERIFY(m_server->send({consoleTitle(), number, 0, QByteArray()}));
            waitTexts << (wait()->isHidden() ? QStringLiteral("hidden") : waitText());
            launcherToldEarly = launcherToldEarly || !launcher.frames().isEmpty();
        }
        if (server == QLatin1String("dies"))
            m_server.reset();
    };
    // The wait's steps go with this row.
    QObject rowContext;
    // This handler replaces init's: "Btn_OK" leaves and "Btn_Ccancle" stays. Only the first popup,
    // the question, schedules the wait's steps.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        m_popups << ShownPopup::of(request.dialog);
        auto *button = request.dialog->findChild<QAbstractButton *>(leave ? QStringLiteral("Btn_OK")
                                                                          : QStringLiteral("Btn_Ccancle"));
        button->click();
        // Runs in the console's wait, once the question is answered.
        if (leave && m_popups.size() == 1)
            QTimer::singleShot(0, &rowContext, duringWait);
        return QString();
    });
    // The log files outlive the rows before.
    const QString leaveLine = QStringLiteral("[Sheetdesk::stopScanBeforeLeaving]:") + logged;
    // The count is taken before closing; the leave must add exactly one line to it.
    const int leaveLines = linesWith(leaveLine);
    QElapsedTimer clock;
    clock.start();
    form<QPushButton>("Btn_close")->click();
    QTRY_COMPARE(m_popups.size(), 1);
    QVERIFY(m_popups[0].text.contains(QStringLiteral("扫描")));
    QVERIFY(m_popups[0].text.endsWith(QStringLiteral("确定退出软件吗？")));
    // Staying keeps the scan's wait text after 100 ms, and neither the launcher nor the server
    // gets any frame.
    if (!leave) {
        QTest::qWait(100);
        QVERIFY(!wait()->isHidden());
        QCOMPARE(waitText(), QStringLiteral("正在扫描…"));
        QVERIFY(launcher.frames().isEmpty());
        QVERIFY(m_server->frames().isEmpty());
        main()->hide();
        return;
    }
    // The launcher is told only after the wait ends. The check on launcherToldEarly shows the
    // console did not ask before its wait was over.
    QVERIFY(launcher.waitForFrames(1));
    QCOMPARE(launcher.frames().at(0).number, 9);
    QVERIFY(!launcherToldEarly);
    QCOMPARE(m_popups.size(), 1);
    QVERIFY(wait()->isHidden());
    QCOMPARE(linesWith(leaveLine), leaveLines + 1);
    // The rows that time out must have lasted at least the 400 ms bound.
    if (logged.contains(QLatin1String("did not end")))
        QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    // With no server there are no frames or wait texts to check.
    if (server == QLatin1String("absent"))
        return;
    QVERIFY(stopReceived);
    // waitTexts[0] is recorded before any message, when the wait already shows the stopping text.
    QCOMPARE(waitTexts.value(0), QStringLiteral("正在停止扫描…"));
    // After a 4 the wait switches to the processing text. For {13, 4, 13} the 4 is at index 1, so
    // its text is at index 2.
    if (sentDuringWait.contains(ToConsole::ScanComplete))
        QCOMPARE(waitTexts.value(sentDuringWait.indexOf(ToConsole::ScanComplete) + 1), QStringLiteral("正在处理…"));
    // Held acknowledgements are let go so no send is left waiting when cleanup destroys the peer
    // window.
    if (m_server)
        m_server->holdAcknowledgements(false);
    if (m_server && server == QLatin1String("hangs"))
        m_server->release();
    main()->hide();
}

void SheetdeskTest::uploadFinished_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    // The mode picks which counter of entriesPerMode must be 1. Answer-sheet type 4 still loads
    // the normal lists; two sheets per student select sheet mode.
    QTest::addColumn<int>("mode"); // 0 normal, 2 sheet
    QTest::newRow("normal") << 1 << 1 << 0;
    QTest::newRow("hand loads the normal lists") << 1 << 4 << 0;
    QTest::newRow("sheet") << 2 << 1 << 2;
}

void SheetdeskTest::uploadFinished()
{
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    QFETCH(int, mode);
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    // One ScanInfo row and one error row give the lists something to load.
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 1)));
    QVERIFY(m_db->addScanInfoError(errorRow(QStringLiteral("s2"), 1)));
    m_desk->ShowWaitForm(0, 0, QStringLiteral("正在上传学生信息…"), true);
    send(ToConsole::UploadFinished);

    QList<int> entries = {0, 0, 0};
    entries[mode] = 1;
    QCOMPARE(MainWindowProbe(*main()).entriesPerMode(), entries);
    // Counter 4 holds the planned total, which the total label shows followed by "人".
    const int planned = MainWindowProbe(*main()).counters().at(4);
    QVERIFY(planned > 0);
    QCOMPARE(form<QLabel>("label_ScanTotalNum")->text(), QStringLiteral("%1人").arg(planned));
    QVERIFY(wait()->isHidden());
}

void SheetdeskTest::uploadProgress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("progress");
    // The payload is read as a number into the progress bar; an empty payload gives 0.
    QTest::newRow("500") << QByteArray("500") << 500;
    QTest::newRow("empty") << QByteArray() << 0;
}

void SheetdeskTest::uploadProgress()
{
    QFETCH(QByteArray, text);
    QFETCH(int, progress);
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 0)));
    QVERIFY(m_db->addScanInfoError(errorRow(QStringLiteral("s2"), 1)));
    m_desk->ShowWaitForm(0, 0, QStringLiteral("正在上传学生信息…"), true);
    send(ToConsole::UploadProgress, text);
    QCOMPARE(wait()->findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->value(), progress);
    // Progress keeps the wait open, loads the normal lists once, and shows the single ScanInfo row
    // as the total.
    QVERIFY(!wait()->isHidden());
    QCOMPARE(MainWindowProbe(*main()).entriesPerMode().first(), 1);
    QCOMPARE(form<QLabel>("label_ScanTotalNum")->text(), QStringLiteral("1人"));
}

void SheetdeskTest::otherMessagesOnlyLogged_data()
{
    QTest::addColumn<int>("number");
    // These numbers have no handler beyond the reception line.
    QTest::newRow("8") << 8;
    QTest::newRow("7") << 7;
    QTest::newRow("20") << 20;
    QTest::newRow("1") << 1;
}

void SheetdeskTest::otherMessagesOnlyLogged()
{
    QFETCH(int, number);
    main()->SwitchScanInfoPanel(true);
    m_desk->ShowWaitForm(0, 0, QStringLiteral("kept"), false);
    send(number, "payload");
    // The reception line has the form "nativeEvent strMessage:<payload> Type:<number>".
    QCOMPARE(linesWith(QStringLiteral("nativeEvent strMessage:payload Type:%1").arg(number)), 1);
    QVERIFY(m_popups.isEmpty());
    QVERIFY(!wait()->isHidden());
    QCOMPARE(waitText(), QStringLiteral("kept"));
    // The popups, the wait's text and the panel all stay as they were before the message.
    QVERIFY(statisticsShown());
}

// The one reception line masks a session pair and shows a binary block's
// control bytes as ".", for any number.
void SheetdeskTest::receptionLineMasksAndCaps()
{
    // Both session values are replaced by six asterisks, and no log line contains the word
    // "secret".
    send(99, R"({"SessionKey":"k-secret","SessionValue":"v-secret"})");
    QCOMPARE(linesWith(QStringLiteral(R"(nativeEvent strMessage:{"SessionKey":"******","SessionValue":"******"} Type:99)")),
             1);
    QCOMPARE(linesWith(QStringLiteral("secret")), 0);
    // Three NUL bytes become "..." before the x's. The 3003-byte payload is cut short, and its
    // full length is given before the type.
    send(98, QByteArray(3, '\0') + QByteArray(3000, 'x'));
    QCOMPARE(linesWith(QStringLiteral("nativeEvent strMessage:...xxx")), 1);
    QCOMPARE(linesWith(QStringLiteral("...(3003 bytes) Type:98")), 1);
}

void SheetdeskTest::errorText()
{
    // Two scanned and one processed: the error message refreshes the batch label from these
    // counts.
    MainWindowProbe(*main()).setBatch(2, 1);
    m_desk->ShowWaitForm(0, 0, QStringLiteral("正在上传学生信息…"), true);
    // The payload is shown verbatim in a prompt titled "提示", and the wait form is hidden.
    send(ToConsole::ShowErrorMsg, "网络异常，获取考试失败，请重新选择考试!");
    QCOMPARE(form<QLabel>("label_BathScan")->text(), QStringLiteral("本批次：已扫描2份，已处理1份"));
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].title, QStringLiteral("提示"));
    QCOMPARE(m_popups[0].text, QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));
    QVERIFY(wait()->isHidden());
}

void SheetdeskTest::diskSpaceMessage_data()
{
    QTest::addColumn<int>("carried");
    QTest::addColumn<bool>("panelKept");
    QTest::newRow("no sheets carried") << 0 << false;
    QTest::newRow("a checked sheet carried") << 1 << true;
}

void SheetdeskTest::diskSpaceMessage()
{
    QFETCH(int, carried);
    QFETCH(bool, panelKept);
    // The store folder is there; its disk was never measured (0 MB free).
    QVERIFY(QDir().mkpath(GlobalData::g_strStorePath));
    send(ToConsole::StartScanResult, "1");
    DeskGlobalData::g_iFirstCheckSheets = carried;
    send(ToConsole::CheckDiskSpace);
    // QTRY is needed because the warning opens after the send has returned, not during it.
    QTRY_COMPARE(m_popups.size(), 1);
    QVERIFY(m_popups[0].text.startsWith(QStringLiteral("磁盘可用容量不足")));
    // The warning ends the scan: idle is 1 and the wait is hidden. The panel stays only when
    // checked sheets were carried over.
    QCOMPARE(idle(), 1);
    QVERIFY(wait()->isHidden());
    QCOMPARE(statisticsShown(), panelKept);
}

// Repeats of the check while its warning is open are answered at once and
// open nothing more.
void SheetdeskTest::diskSpaceMessagesOpenOneBox()
{
    // open is the nesting depth of warnings, and most is its highest value. sent starts at 1 for
    // the first message, so the loop adds 999 more.
    int open = 0;
    int most = 0;
    int sent = 1;
    bool answered = true;
    m_onPopup = [&] {
        most = qMax(most, ++open);
        // Each repeat is sent while the first warning is open and must be acknowledged within 5000
        // ms. The loop stops early if a second warning nests or a send goes unanswered.
        for (; sent < 1000 && most == 1 && answered; ++sent)
            answered = m_server->send({consoleTitle(), ToConsole::CheckDiskSpace, 0, QByteArray()}, 5000);
        --open;
    };
    send(ToConsole::CheckDiskSpace);
    QTRY_COMPARE(m_popups.size(), 1);
    QTest::qWait(100);
    QVERIFY(answered);
    QCOMPARE(sent, 1000);
    QCOMPARE(most, 1);
    QCOMPARE(m_popups.size(), 1);
}

void SheetdeskTest::reRecognitionAndSysIdAnswers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    // Message 15 with "1" or "0" gives a success or failure prompt. Message 17 with an empty
    // payload gives none. Each of them hides the wait.
    QTest::newRow("re-recognised") << 15 << QByteArray("1") << "重新识别成功!";
    QTest::newRow("re-recognition failed")
        << 15 << QByteArray("0") << "重新识别失败，您可以尝试重试或删除该异常重新扫描!";
    QTest::newRow("admission number changed") << 17 << QByteArray() << QString();
}

void SheetdeskTest::reRecognitionAndSysIdAnswers()
{
    QFETCH(int, number);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    m_desk->ShowWaitForm(0, 0, QString(), false);
    send(number, answer);
    QVERIFY(wait()->isHidden());
    QCOMPARE(m_popups.size(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty()) {
        QCOMPARE(m_popups[0].title, QStringLiteral("提示"));
        QCOMPARE(m_popups[0].text, text);
    }
}

void SheetdeskTest::normalScanSheet()
{
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 0)));
    // An error row with code 3 for the same student feeds the label that counts such rows.
    QVERIFY(m_db->addScanInfoError(errorRow(QStringLiteral("s1"), 3)));
    MainWindowProbe(*main()).setBatch(1, 0);
    // ScanType 1 is a normal scan, so no first check opens. The message raises processed from 0 to
    // 1 and adds one page to the throughput record.
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 1, 1, 0));
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{1, 1}));
    QCOMPARE(GlobalData::g_scanThroughput.pages, 1);
    QCOMPARE(form<QLabel>("label_SID_ERRORNum")->text(), QStringLiteral("准考证号无法识别：1份"));
    QCOMPARE(form<QLabel>("label_BathScan")->text(), QStringLiteral("本批次：已扫描1份，已处理1份"));
    QCOMPARE(m_firstChecks, 0);
}

void SheetdeskTest::firstCheckOneSheet()
{
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 0)));
    // The window is moved so the check's position can be compared with it.
    main()->move(40, 30);
    send(ToConsole::StartScanResult, "1");
    QSize size;
    QPoint at;
    bool waitShown = true;
    // This runs while the check is open, capturing its size, its position and whether the wait was
    // still shown.
    m_onFirstCheck = [&](JVFirstCheck *check) {
        size = check->size();
        at = check->pos();
        waitShown = !wait()->isHidden();
    };
    // ScanType 0 asks for the first check. With one sheet per student it opens at once, 1080×710
    // at the main window's position, after the wait is hidden.
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 0));
    QCOMPARE(m_firstChecks, 1);
    QCOMPARE(size, QSize(1080, 710));
    QCOMPARE(at, main()->pos());
    QVERIFY(!waitShown);
    QVERIFY(m_popups.isEmpty());
    QVERIFY(wait()->isHidden());
    QVERIFY(pending().isEmpty());
}

void SheetdeskTest::firstCheckRefused_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("ocrImages");
    QTest::addColumn<int>("errorType");
    // Each row gives the same refusal: an unreadable sheet, a page with no OCR image, an unknown
    // ErrorType 2, or ErrorType 1 whose guid "none" matches no error row.
    QTest::newRow("unreadable sheet") << 1 << "ocr.png" << 0;
    QTest::newRow("no recognised image") << 0 << "" << 0;
    QTest::newRow("unknown row type") << 0 << "ocr.png" << 2;
    QTest::newRow("no such row") << 0 << "ocr.png" << 1;
}

void SheetdeskTest::firstCheckRefused()
{
    QFETCH(int, errorCode);
    QFETCH(QString, ocrImages);
    QFETCH(int, errorType);
    DataFixture::Page row = page(QStringLiteral("s1"), 0, errorCode);
    row.ocrImagepath = ocrImages;
    QVERIFY(m_db->addScanInfo(row));
    send(ToConsole::StartScanResult, "1");
    // The count is taken before the send. Only the rows whose sheet is read from a table by
    // ErrorType (nonzero) add one DataBaseError line.
    const int errors = linesWith(QStringLiteral("[Sheetdesk::PaserScanItemInfo]:PaserScanItemInfo DataBaseError"));
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, errorType, 0, QStringLiteral("none")));

    QCOMPARE(m_firstChecks, 0);
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("校验失败,请检查纸张，再重试"));
    QVERIFY(wait()->isHidden());
    QVERIFY(!statisticsShown());
    QVERIFY(pending().isEmpty());
    const bool readFailed = errorType != 0;
    QCOMPARE(linesWith(QStringLiteral("[Sheetdesk::PaserScanItemInfo]:PaserScanItemInfo DataBaseError")),
             errors + (readFailed ? 1 : 0));
}

void SheetdeskTest::firstCheckSheetMode()
{
    GlobalData::g_iSheetCount = 2;
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 1)));
    DataFixture::ErrorRow second = errorRow(QStringLiteral("s1"), 3);
    second.guid = QStringLiteral("g2");
    second.page = 2;
    QVERIFY(m_db->addScanInfoError(second));
    send(ToConsole::StartScanResult, "1");

    // Page 1 from ScanInfo waits as the one pending sheet.
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 1));
    QCOMPARE(m_firstChecks, 0);
    QCOMPARE(pending().sheets().size(), 1);
    // Page 2 comes from ScanInfoError through ErrorType 1 and guid "g2". It completes the pair, so
    // the check opens and nothing stays pending.
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 1, 2, QStringLiteral("g2")));
    QCOMPARE(m_firstChecks, 1);
    QVERIFY(m_popups.isEmpty());
    QVERIFY(pending().isEmpty());
    QVERIFY(wait()->isHidden());
}

void SheetdeskTest::firstCheckSheetModeRefused()
{
    GlobalData::g_iSheetCount = 2;
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 2)));
    send(ToConsole::StartScanResult, "1");
    // The same page twice cannot make a pair: one popup, nothing pending, and the panel hidden.
    for (int i = 0; i < 2; ++i)
        send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 2));
    QCOMPARE(m_firstChecks, 0);
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("校验不通过，请重新扫描同一考生的两张答题卡"));
    QVERIFY(pending().isEmpty());
    QVERIFY(!statisticsShown());
}

void SheetdeskTest::pairing_data()
{
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<Sheets>("sheets");
    QTest::addColumn<Verdicts>("verdicts"); // FirstCheckSheets::Verdict after each
    // The verdicts are compared as ints, one after each add.
    const int wait = int(FirstCheckSheets::Verdict::Wait);
    const int open = int(FirstCheckSheets::Verdict::Open);
    const int refuse = int(FirstCheckSheets::Verdict::Refuse);
    // One sheet per student opens at once.
    QTest::newRow("one sheet") << 1 << Sheets{sheet(0)} << Verdicts{open};
    // Two sheets open in either order once both pages are present.
    QTest::newRow("pages 1, 2") << 2 << Sheets{sheet(1), sheet(2)} << Verdicts{wait, open};
    QTest::newRow("pages 2, 1") << 2 << Sheets{sheet(2), sheet(1)} << Verdicts{wait, open};
    // A repeated page is refused.
    QTest::newRow("pages 2, 2") << 2 << Sheets{sheet(2), sheet(2)} << Verdicts{wait, refuse};
    // Three sheets wait until all three distinct pages have arrived.
    QTest::newRow("pages 1, 2, 2") << 3 << Sheets{sheet(1), sheet(2), sheet(2)} << Verdicts{wait, wait, refuse};
    QTest::newRow("pages 1, 2, 3") << 3 << Sheets{sheet(1), sheet(2), sheet(3)} << Verdicts{wait, wait, open};
    // Page 0 cannot be part of a pair.
    QTest::newRow("a page 0") << 2 << Sheets{sheet(0), sheet(1)} << Verdicts{wait, refuse};
    // A sheet with no image is refused even though its page number fits.
    QTest::newRow("no images") << 2 << Sheets{sheet(1), sheet(2, false)} << Verdicts{wait, refuse};
}

void SheetdeskTest::pairing()
{
    QFETCH(int, sheetCount);
    QFETCH(Sheets, sheets);
    QFETCH(Verdicts, verdicts);
    FirstCheckSheets collected;
    for (int i = 0; i < sheets.size(); ++i) {
        // A collection counts as partial only after its first sheet has been added.
        QCOMPARE(collected.isPartial(sheetCount), i > 0);
        QCOMPARE(int(collected.add(sheets[i], sheetCount)), verdicts[i]);
    }
    QList<int> order;
    // Every added sheet stays in arrival order, even the one refused, so the pages collected must
    // equal the pages sent.
    for (const ScanItemInfo &item : collected.sheets())
        order << item.pageSheet;
    QList<int> received;
    for (const ScanItemInfo &item : sheets)
        received << item.pageSheet;
    QCOMPARE(order, received);
}

void SheetdeskTest::partialStudentReset_data()
{
    QTest::addColumn<bool>("errorRowSheet");
    QTest::newRow("ScanInfo row") << false;
    QTest::newRow("ScanInfoError row") << true;
}

void SheetdeskTest::partialStudentReset()
{
    QFETCH(bool, errorRowSheet);
    GlobalData::g_iSheetCount = 2;
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 1)));
    DataFixture::ErrorRow sheetRow = errorRow(QStringLiteral("s1"), 3);
    sheetRow.guid = QStringLiteral("g1");
    sheetRow.page = 1;
    QVERIFY(m_db->addScanInfoError(sheetRow));
    // The error rows for s1 have codes 9, 6 and 5. The one for s2 must be left untouched by s1's
    // reset.
    for (const DataFixture::ErrorRow &row : {errorRow(QStringLiteral("s1"), 9), errorRow(QStringLiteral("s1"), 6),
                                             errorRow(QStringLiteral("s1"), 5), errorRow(QStringLiteral("s2"), 9)})
        QVERIFY(m_db->addScanInfoError(row));
    // State 2 marks an already-handled row, which the reset must keep.
    DataFixture::ErrorRow handled = errorRow(QStringLiteral("s1"), 6, 2);
    handled.guid = QStringLiteral("handled");
    QVERIFY(m_db->addScanInfoError(handled));

    send(ToConsole::StartScanResult, "1");
    // Only page 1 of two arrives, from ScanInfo or from the g1 error row. The drain then resets
    // the partial student.
    send(ToConsole::ScanItemComplete,
         stored(QStringLiteral("s1"), 0, errorRowSheet ? 1 : 0, 1, errorRowSheet ? QStringLiteral("g1") : QString()));
    QCOMPARE(pending().sheets().size(), 1);
    send(ToConsole::RecognitionDrained);

    const QString scanInfo = DataFixture::pageRows(
        QStringLiteral("s1"), QStringLiteral("State || '|' || Imagepath || '|' || OcrImagepath || '|' || "
                                             "UploadImagepath || '|' || errorCode || '|' || FirstCheck"))
                                 .join(QLatin1Char(' '));
    // A sheet from ScanInfo has its row cleared to -1 with empty paths. A sheet from the error row
    // leaves the ScanInfo row untouched.
    QCOMPARE(scanInfo, errorRowSheet ? QStringLiteral("1|img1.png|ocr1.png||0|1") : QStringLiteral("-1||||-1|-1"));
    const QStringList kept = DataFixture::tableRows(QStringLiteral("ScanInfoError"));
    QStringList guids;
    for (const QString &row : kept)
        guids << row.section(QLatin1Char('|'), 0, 0);
    // Kept are s1's code-5 row, s2's row and the handled one. The g1 row stays only when the sheet
    // did not come from it.
    QStringList expected = {"S1-s1-5", "S1-s2-9", "handled"};
    if (!errorRowSheet)
        expected.prepend(QStringLiteral("g1"));
    QCOMPARE(guids, expected);

    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("纸张页数异常，校验不通过，请重新扫描同一考生的两张答题卡"));
    QVERIFY(pending().isEmpty());
    QVERIFY(!statisticsShown());
    QVERIFY(wait()->isHidden());
    QCOMPARE(idle(), 1);
}

void SheetdeskTest::partialStudentResetFails()
{
    GlobalData::g_iSheetCount = 2;
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 1)));
    QVERIFY(m_db->addScanInfoError(errorRow(QStringLiteral("s1"), 9)));
    send(ToConsole::StartScanResult, "1");
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 1));
    const QStringList scanInfo = DataFixture::tableRows(QStringLiteral("ScanInfo"));
    const QStringList errors = DataFixture::tableRows(QStringLiteral("ScanInfoError"));
    // The row's reset goes through; the delete after it fails.
    QVERIFY(m_db->failOn(QStringLiteral("delete on ScanInfoError")));
    send(ToConsole::RecognitionDrained);

    // Both tables match the snapshots taken before the failure, so the reset that went through is
    // undone as well.
    QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfo")), scanInfo);
    QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfoError")), errors);
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].text, QStringLiteral("数据库出错，请重试"));
    QVERIFY(pending().isEmpty());
    QVERIFY(!statisticsShown());
}

void SheetdeskTest::partialStudentOfThreeSheets()
{
    GlobalData::g_iSheetCount = 3;
    for (int number : {1, 2, 3})
        QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), number)));
    send(ToConsole::StartScanResult, "1");
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 1));
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 2));
    QCOMPARE(pending().sheets().size(), 2);
    send(ToConsole::RecognitionDrained);
    // Pages 1 and 2, which arrived, are reset to -1. Page 3 never arrived and keeps state 1, and
    // no check opens.
    QCOMPARE(DataFixture::pageRows(QStringLiteral("s1"), QStringLiteral("State")),
             (QStringList{"-1", "-1", "1"}));
    QVERIFY(pending().isEmpty());
    QCOMPARE(m_firstChecks, 0);
}

void SheetdeskTest::throughputLine()
{
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 0)));
    const int before = linesWith(QStringLiteral("scanPages"));
    send(ToConsole::StartScanResult, "1");
    // A drain with no pages counted writes no throughput line.
    send(ToConsole::RecognitionDrained);
    QCOMPARE(linesWith(QStringLiteral("scanPages")), before);

    send(ToConsole::StartScanResult, "1");
    for (int i = 0; i < 2; ++i)
        send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 1, 0, 0));
    send(ToConsole::RecognitionDrained);
    const QStringList lines = LogFiles::linesWith(QStringLiteral("scanPages"));
    QCOMPARE(lines.size(), before + 1);
    // Two normal pages give exactly one line ending with the JSON {"scanTime":<n>,"scanPages":2}.
    // The page count is then reset to 0.
    const QRegularExpression line(QStringLiteral("\\[Sheetdesk::nativeEvent\\]:\\{\"scanTime\":\\d+,\"scanPages\":2\\}$"));
    QVERIFY2(line.match(lines.last()).hasMatch(), qPrintable(lines.last()));
    QCOMPARE(GlobalData::g_scanThroughput.pages, 0);
}

void SheetdeskTest::timerSilentBeforeTheFirstScan()
{
    const int before = linesWith(QStringLiteral("scanPages"));
    const int beforeThree = linesWith(QStringLiteral("\"scanPages\":3}"));
    GlobalData::g_scanThroughput.pages = 3;
    // Before any scan has started, the timer writes nothing, even with 3 pages counted.
    onTimeOut();
    QCOMPARE(linesWith(QStringLiteral("scanPages")), before);

    send(ToConsole::StartScanResult, "1");
    // After the start, 0 pages write nothing. Once 3 are counted, one line is written and the
    // count returns to 0.
    onTimeOut();
    QCOMPARE(linesWith(QStringLiteral("scanPages")), before);
    GlobalData::g_scanThroughput.pages = 3;
    onTimeOut();
    QCOMPARE(linesWith(QStringLiteral("\"scanPages\":3}")), beforeThree + 1);
    QCOMPARE(GlobalData::g_scanThroughput.pages, 0);
}

void SheetdeskTest::messagesHandledWhileTheCheckIsOpen()
{
    QVERIFY(m_db->addScanInfo(page(QStringLiteral("s1"), 0)));
    send(ToConsole::StartScanResult, "1");
    // The server's scan thread, beside its recognition thread that waits
    // in its send of 12 while the dialog is open.
    PeerWindow scanThread(QStringLiteral("scan-thread"));
    QString labelWhileOpen;
    m_onFirstCheck = [&](JVFirstCheck *check) {
        // The count is sent while the check is open. The label reading 4 scanned shows the console
        // handled it during the dialog.
        QVERIFY(scanThread.send({consoleTitle(), ToConsole::ScanCount, 0, "4"}));
        QVERIFY(check->isVisible());
        labelWhileOpen = form<QLabel>("label_BathScan")->text();
    };
    send(ToConsole::ScanItemComplete, stored(QStringLiteral("s1"), 0, 0, 0));
    QCOMPARE(m_firstChecks, 1);
    QCOMPARE(labelWhileOpen, QStringLiteral("本批次：已扫描4份，已处理1份"));
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_servermessages.moc"
