// A scanner that fails in the middle of a scan, or a job that ends on a
// sheet without its back, through the whole chain: the console in process,
// the real Sheetserver in a program folder of its own, and our SANE backend
// "sheetfault" failing as each row says, on the server's machine or as a
// network scanner behind saned. The operator is told why, in Chinese, once;
// the counts show the sheets stored; and the scan button starts the next
// scan, after which nothing is told again, also by a new server.
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "DiskSpace.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "LocalDatabase.h"
#include "MainWindowProbe.h"
#include "ProgramFolder.h"
#include "RuntimeDir.h"
#include "SanedStandIn.h"
#include "Sheetdesk.h"
#include "ShownPopup.h"
#include "TestProcesses.h"
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

using FormWidgets::child;
using namespace WindowProtocol;

namespace {

const QString kScanner = QStringLiteral("Sheets fault scanner");
// The second device of the backend scans two good pages.
const QString kGoodScanner = QStringLiteral("Sheets fault scanner (2)");
const int kJobMs = 60000;
// Stands for the folder the server keeps unstored pages in.
const QString kKeptFolder = QStringLiteral("<kept>");
const QString kLeaveQuestion = QStringLiteral("确定退出软件吗？");
const QString kNoAnswer = QStringLiteral("扫描仪2秒内无响应");
const QString kCheckCable = QStringLiteral("检查扫描仪的连接线和电源");
// The network scanner's time-out, and what a busy machine may add to it.
const int kTimeoutMs = 2000;
const int kSlackMs = 6000;

QString told(const QString &cause, const QString &remedy, int sheets)
{
    return QStringLiteral("%1，扫描已停止，本次已扫描%2份。请%3后，从本次第%4份答题卡起重新放入扫描仪继续扫描")
        .arg(cause)
        .arg(sheets)
        .arg(remedy)
        .arg(sheets + 1);
}

// How the network scanner's server goes.
enum class Fault { StoppedMidPage, KilledMidPage, StoppedBeforeOpen };

// Message 2, sent from a thread of its own as another program would: whether
// the server answered.
struct ListRequest
{
    std::atomic<bool> done{false};
    std::atomic<bool> answered{false};

    static std::shared_ptr<ListRequest> send()
    {
        auto request = std::make_shared<ListRequest>();
        std::thread([request] {
            request->answered = WindowMessenger::send(serverTitle(), ToServer::GetZadeVudiList, 0,
                                                      QByteArrayLiteral("Get Scan Tool List"));
            request->done = true;
        }).detach();
        return request;
    }
};

} // namespace

// The console's application object's test class: a friend of Sheetdesk.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void failedScanIsTold_data();
    void failedScanIsTold();
    void networkScannerGoneIsTold_data();
    void networkScannerGoneIsTold();

private:
    JVMainWindows *main() const { return m_desk->m_pMainWindow; }
    template<typename T = QWidget>
    T *form(const char *name) const
    {
        return child<T>(main(), name);
    }
    // Sheetserver in `folder`, its scanners on our backend with `faults` on
    // the first device. Empty when it runs, else why not.
    QByteArray startServer(ProgramFolder &folder, const QByteArray &faults);
    // A new Sheetserver in the same folder, once the running one is killed.
    QByteArray restartServer(ProgramFolder &folder);
    // Sheetserver in `folder`, its one scanner behind `saned`.
    QByteArray startNetworkServer(ProgramFolder &folder, const SanedStandIn &saned);
    // Sheetserver in `folder` with SANE's settings written, a scanner's
    // time-out `timeout` seconds.
    QByteArray launchServer(ProgramFolder &folder, const QByteArray &timeout);
    // The console on the server's database, as after an exam choice, with
    // `scanners` listed.
    void startConsole(const ProgramFolder &folder, int scanners = 2);
    // While the server waits for a scanner that does not answer: another
    // program's message is sent, and the operator clicks the console's close
    // button and stays when asked.
    std::shared_ptr<ListRequest> askServerAndClose();
    // Clicks `button` and waits until the scan job and its recognition have
    // ended: 0, then 4 and the job's last 13.
    void scan(QPushButton *button, int drained);
    // For a failure's message: what the operator was told, what reached the scanner.
    QString whatHappened() const;

    std::unique_ptr<SanedStandIn> m_saned;
    std::unique_ptr<ProgramFolder> m_folder;
    QProcess *m_server = nullptr;
    std::unique_ptr<Sheetdesk> m_desk;
    QList<ShownPopup> m_popups;
    QList<int> m_received; // every message the console handled, in order
};

