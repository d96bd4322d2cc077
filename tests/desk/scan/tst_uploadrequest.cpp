// The upload request: the question about objective-mark anomalies, the
// request of messages 1 and 18, the upload button while the server uploads,
// and a missing scan server.
#include "DeskDb.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "PeerWindow.h"
#include "RuntimeDir.h"
#include "ScanRecordQuery.h"
#include "Sheetdesk.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

QString popupButton;

// Answers every popup with `popupButton`.
void answerPopups()
{
    DeskModal::setHandler([](const DeskModal::Request &request) {
        auto *button = request.dialog->findChild<QAbstractButton *>(popupButton);
        if (!button || !button->isVisible())
            button = request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"));
        button->click();
        return QString();
    });
}

// A student with one ScanInfo row per page and open exception rows of the
// given codes on the first.
bool addStudent(const QString &sysid, const QList<int> &openCodes, int pages = 1)
{
    DeskDb::Student student;
    student.stuId = QStringLiteral("stu-") + sysid;
    bool ok = DataFixture::run(QStringLiteral("insert into StuInfo (StuId, SchoolId) values (?, ?)"),
                               {student.stuId, DataFixture::kSchool});
    for (int page = pages > 1 ? 1 : 0; page <= (pages > 1 ? pages : 0); ++page) {
        DataFixture::Page row;
        row.stusysid = sysid;
        row.page = page;
        row.state = openCodes.isEmpty() ? 3 : 2;
        ok = ok && DataFixture::addPage(row);
    }
    for (int code : openCodes) {
        DataFixture::ErrorRow error;
        error.stusysid = sysid;
        error.errorCode = code;
        error.page = pages > 1 ? 1 : 0;
        ok = ok && DataFixture::addErrorRow(error);
    }
    return ok;
}

void setMode(const QString &mode)
{
    GlobalData::g_iSheetCount = mode.startsWith(QLatin1String("sheet")) ? 2 : 1;
    GlobalData::g_iAnswerSheetType = mode == QLatin1String("normal") ? 1 : 4;
}

QStringList errorRows()
{
    return DataFixture::tableRows(QStringLiteral("ScanInfoError"));
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void anomalyQuestion_data();
    void anomalyQuestion();
    void request_data();
    void request();
    void questionAnswered_data();
    void questionAnswered();
    void sheetModeSettlesNothingUnasked();
    void buttonWaitsForTheUploadsEnd();
    void waitStaysForTheWholeUpload();
    void serverGoneDuringTheUpload();
    void noScanServer();

private:
    static QAbstractButton *uploadButton(JVMainWindows &w) { return w.ui->Btn_UploadStuInfo; }
    static void setReady(JVMainWindows &w, int students) { w.m_iUnUploadStuNum = students; }
    static void prepareForm(JVMainWindows &w, bool redPen)
    {
        w.ui->comBoxScanName->addItem(QStringLiteral("扫描仪A"));
        w.ui->cBtn_HandReading->setChecked(redPen);
    }
    // The page the main tabs show.
    static QString tab(JVMainWindows &w) { return w.ui->tabWidget->currentWidget()->objectName(); }
};

void MainWindowTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
}

void MainWindowTest::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void MainWindowTest::init()
{
    setMode(QStringLiteral("normal"));
    popupButton = QStringLiteral("Btn_OK");
    answerPopups();
}

void MainWindowTest::cleanup()
{
    DeskModal::setHandler(nullptr);
}

void MainWindowTest::anomalyQuestion_data()
{
    QTest::addColumn<QList<QList<int>>>("students");
    QTest::addColumn<int>("ready");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("popup");
    QTest::newRow("objective only, nothing ready") << QList<QList<int>>{{6}} << 0 << 1 << 6;
    QTest::newRow("objective and admission number") << QList<QList<int>>{{6, 3}} << 0 << 0 << 4;
    QTest::newRow("one of each") << QList<QList<int>>{{6}, {6, 3}, {}} << 2 << 1 << 6;
    QTest::newRow("nothing open, nothing ready") << QList<QList<int>>{{}} << 0 << 0 << 4;
}

