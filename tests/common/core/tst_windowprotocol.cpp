// The protocol header against the contract the three programs share: the
// titles a sender looks for and the numbers on the wire. Our programs all
// take both from the header, so only this test notices a changed value.
#include "WindowProtocol.h"

#include <QtTest>

using namespace WindowProtocol;

class TstWindowProtocol : public QObject
{
    Q_OBJECT

private slots:
    void titles();
    void numbers_data();
    void numbers();
};

void TstWindowProtocol::titles()
{
    // The titles are compared exactly, so a change in spelling, case or the Chinese text fails
    // here.
    QCOMPARE(serverTitle(), QStringLiteral("Sheetserver"));
    QCOMPARE(consoleTitle(), QStringLiteral("Marlune登录程序"));
    QCOMPARE(launcherTitle(), QStringLiteral("Sheetlaunch"));
}

void TstWindowProtocol::numbers_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("number");
// The macro turns the enumerator expression into the row name, so a failing row names it, e.g.
// ToServer::StartScan. The int() cast lets three enum types share one int column.
#define ROW(value, number) QTest::newRow(#value) << int(value) << number
    // ToServer skips 3 to 9, 12 and 13, so each number is listed instead of assumed to follow the
    // one before.
    ROW(ToServer::StartScan, 0);
    ROW(ToServer::UploadStuInfo, 1);
    ROW(ToServer::GetZadeVudiList, 2);
    ROW(ToServer::InitZaror, 10);
    ROW(ToServer::ReOCRFirstCheck, 11);
    ROW(ToServer::CheckDiskSpace, 14);
    ROW(ToServer::ReRec, 15);
    ROW(ToServer::SetScanConfig, 16);
    ROW(ToServer::ChageSysId, 17);
    ROW(ToServer::UploadSheetsStuInfo, 18);
    ROW(ToServer::ReRecSheets, 19);
    ROW(ToServer::SetRightAnswer, 20);
    ROW(ToServer::StopScan, 21);
    // ShowErrorMsg is -1, so the ToConsole numbers are not all non-negative.
    ROW(ToConsole::ShowErrorMsg, -1);
    ROW(ToConsole::StartScanResult, 0);
    ROW(ToConsole::Unsent, 1);
    ROW(ToConsole::ZadeVudiList, 2);
    ROW(ToConsole::ScanCount, 3);
    ROW(ToConsole::ScanComplete, 4);
    ROW(ToConsole::UploadFinished, 5);
    ROW(ToConsole::UploadProgress, 6);
    ROW(ToConsole::UploadSingleFinished, 8);
    ROW(ToConsole::ScanItemComplete, 12);
    ROW(ToConsole::RecognitionDrained, 13);
    ROW(ToConsole::CheckDiskSpace, 14);
    ROW(ToConsole::ReRecResult, 15);
    ROW(ToConsole::ChageSysIdDone, 17);
    // ToLauncher::ScanComplete has the same number 4 as ToConsole::ScanComplete, and each is
    // checked on its own.
    ROW(ToLauncher::ScanComplete, 4);
    ROW(ToLauncher::ExitAll, 9);
    ROW(ToLauncher::AssistantNotice, 10);
    ROW(ToLauncher::FirstQuiet, 0);
    ROW(ToLauncher::LastQuiet, 6);
#undef ROW
}

void TstWindowProtocol::numbers()
{
    QFETCH(int, value);
    QFETCH(int, number);
    QCOMPARE(value, number);
}

// No application object is built, since nothing here uses an event loop.
QTEST_APPLESS_MAIN(TstWindowProtocol)
#include "tst_windowprotocol.moc"