void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    DeskModal::setHandler([this](const DeskModal::Request &request) {
        if (request.kind != DeskModal::Request::Dialog)
            return QString();
        m_popups << ShownPopup::of(request.dialog);
        // Asked whether to leave, the operator stays.
        if (m_popups.last().text.endsWith(kLeaveQuestion))
            request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_Ccancle"))->click();
        else
            ShownPopup::accept(request.dialog);
        return QString();
    });
}

void SheetdeskTest::cleanupTestCase()
{
    DeskModal::setHandler(nullptr);
    QDir(RuntimeDir::path()).removeRecursively();
}

void SheetdeskTest::cleanup()
{
    m_desk.reset();
    LocalDatabase::close();
    m_folder.reset();
    m_server = nullptr;
    m_saned.reset();
    DiskSpace::setProvider(nullptr);
    GlobalData::setAppDir(QString());
    m_popups.clear();
    m_received.clear();
}

QByteArray SheetdeskTest::startServer(ProgramFolder &folder, const QByteArray &faults)
{
    if (!folder.write(QStringLiteral("sane/dll.conf"), "sheetfault\n")
        || !folder.write(QStringLiteral("sane/sheetfault.conf"),
                         "devices 2\ndevice 0\n" + faults + "device 1\npages 2\n"))
        return "the program folder could not be written";
    qputenv("LD_LIBRARY_PATH", SHEET_BIN_DIR "/../sane-backends");
    // A device may leave a call unanswered for a second.
    return launchServer(folder, "1");
}

QByteArray SheetdeskTest::restartServer(ProgramFolder &folder)
{
    m_server->kill();
    if (!m_server->waitForFinished(10000))
        return "the server did not end";
    m_server = folder.start(QStringLiteral("Sheetserver"));
    return ProgramFolder::waitForWindow(serverTitle(), m_server, 30000) ? QByteArray()
                                                                          : ProgramFolder::describe(m_server);
}

QByteArray SheetdeskTest::startNetworkServer(ProgramFolder &folder, const SanedStandIn &saned)
{
    if (!saned.writeClientConfig(folder.path(QStringLiteral("sane"))))
        return "the program folder could not be written";
    return launchServer(folder, QByteArray::number(kTimeoutMs / 1000));
}

QByteArray SheetdeskTest::launchServer(ProgramFolder &folder, const QByteArray &timeout)
{
    // Pages of 40 by 30 pixels (the device's area at 25 dpi).
    const QByteArray conf =
        R"({"data":{"isSupportPngImg":"true","DPI":"25","ScannerTimeout":")" + timeout + R"("}})";
    if (!folder.addProgram(QStringLiteral("Sheetserver")) || !folder.writeVelmo() || !folder.writeConf(conf)
        || !folder.addSourceManager("SaneDiscovery=true\n"))
        return "the program folder could not be written";
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder.path(QStringLiteral("sane"))));
    m_server = folder.start(QStringLiteral("Sheetserver"));
    return ProgramFolder::waitForWindow(serverTitle(), m_server, 30000) ? QByteArray()
                                                                          : ProgramFolder::describe(m_server);
}