// The question counts the objective-mark rows of students without another
// open exception, whatever is ready; without it and with nothing ready the
// notice says so. Nothing is sent either way and the button comes back.
void MainWindowTest::anomalyQuestion()
{
    QFETCH(QList<QList<int>>, students);
    QFETCH(int, ready);
    QFETCH(int, count);
    QFETCH(int, popup);
    DeskDb db;
    for (int i = 0; i < students.size(); ++i)
        QVERIFY(addStudent(QStringLiteral("2026000%1").arg(i), students.at(i)));
    QCOMPARE(ScanRecordQuery::objectiveAnomalyCount(), count);

    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    JVMainWindows w;
    setReady(w, ready);
    QSignalSpy popups(&w, &JVMainWindows::sing_ShowPopWindows);
    w.OnUploadStuInfo();
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.at(0).at(0).toInt(), popup);
    QCOMPARE(popups.at(0).at(1).toString(), popup == 6 ? QStringLiteral("有客观题填涂异常未处理，是否继续上传数据？")
                                                       : QStringLiteral("当前没有需要上传的数据！"));
    QVERIFY(uploadButton(w)->isEnabled());
    QVERIFY(server.frames().isEmpty());
}

void MainWindowTest::request_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("redPen");
    QTest::addColumn<int>("message");
    QTest::addColumn<QJsonObject>("extra");
    const QJsonObject notRead{{"isReadRed", false}};
    QTest::newRow("normal, box ticked") << "normal" << true << 1 << notRead;
    QTest::newRow("hand, box ticked") << "hand" << true << 1 << notRead;
    QTest::newRow("sheet, type 4, box ticked")
        << "sheet" << true << 18 << QJsonObject{{"isReadRed", true}, {"ZadeVudiName", "扫描仪A"}};
    QTest::newRow("sheet, type 4, box clear")
        << "sheet" << false << 18 << QJsonObject{{"isReadRed", false}, {"ZadeVudiName", "扫描仪A"}};
    QTest::newRow("sheet, type 1") << "sheet-type1" << true << 18 << QJsonObject{{"ZadeVudiName", "扫描仪A"}};
}

