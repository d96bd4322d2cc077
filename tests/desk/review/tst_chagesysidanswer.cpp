// A sheet-mode correction handed to the scan server, answered while the
// console is still inside its send: the console's handler closes the wait
// form the correction opened before it sent.
#include "DeskTest.h"
#include "CorrectionFixture.h"
#include "DiskSpace.h"
#include "FileLogger.h"
#include "FormWidgets.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "MainWindowProbe.h"
#include "PeerWindow.h"
#include "Sheetdesk.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QPushButton>
#include <QRadioButton>

using namespace ReviewFixture;
using namespace WindowProtocol;

// The application object's test class: a friend of Sheetdesk.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answerClosesTheWaitForm();
};

void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    FileLogger::createLogFolder();
    DiskSpace::setProvider([](const QString &) { return qint64(0); });
}

void SheetdeskTest::answerClosesTheWaitForm()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    DataFixture::ErrorRow row = errorRow(QStringLiteral("20260001"), 7);
    row.guid = QStringLiteral("g7");
    QVERIFY(DataFixture::addErrorRow(row));
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    server.onFrame(ToServer::ChageSysId, {consoleTitle(), ToConsole::ChageSysIdDone, 0, QByteArray()});

    Sheetdesk desk;
    QVERIFY(!desk.startFailed());
    JVMainWindows *window = desk.m_pMainWindow;
    MainWindowProbe probe(*window);
    probe.setSelection(1, 0);
    probe.setCurrentItem(CorrectionFixture::listedItem(Mode::Sheet, QStringLiteral("g7")));
    QList<bool> waitShownBeforeTheSend;
    connect(window, &JVMainWindows::sing_ShowWaitForm, this,
            [&] { waitShownBeforeTheSend << (!desk.m_pWait->isHidden() && server.frames().isEmpty()); });

    FormWidgets::child<QRadioButton>(window, "radioButton_2")->setChecked(true);
    window->OnSheetChageSysId();

    QCOMPARE(waitShownBeforeTheSend, QList<bool>{true});
    QCOMPARE(server.frames().size(), 1);
    QVERIFY(server.repliesDelivered());
    QVERIFY(desk.m_pWait->isHidden());
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError")), 0);
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_chagesysidanswer.moc"