void SheetdeskTest::startConsole(const ProgramFolder &folder, int scanners)
{
    // The launcher makes the program folder the console's working directory.
    QVERIFY(QDir::setCurrent(folder.path()));
    GlobalData::setAppDir(folder.path());
    const QString store = folder.path(QStringLiteral("store"));
    QVERIFY(QDir().mkpath(store));
    GlobalData::setExamContext({QStringLiteral("22"), QStringLiteral("33"), QStringLiteral("11"), QStringLiteral("SH1")});
    GlobalData::g_iPageType = 1;
    GlobalData::g_iPageNum = 2;
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
    GlobalData::g_strStorePath = store;
    DeskGlobalData::g_iFirstCheckSheets = 0;
    DiskSpace::setProvider([](const QString &) { return qint64(100000); });

    m_desk = std::make_unique<Sheetdesk>();
    QVERIFY(!m_desk->startFailed());
    // Every message the console handles is noted on its way to the handler.
    m_desk->m_receiver->setDispatch([this](const QByteArray &type, void *message, long *result) {
        if (const WindowMessage *msg = WindowMessage::from(type, message))
            if (msg->kind == WindowMessage::CopyData)
                m_received << msg->number;
        return m_desk->nativeEvent(type, message, result);
    });
    // The exam's card, as the chooser stores it; the server loads it at the start.
    QSqlQuery card;
    card.prepare(QStringLiteral("insert into ExamInfo (ExamId, SubJectid, AnswerCardPath) values (?,?,?)"));
    card.addBindValue(QStringLiteral("22"));
    card.addBindValue(QStringLiteral("33"));
    card.addBindValue(QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json"));
    QVERIFY(card.exec());

    form<QLabel>("LableStorePath")->setText(store);
    MainWindowProbe(*main()).setAnswerCardRead(true);
    form<QCheckBox>("checkBox_FirstCheck")->setChecked(true); // a normal scan
    form<QPushButton>("Btn_GetZadeVudis")->click();
    auto *listed = form<QComboBox>("comBoxScanName");
    QCOMPARE(listed->count(), scanners);
    QCOMPARE(listed->itemText(0), kScanner);
    main()->UpdateDiskSpace();
}

void SheetdeskTest::scan(QPushButton *button, int drained)
{
    m_received.clear();
    QVERIFY(button && button->isVisibleTo(main()) && button->isEnabled());
    QVERIFY(!QApplication::activeModalWidget());
    button->click();
    QVERIFY2(m_received.value(0) == ToConsole::StartScanResult, qPrintable(QString::number(m_received.value(0))));
    QTRY_VERIFY2_WITH_TIMEOUT(m_received.count(ToConsole::RecognitionDrained) == drained
                                  && m_received.contains(ToConsole::ScanComplete),
                              qPrintable(whatHappened()), kJobMs);
}

QString SheetdeskTest::whatHappened() const
{
    QStringList told;
    for (const ShownPopup &popup : m_popups)
        told << popup.text;
    return QStringLiteral("told: %1\njournal:\n%2")
        .arg(told.join(QLatin1Char('|')), m_folder->journal().join(QLatin1Char('\n')));
}

void SheetdeskTest::failedScanIsTold_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("drained"); // the 13s: a failed job sends its own
    QTest::addColumn<QString>("text");

    // Six pages in the feeder.
    QTest::newRow("jammed") << QByteArray("pages 6\nfail 3 SANE_STATUS_JAMMED\n") << 1 << 2
                            << told(QStringLiteral("扫描仪卡纸"), QStringLiteral("取出卡住的答题卡"), 1);
    QTest::newRow("cover open at the first page")
        << QByteArray("pages 6\nfail 1 SANE_STATUS_COVER_OPEN\n") << 0 << 2
        << told(QStringLiteral("扫描仪盖板未关好"), QStringLiteral("关好盖板"), 0);
    // The front page of the second sheet is stored, and kept aside: the
    // text says to go on from that sheet.
    QTest::newRow("I/O error at a back page")
        << QByteArray("pages 6\nfail 4 SANE_STATUS_IO_ERROR\n") << 1 << 2
        << told(QStringLiteral("扫描仪读写出错"), QStringLiteral("检查扫描仪的连接线和电源"), 1);
    QTest::newRow("silent from the first page")
        << QByteArray("pages 6\nsilent 1\n") << 0 << 2
        << told(QStringLiteral("扫描仪1秒内无响应"), QStringLiteral("检查扫描仪的连接线和电源"), 0);
    // It answers after 3 s, past the second it may take.
    QTest::newRow("no answer within the time-out")
        << QByteArray("pages 6\nsilent 5 3000\n") << 2 << 2
        << told(QStringLiteral("扫描仪1秒内无响应"), QStringLiteral("检查扫描仪的连接线和电源"), 2);
    // The feeder empties after the front of the second sheet: the job ends
    // normally, with that sheet incomplete.
    QTest::newRow("last sheet without its back")
        << QByteArray("pages 3\n") << 1 << 1
        << QStringLiteral("本次第2份答题卡只扫描到一面，未能入库，已移至文件夹：%1，请重新扫描这份答题卡!").arg(kKeptFolder);
}

