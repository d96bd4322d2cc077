// A scanner that fails in the middle of a scan, or a job that ends on a
// sheet without its back, through the whole chain: the console in process,
// the real Sheetserver in a program folder of its own, and our SANE backend
// "sheetfault" failing as each row says. The operator is told why, in
// Chinese, once; the counts show the sheets stored; and the scan button
// starts the next scan, after which nothing is told again, also by a new
// server.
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
#include "Sheetdesk.h"
#include "ShownPopup.h"
#include "TestProcesses.h"
#include "WindowMessage.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>

#include <memory>

using FormWidgets::child;
using namespace WindowProtocol;

namespace {

const QString kScanner = QStringLiteral("Sheets fault scanner");
// The second device of the backend scans two good pages.
const QString kGoodScanner = QStringLiteral("Sheets fault scanner (2)");
const int kJobMs = 60000;
// Stands for the folder the server keeps unstored pages in.
const QString kKeptFolder = QStringLiteral("<kept>");

QString told(const QString &cause, const QString &remedy, int sheets)
{
    return QStringLiteral("%1，扫描已停止，本次已扫描%2份。请%3后，从本次第%4份答题卡起重新放入扫描仪继续扫描")
        .arg(cause)
        .arg(sheets)
        .arg(remedy)
        .arg(sheets + 1);
}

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
    // The console on the server's database, as after an exam choice.
    void startConsole(const ProgramFolder &folder);
    // Clicks `button` and waits until the scan job and its recognition have
    // ended: 0, then 4 and the job's last 13.
    void scan(QPushButton *button, int drained);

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
        if (request.kind == DeskModal::Request::Dialog) {
            m_popups << ShownPopup::of(request.dialog);
            ShownPopup::accept(request.dialog);
        }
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
    DiskSpace::setProvider(nullptr);
    GlobalData::setAppDir(QString());
    m_popups.clear();
    m_received.clear();
}

QByteArray SheetdeskTest::startServer(ProgramFolder &folder, const QByteArray &faults)
{
    // Pages of 40 by 30 pixels (the device's area at 25 dpi); a device may
    // leave a call unanswered for a second.
    const QByteArray conf = R"({"data":{"isSupportPngImg":"true","DPI":"25","ScannerTimeout":"1"}})";
    if (!folder.addProgram(QStringLiteral("Sheetserver")) || !folder.writeVelmo() || !folder.writeConf(conf)
        || !folder.addSourceManager("SaneDiscovery=true\n")
        || !folder.write(QStringLiteral("sane/dll.conf"), "sheetfault\n")
        || !folder.write(QStringLiteral("sane/sheetfault.conf"),
                         "devices 2\ndevice 0\n" + faults + "device 1\npages 2\n"))
        return "the program folder could not be written";
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder.path(QStringLiteral("sane"))));
    qputenv("LD_LIBRARY_PATH", SHEET_BIN_DIR "/../sane-backends");
    m_server = folder.start(QStringLiteral("Sheetserver"));
    return ProgramFolder::waitForWindow(serverTitle(), m_server, 30000) ? QByteArray()
                                                                          : ProgramFolder::describe(m_server);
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

void SheetdeskTest::startConsole(const ProgramFolder &folder)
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
    auto *scanners = form<QComboBox>("comBoxScanName");
    QCOMPARE(scanners->count(), 2);
    QCOMPARE(scanners->itemText(0), kScanner);
    main()->UpdateDiskSpace();
}

void SheetdeskTest::scan(QPushButton *button, int drained)
{
    m_received.clear();
    QVERIFY(button && button->isVisibleTo(main()) && button->isEnabled());
    QVERIFY(!QApplication::activeModalWidget());
    button->click();
    QVERIFY2(m_received.value(0) == ToConsole::StartScanResult, qPrintable(QString::number(m_received.value(0))));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.count(ToConsole::RecognitionDrained) == drained
                                 && m_received.contains(ToConsole::ScanComplete),
                             kJobMs);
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

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_scanfaults.moc"