// The request's keys and JSON types per mode; once delivered the button
// stays disabled and the wait form shows the upload's progress.
void MainWindowTest::request()
{
    QFETCH(QString, mode);
    QFETCH(bool, redPen);
    QFETCH(int, message);
    QFETCH(QJsonObject, extra);
    DeskDb db;
    setMode(mode);
    if (mode == QLatin1String("sheet-type1"))
        GlobalData::g_iAnswerSheetType = 1;
    GlobalData::setSession(QStringLiteral("key"), QStringLiteral("value"));
    GlobalData::g_iPageType = 2;
    GlobalData::g_iPageNum = 3;

    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    JVMainWindows w;
    prepareForm(w, redPen);
    setReady(w, 1);
    QSignalSpy waits(&w, &JVMainWindows::sing_ShowWaitForm);
    w.OnUploadStuInfo();

    QCOMPARE(server.frames().size(), 1);
    QCOMPARE(server.frames().at(0).number, message);
    QJsonObject expected{{"SessionKey", "key"},
                         {"SessionValue", "value"},
                         {"ExamId", "E1"},
                         {"SchoolId", "SC1"},
                         {"SheetId", "SH1"},
                         {"SubjectId", "S1"},
                         {"PageType", 2},
                         {"PageNum", 3},
                         {"Sheets", GlobalData::g_iSheetCount.load()},
                         {"answerSheetType", GlobalData::g_iAnswerSheetType.load()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(QJsonDocument::fromJson(server.frames().at(0).data).object(), expected);
    QVERIFY(server.frames().at(0).data.contains("\n    \""));

    QVERIFY(!uploadButton(w)->isEnabled());
    QStringList texts;
    for (const QList<QVariant> &wait : waits)
        texts << wait.at(2).toString();
    QCOMPARE(texts.last(), QStringLiteral("正在上传学生信息…"));
    QVERIFY(texts.contains(QStringLiteral("正在建立连接...")));
    QCOMPARE(waits.last().at(3).toBool(), true);
}

void MainWindowTest::questionAnswered_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("message");
    QTest::newRow("normal, deal with errors") << "normal" << "Btn_Ccancle" << "tab_2" << 0;
    QTest::newRow("sheet, deal with errors") << "sheet" << "Btn_Ccancle" << "tab_5" << 0;
    QTest::newRow("normal, continue") << "normal" << "Btn_OK" << "tab" << 1;
    QTest::newRow("sheet, continue") << "sheet" << "Btn_OK" << "tab" << 18;
}

// The question's answer through the console's popup: "处理异常" opens the
// review tab and leaves every row as it was; "继续上传" sends.
void MainWindowTest::questionAnswered()
{
    QFETCH(QString, mode);
    QFETCH(QString, button);
    QFETCH(QString, tab);
    QFETCH(int, message);
    DeskDb db;
    setMode(mode);
    Sheetdesk desk;
    auto *w = desk.findChild<JVMainWindows *>();
    QVERIFY(w);
    QVERIFY(addStudent(QStringLiteral("20260001"), {6}, mode == QLatin1String("sheet") ? 2 : 1));
    const QStringList before = errorRows();
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    popupButton = button;

    w->OnUploadStuInfo();
    if (message == 0) {
        QTRY_COMPARE(MainWindowTest::tab(*w), tab);
        QTest::qWait(50);
        QVERIFY(server.frames().isEmpty());
        QCOMPARE(errorRows(), before);
        QVERIFY(uploadButton(*w)->isEnabled());
    } else {
        QTRY_COMPARE(server.frames().size(), 1);
        QCOMPARE(server.frames().at(0).number, message);
        QCOMPARE(MainWindowTest::tab(*w), tab);
        // The objective row was settled before the request: its page is
        // ready, a page it does not hold keeps its state.
        QCOMPARE(DataFixture::pageRows(QStringLiteral("20260001"), QStringLiteral("State||':'||errorCode")),
                 mode == QLatin1String("sheet") ? QStringList({"1:0", "2:0"}) : QStringList({"1:0"}));
        QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where State = 2")), 1);
        QVERIFY(!uploadButton(*w)->isEnabled());
    }
}

// Sheet mode without a question (the objective row's student has another
// open exception) sends, and marks no objective row handled.
void MainWindowTest::sheetModeSettlesNothingUnasked()
{
    DeskDb db;
    setMode(QStringLiteral("sheet"));
    QVERIFY(addStudent(QStringLiteral("20260001"), {6, 3}, 2));
    QVERIFY(addStudent(QStringLiteral("20260002"), {}, 2));
    const QStringList before = errorRows();
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    JVMainWindows w;
    setReady(w, 1);
    w.OnUploadStuInfo();
    QCOMPARE(server.frames().size(), 1);
    QCOMPARE(server.frames().at(0).number, 18);
    QCOMPARE(errorRows(), before);
}

// One upload at a time: the button stays disabled while the server reports
// progress and comes back with the end of the run, or with its failure.
void MainWindowTest::buttonWaitsForTheUploadsEnd()
{
    DeskDb db;
    Sheetdesk desk;
    auto *w = desk.findChild<JVMainWindows *>();
    QVERIFY(w);
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    const QString console = WindowProtocol::consoleTitle();
    for (int end : {int(WindowProtocol::ToConsole::UploadFinished), int(WindowProtocol::ToConsole::ShowErrorMsg)}) {
        setReady(*w, 1);
        w->OnUploadStuInfo();
        QVERIFY(!uploadButton(*w)->isEnabled());
        QVERIFY(server.send({console, WindowProtocol::ToConsole::UploadProgress, 0, "500"}));
        QVERIFY(!uploadButton(*w)->isEnabled());
        QVERIFY(server.send({console, end, 0, QByteArrayLiteral("上传失败")}));
        QVERIFY(uploadButton(*w)->isEnabled());
    }
    QCOMPARE(server.frames().size(), 2);
}

// The upload's wait stays for the whole run, as a scan's does: Escape does
// not lift it, message 6's progress shows on it, and meanwhile the upload
// button looks disabled, grey instead of blue.
void MainWindowTest::waitStaysForTheWholeUpload()
{
    DeskDb db;
    Sheetdesk desk;
    auto *w = desk.findChild<JVMainWindows *>();
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    // The button's face beside its text.
    const auto face = [w] {
        const QImage look = uploadButton(*w)->grab().toImage();
        return look.pixelColor(3, look.height() / 2);
    };
    const QColor enabled = face();

    setReady(*w, 1);
    w->OnUploadStuInfo();
    JVWait *wait = nullptr;
    for (JVWait *candidate : w->findChildren<JVWait *>()) {
        if (!candidate->isWindow())
            wait = candidate;
    }
    QVERIFY(wait && !wait->isHidden());
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!wait->isHidden());
    QVERIFY(server.send({WindowProtocol::consoleTitle(), WindowProtocol::ToConsole::UploadProgress, 0, "500"}));
    QVERIFY(!wait->isHidden());
    const auto *bar = wait->findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->value(), 500);

    const QColor disabled = face();
    QVERIFY2(disabled != enabled && qAbs(disabled.red() - disabled.blue()) < 16, qPrintable(disabled.name()));
    QVERIFY(server.send({WindowProtocol::consoleTitle(), WindowProtocol::ToConsole::UploadFinished, 0, {}}));
    QVERIFY(wait->isHidden());
    QCOMPARE(face(), enabled);
    w->hide();
}