void SheetdeskTest::failedScanIsTold()
{
    QFETCH(QByteArray, faults);
    QFETCH(int, stored);
    QFETCH(int, drained);
    QFETCH(QString, text);

    m_folder = std::make_unique<ProgramFolder>();
    const QByteArray server = startServer(*m_folder, faults);
    QVERIFY2(server.isEmpty(), server.constData());
    startConsole(*m_folder);
    if (QTest::currentTestFailed())
        return;

    scan(form<QPushButton>("btnStartScan"), drained);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].title, QStringLiteral("提示"));
    // Beside the subject's folder in the image folder the console chose.
    const QString kept = GlobalData::g_strStorePath + QStringLiteral("/11/22/33_unstored");
    QCOMPARE(m_popups[0].text, QString(text).replace(kKeptFolder, kept));
    QVERIFY(m_received.indexOf(ToConsole::ShowErrorMsg) < m_received.indexOf(ToConsole::ScanComplete));
    QCOMPARE(m_received.count(ToConsole::ScanCount), stored);
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{stored, stored}));
    QVERIFY(m_desk->m_pWait->isHidden());
    // With sheets stored the counts stay and the scan goes on from them; without,
    // the start panel is back.
    QPushButton *next = form<QPushButton>(stored > 0 ? "Btn_ContinueScan" : "btnStartScan");
    if (stored > 0)
        QCOMPARE(form<QLabel>("label_BathScan")->text(),
                 QStringLiteral("本批次：已扫描%1份，已处理%1份").arg(stored));

    // The scan button starts the next scan, here on the other scanner and,
    // the operator having been told of every page without a row, a new
    // server tells nothing more.
    const QByteArray restarted = restartServer(*m_folder);
    QVERIFY2(restarted.isEmpty(), restarted.constData());
    m_popups.clear();
    form<QComboBox>("comBoxScanName")->setCurrentText(kGoodScanner);
    scan(next, 1);
    QVERIFY2(m_popups.isEmpty(), qPrintable(m_popups.value(0).text));
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{1, 1}));
    QCOMPARE(form<QLabel>("label_BathScan")->text(), QStringLiteral("本批次：已扫描1份，已处理1份"));
}

std::shared_ptr<ListRequest> SheetdeskTest::askServerAndClose()
{
    auto request = ListRequest::send();
    // As the operator's mouse clicks, through the application's input.
    QTest::mouseClick(form<QPushButton>("Btn_close"), Qt::LeftButton);
    return request;
}

void SheetdeskTest::networkScannerGoneIsTold_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("told"); // after the question whether to leave
    QTest::addColumn<int>("stored");

    QTest::newRow("stopped mid-page") << int(Fault::StoppedMidPage) << QStringList{told(kNoAnswer, kCheckCable, 1)}
                                      << 1;
    QTest::newRow("killed mid-page") << int(Fault::KilledMidPage)
                                     << QStringList{told(QStringLiteral("扫描仪读写出错"), kCheckCable, 1)} << 1;
    QTest::newRow("stopped before the open")
        << int(Fault::StoppedBeforeOpen)
        << QStringList{QStringLiteral("启动扫描失败"), kNoAnswer + QStringLiteral("，扫描未能开始。请") + kCheckCable
                                                           + QStringLiteral("后重新开始扫描")}
        << 0;
}

