// A re-recognition request answered by the scan server while the console is
// still inside its send: the console's handler ends the wait and, on
// success, reopens the reloaded lists.
#include "DbVocabulary.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "DiskSpace.h"
#include "FileLogger.h"
#include "FormWidgets.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "MainWindowProbe.h"
#include "PageFixture.h"
#include "PeerWindow.h"
#include "ReRecBlock.h"
#include "ReviewFixture.h"
#include "RuntimeDir.h"
#include "Sheetdesk.h"
#include "ShownPopup.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

using namespace ReviewFixture;
using namespace WindowProtocol;

namespace {

// The screen with the notice over the console, as the operator sees it;
// offscreen, the two windows as placed.
bool screenshotOnScreen(QWidget *console, QWidget *notice, const QString &name)
{
    if (!QTest::qWaitForWindowExposed(notice))
        return false;
    QCoreApplication::processEvents();
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull()) {
        shot = console->grab();
        QPainter(&shot).drawPixmap(notice->pos() - console->pos(), notice->grab());
    }
    return shot.save(DeskTest::screenshotPath(QStringLiteral("review"), name));
}

// The server's stored-sheet message for a student's normal row.
QByteArray storedSheet(const QString &sysid, const QString &guid)
{
    const QJsonObject message{{"ExamId", DataFixture::kExam},
                              {"SchoolId", DataFixture::kSchool},
                              {"SubjectId", DataFixture::kSubject},
                              {"Sysid", sysid},
                              {"zsguid", guid},
                              {"ScanType", 1},
                              {"ErrorType", 0},
                              {"PageSheet", 0}};
    return QJsonDocument(message).toJson();
}

} // namespace

// The application object's test class: a friend of Sheetdesk.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void answerInsideTheSend_data();
    void answerInsideTheSend();
    void reRecognisedSheetCountsOnce();
};

void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    FileLogger::createLogFolder();
    DiskSpace::setProvider([](const QString &) { return qint64(0); });
}

void SheetdeskTest::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void SheetdeskTest::cleanup()
{
    DeskModal::setHandler(nullptr);
    *GlobalData::g_pReRecBlock = ReRecBlock();
}

void SheetdeskTest::answerInsideTheSend_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("pages");       // the item's pages on display, frames where the console put them
    QTest::addColumn<QList<int>>("moved"); // the pages whose frames the operator moved
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("shot");    // the screen while the notice is up
    const QString failed = QStringLiteral("重新识别失败，您可以尝试重试或删除该异常重新扫描!");
    const QString unmoved = QStringLiteral("重新识别失败，%1识别框未移动且无定位块，移到定位块或其应印处即可!");
    QTest::newRow("stored") << QByteArray("1") << 0 << QList<int>() << QStringLiteral("重新识别成功!")
                            << QStringLiteral("rerec_success_on_console.png");
    QTest::newRow("failed") << QByteArray("0") << 0 << QList<int>() << failed << QString();
    QTest::newRow("failed, every frame moved") << QByteArray("0") << 2 << QList<int>{0, 1} << failed << QString();
    QTest::newRow("failed, the one page's frames never moved")
        << QByteArray("0") << 1 << QList<int>() << unmoved.arg(QString())
        << QStringLiteral("rerec_unmoved_on_console.png");
    QTest::newRow("failed, the back's frames never moved")
        << QByteArray("0") << 2 << QList<int>{0} << unmoved.arg(QStringLiteral("反面"))
        << QStringLiteral("rerec_unmoved_back_on_console.png");
    QTest::newRow("failed, the front's frames never moved")
        << QByteArray("0") << 2 << QList<int>{1} << unmoved.arg(QStringLiteral("正面")) << QString();
    // Either page may be the one without anchors: neither is named.
    QTest::newRow("failed, no frame moved") << QByteArray("0") << 2 << QList<int>() << unmoved.arg(QString())
                                            << QString();
}