// A server that ends mid-upload sends neither 5 nor -1: the console notices
// it is gone, leaves the wait, tells the operator and enables the button.
void MainWindowTest::serverGoneDuringTheUpload()
{
    DeskDb db;
    Sheetdesk desk;
    auto *w = desk.findChild<JVMainWindows *>();
    QVERIFY(w);
    auto server = std::make_unique<PeerWindow>(WindowProtocol::serverTitle());
    QVERIFY(server->isListening());
    QSignalSpy popups(w, &JVMainWindows::sing_ShowPopWindows);
    QSignalSpy closes(w, &JVMainWindows::sing_CloseWaitForm);
    setReady(*w, 1);
    w->OnUploadStuInfo();
    QVERIFY(server->waitForFrames(1));
    QTest::qWait(1500);
    QVERIFY(!uploadButton(*w)->isEnabled());
    QVERIFY(popups.isEmpty());

    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(uploadButton(*w)->isEnabled(), 5000);
    QVERIFY(!closes.isEmpty());
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.at(0).at(1).toString(), QStringLiteral("扫描服务未启动，请重新启动软件"));
    // Told once: the watch ends with the wait.
    QTest::qWait(1500);
    QCOMPARE(popups.size(), 1);
}

// Without the scan server nothing is settled or sent: the wait form closes,
// the operator is told and may try again.
void MainWindowTest::noScanServer()
{
    DeskDb db;
    QVERIFY(addStudent(QStringLiteral("20260001"), {6}));
    QVERIFY(addStudent(QStringLiteral("20260002"), {3}));
    const QStringList before = errorRows();
    JVMainWindows w;
    setReady(w, 1);
    QSignalSpy closes(&w, &JVMainWindows::sing_CloseWaitForm);
    QSignalSpy waits(&w, &JVMainWindows::sing_ShowWaitForm);
    QSignalSpy popups(&w, &JVMainWindows::sing_ShowPopWindows);
    w.UploadStuInfo(true);
    QCOMPARE(closes.size(), 1);
    QCOMPARE(waits.size(), 1);
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.at(0).at(0).toInt(), 5);
    QCOMPARE(popups.at(0).at(1).toString(), QStringLiteral("扫描服务未启动，请重新启动软件"));
    QVERIFY(uploadButton(w)->isEnabled());
    QCOMPARE(errorRows(), before);
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_uploadrequest.moc"