// A network scanner's server stops or dies: within the scanner's time-out
// the job ends, or the start is answered, with the reason told once and the
// sheets counted stored; meanwhile the server answers another program and
// the console's close button asks whether to leave. Once the scanner is
// back, the next start scans.
void SheetdeskTest::networkScannerGoneIsTold()
{
    QFETCH(int, fault);
    QFETCH(QStringList, told);
    QFETCH(int, stored);

    // Two pages come at once; the third takes a minute, so the device's
    // server is met in the middle of it.
    m_saned = std::make_unique<SanedStandIn>();
    const QByteArray saned = m_saned->start("pages 6\nslow 3 60000\n");
    QVERIFY2(saned.isEmpty(), saned.constData());
    m_folder = std::make_unique<ProgramFolder>();
    const QByteArray server = startNetworkServer(*m_folder, *m_saned);
    QVERIFY2(server.isEmpty(), server.constData());
    startConsole(*m_folder, 1);
    if (QTest::currentTestFailed())
        return;

    auto *start = form<QPushButton>("btnStartScan");
    QSignalSpy startClicks(start, &QAbstractButton::clicked);
    std::shared_ptr<ListRequest> request;
    QElapsedTimer clock;
    m_received.clear();
    if (fault == int(Fault::StoppedBeforeOpen)) {
        m_saned->signalAll(SIGSTOP);
        // While the start waits for the scanner, the start button takes no
        // click but the close button does.
        QTimer::singleShot(500, this, [&] {
            request = askServerAndClose();
            QTest::mouseClick(start, Qt::LeftButton);
        });
        clock.start();
        start->click();
        QVERIFY(m_received.contains(ToConsole::StartScanResult));
    } else {
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_received.contains(ToConsole::ScanCount), kJobMs);
        QVERIFY(m_saned->signalConnections(fault == int(Fault::KilledMidPage) ? SIGKILL : SIGSTOP) > 0);
        clock.start();
        request = askServerAndClose();
        QTRY_VERIFY2_WITH_TIMEOUT(m_received.count(ToConsole::RecognitionDrained) == 2
                                      && m_received.contains(ToConsole::ScanComplete),
                                  qPrintable(whatHappened()), kJobMs);
    }
    QVERIFY2(clock.elapsed() < kTimeoutMs + kSlackMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(request && request->done, kTimeoutMs + kSlackMs);
    QVERIFY(request->answered);
    QCOMPARE(startClicks.count(), 1);
    QVERIFY(!m_popups.isEmpty());
    QVERIFY2(m_popups.takeFirst().text.endsWith(kLeaveQuestion), "the close button did not ask");
    QStringList shown;
    for (const ShownPopup &popup : qAsConst(m_popups))
        shown << popup.text;
    QVERIFY2(shown == told, qPrintable(whatHappened()));
    QCOMPARE(m_received.count(ToConsole::ScanCount), stored);
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{stored, stored}));

    // The scanner is back: stopped servers go on, a stopped one met in the
    // middle of a page is replaced by a new one. The next start scans.
    if (fault == int(Fault::StoppedMidPage))
        m_saned->signalConnections(SIGKILL);
    else if (fault == int(Fault::StoppedBeforeOpen))
        m_saned->signalAll(SIGCONT);
    QVERIFY(m_saned->setBackend("pages 2\n"));
    m_popups.clear();
    scan(form<QPushButton>(stored > 0 ? "Btn_ContinueScan" : "btnStartScan"), 1);
    QVERIFY(m_popups.isEmpty());
    QCOMPARE(MainWindowProbe(*main()).batch(), (QList<int>{1, 1}));
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_scanfaults.moc"
