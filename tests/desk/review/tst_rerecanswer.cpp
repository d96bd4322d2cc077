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
#include "PeerWindow.h"
#include "ReRecBlock.h"
#include "ReviewFixture.h"
#include "RuntimeDir.h"
#include "Sheetdesk.h"
#include "ShownPopup.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QPushButton>

using namespace ReviewFixture;
using namespace WindowProtocol;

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
    QTest::addColumn<QString>("notice");
    QTest::newRow("stored") << QByteArray("1") << QStringLiteral("重新识别成功!");
    QTest::newRow("failed") << QByteArray("0") << QStringLiteral("重新识别失败，您可以尝试重试或删除该异常重新扫描!");
}

void SheetdeskTest::answerInsideTheSend()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, notice);
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("20260001"), 0, 2, JV_ERR_IMAGE)));
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("20260001"), JV_ERR_IMAGE)));
    QList<ShownPopup> popups;
    DeskModal::setHandler([&popups](const DeskModal::Request &request) {
        if (request.kind == DeskModal::Request::Dialog) {
            popups << ShownPopup::of(request.dialog);
            ShownPopup::accept(request.dialog);
        }
        return QString();
    });
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    server.onFrame(ToServer::ReRec, {consoleTitle(), ToConsole::ReRecResult, 0, answer});
    Sheetdesk desk;
    QVERIFY(!desk.startFailed());
    JVMainWindows *window = desk.m_pMainWindow;
    MainWindowProbe probe(*window);
    probe.setSelection(1, -1);
    // One marker entry in every list of the three modes: 7 + 8 + 10.
    probe.fillExceptionLists();
    GlobalData::g_pReRecBlock->guid = QByteArrayLiteral("guid-1");

    FormWidgets::child<QPushButton>(window, "btn_ReRec")->click();

    QCOMPARE(server.frames().size(), 1);
    QVERIFY(server.repliesDelivered());
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.first().text, notice);
    QVERIFY(desk.m_pWait->isHidden());
    for (const char *name : {"btn_ReRec", "btn_ReRec_2", "btnHandReRec"})
        QVERIFY2(FormWidgets::child<QPushButton>(window, name)->isEnabled(), name);
    const bool stored = answer == "1";
    // Success reloads the normal lists only: the one open row replaces 7 markers.
    QCOMPARE(probe.exceptionEntries(), stored ? 1 + 8 + 10 : 25);
    QCOMPARE(probe.toolIndex(), stored ? 3 : 1);
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_rerecanswer.moc"