// The notice stands over the dimmed window alone: the request's wait card
// (its spinner and "正在处理...") is gone before it shows.
void SheetdeskTest::answerInsideTheSend()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, pages);
    QFETCH(QList<int>, moved);
    QFETCH(QString, notice);
    QFETCH(QString, shot);
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("20260001"), 0, 2, JV_ERR_IMAGE)));
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("20260001"), JV_ERR_IMAGE)));
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    server.onFrame(ToServer::ReRec, {consoleTitle(), ToConsole::ReRecResult, 0, answer});
    Sheetdesk desk;
    QVERIFY(!desk.startFailed());
    JVMainWindows *window = desk.m_pMainWindow;
    if (!shot.isEmpty()) {
        window->move(60, 40);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QList<ShownPopup> popups;
    bool waitCardShown = true;
    bool shotSaved = shot.isEmpty();
    bool noticeFits = false;
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        if (request.kind != DeskModal::Request::Dialog)
            return QString();
        popups << ShownPopup::of(request.dialog);
        // On the popup's one line, not wrapped past its bottom.
        QLabel *notes = request.dialog->findChild<QLabel *>(QStringLiteral("label_notes"));
        notes->ensurePolished();
        noticeFits = notes->fontMetrics().horizontalAdvance(notes->text()) <= notes->contentsRect().width();
        const JVWait *wait = desk.m_pWait;
        waitCardShown = !wait->isHidden()
            && (!wait->findChild<QLabel *>(QStringLiteral("label_image"))->isHidden()
                || !wait->findChild<QLabel *>(QStringLiteral("label_Test"))->text().isEmpty());
        if (!shot.isEmpty())
            shotSaved = screenshotOnScreen(window, request.dialog, shot);
        ShownPopup::accept(request.dialog);
        return QString();
    });
    MainWindowProbe probe(*window);
    probe.setSelection(1, -1);
    // One marker entry in every list of the three modes: 7 + 8 + 10.
    probe.fillExceptionLists();
    QStringList images;
    for (int p = 0; p < pages; ++p)
        images << PageFixture::savedImage(QStringLiteral("page%1.png").arg(p), 1240, 1754);
    if (pages > 0)
        probe.showReRecPages(images);
    for (int p : moved)
        probe.moveFrames(p, QPointF(6, -4));
    GlobalData::g_pReRecBlock->guid = QByteArrayLiteral("guid-1");

    FormWidgets::child<QPushButton>(window, "btn_ReRec")->click();

    QCOMPARE(server.frames().size(), 1);
    QVERIFY(server.repliesDelivered());
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.first().text, notice);
    QVERIFY(noticeFits);
    QVERIFY(!waitCardShown);
    QVERIFY(shotSaved);
    QVERIFY(desk.m_pWait->isHidden());
    for (const char *name : {"btn_ReRec", "btn_ReRec_2", "btnHandReRec"})
        QVERIFY2(FormWidgets::child<QPushButton>(window, name)->isEnabled(), name);
    const bool stored = answer == "1";
    // Success reloads the normal lists only: the one open row replaces 7 markers.
    QCOMPARE(probe.exceptionEntries(), stored ? 1 + 8 + 10 : 25);
    QCOMPARE(probe.toolIndex(), stored ? 3 : 1);
    window->hide();
}

// A batch of seven sheets, one of them unacceptable, its frames placed
// and re-recognised: the server stores it and says so (12) inside the
// request, then answers. The sheet was processed once, when the batch
// stored it; the scan tab's category counts follow the reloaded review
// lists. A sheet the scanner stores next is counted.
void SheetdeskTest::reRecognisedSheetCountsOnce()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    const QString student = QStringLiteral("20260005");
    QVERIFY(DataFixture::addPage(page(student, 0, -1, -1)));
    DataFixture::ErrorRow unacceptable = errorRow(QStringLiteral("XXXXXXXX"), JV_ERR_IMAGE);
    unacceptable.guid = QStringLiteral("guid-5");
    unacceptable.imagepath = QStringLiteral("a.png,b.png,");
    QVERIFY(DataFixture::addErrorRow(unacceptable));
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    server.onFrame(ToServer::ReRec, {consoleTitle(), ToConsole::ScanItemComplete, 0, storedSheet(student, "guid-6")});
    server.onFrame(ToServer::ReRec, {consoleTitle(), ToConsole::ReRecResult, 0, "1"});
    DeskModal::setHandler([](const DeskModal::Request &request) {
        if (request.kind == DeskModal::Request::Dialog)
            ShownPopup::accept(request.dialog);
        return QString();
    });
    Sheetdesk desk;
    QVERIFY(!desk.startFailed());
    JVMainWindows *window = desk.m_pMainWindow;
    MainWindowProbe probe(*window);
    auto *batchLine = FormWidgets::child<QLabel>(window, "label_BathScan");
    auto *unacceptableCount = FormWidgets::child<QLabel>(window, "label_AS_POSITIONNum");
    window->SwitchScanInfoPanel(true);
    probe.setBatch(7, 7);
    window->ShowSCanInfo();
    QCOMPARE(batchLine->text(), QStringLiteral("本批次：已扫描7份，已处理7份"));
    QCOMPARE(unacceptableCount->text(), QStringLiteral("扫描图像不合格：1份"));

    // What the server stores before it says so.
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set State = 1, errorCode = 0 where Stusysid = ?"),
                             {student}));
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set State = 2, Stusysid = ? where guid = ?"),
                             {student, QStringLiteral("guid-5")}));
    GlobalData::g_pReRecBlock->guid = QByteArrayLiteral("guid-5");
    FormWidgets::child<QPushButton>(window, "btn_ReRec")->click();

    QVERIFY(server.repliesDelivered());
    QCOMPARE(probe.batch(), (QList<int>{7, 7}));
    QCOMPARE(batchLine->text(), QStringLiteral("本批次：已扫描7份，已处理7份"));
    QCOMPARE(unacceptableCount->text(), QStringLiteral("扫描图像不合格：0份"));

    QVERIFY(DataFixture::addPage(page(QStringLiteral("20260006"), 0, 1)));
    QVERIFY(server.send({consoleTitle(), ToConsole::ScanItemComplete, 0, storedSheet("20260006", "guid-7")}));
    QCOMPARE(probe.batch(), (QList<int>{7, 8}));
    QCOMPARE(batchLine->text(), QStringLiteral("本批次：已扫描7份，已处理8份"));
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_rerecanswer.moc"
