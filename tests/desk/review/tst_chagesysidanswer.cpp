// A sheet-mode correction handed to the scan server, answered while the
// console is still inside its send: the console learns from the server's
// messages whether the page was stored, and its handler closes the wait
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

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace ReviewFixture;
using namespace WindowProtocol;

namespace {

const QString kRecorded = QStringLiteral("20260001");
const QString kImages = QStringLiteral("a.png,b.png,");

// Message 12 of the page stored under `guid` as an exception row.
QByteArray storedNotice(const QString &guid)
{
    const QJsonObject notice{{"ExamId", DataFixture::kExam}, {"SubjectId", DataFixture::kSubject},
                             {"SchoolId", DataFixture::kSchool}, {"Sysid", kRecorded},
                             {"zsguid", guid}, {"ScanType", 1}, {"ErrorType", 1}, {"PageSheet", 1}};
    return QJsonDocument(notice).toJson();
}

QStringList errorGuids()
{
    return DataFixture::tableRows(QStringLiteral("ScanInfoError")).replaceInStrings(QRegularExpression("\\|.*"), "");
}

} // namespace

// The application object's test class: a friend of Sheetdesk.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomeOfTheHandOver_data();
    void outcomeOfTheHandOver();
};

void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
    FileLogger::createLogFolder();
    DiskSpace::setProvider([](const QString &) { return qint64(0); });
}

void SheetdeskTest::outcomeOfTheHandOver_data()
{
    QTest::addColumn<bool>("serverWrites");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("guids");
    QTest::newRow("stored") << true << true << true << QStringList{"s1"};
    QTest::newRow("store rolled back") << false << true << true << QStringList{"g7"};
    QTest::newRow("no 12, only 17") << false << false << true << QStringList{"g7"};
    QTest::newRow("no answer within the bound") << false << false << false << QStringList{"g7"};
}

// A page-number correction hands the page over: 17 tells nothing of the
// outcome, so the console keeps the page's row unless the row a 12 names
// holds the page, and tells the operator when it does not. The wait form,
// up before the send, is closed in every case. The page was processed in
// its batch already: the batch's count stays.
void SheetdeskTest::outcomeOfTheHandOver()
{
    QFETCH(bool, serverWrites);
    QFETCH(bool, notice);
    QFETCH(bool, answer);
    QFETCH(QStringList, guids);
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    DataFixture::ErrorRow row = errorRow(kRecorded, 7);
    row.guid = QStringLiteral("g7");
    row.imagepath = kImages;
    QVERIFY(DataFixture::addErrorRow(row));
    PeerWindow server(serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    if (notice)
        server.onFrame(ToServer::ChageSysId, {consoleTitle(), ToConsole::ScanItemComplete, 0, storedNotice("s1")});
    if (answer)
        server.onFrame(ToServer::ChageSysId, {consoleTitle(), ToConsole::ChageSysIdDone, 0, QByteArray()});

    Sheetdesk desk;
    QVERIFY(!desk.startFailed());
    JVMainWindows *window = desk.m_pMainWindow;
    MainWindowProbe probe(*window);
    probe.pageHandOver().setBoundMs(300);
    probe.setSelection(1, 0);
    probe.setCurrentItem(CorrectionFixture::listedItem(Mode::Sheet, QStringLiteral("g7")));
    probe.setBatch(3, 3);
    QList<bool> waitShownBeforeTheSend;
    connect(window, &JVMainWindows::sing_ShowWaitForm, this, [&] {
        waitShownBeforeTheSend << (!desk.m_pWait->isHidden() && server.frames().isEmpty());
        // What the server commits while it stores the page.
        if (serverWrites) {
            DataFixture::ErrorRow stored = errorRow(kRecorded, 1);
            stored.guid = QStringLiteral("s1");
            stored.imagepath = kImages;
            QVERIFY(DataFixture::addErrorRow(stored));
        }
    });
    QSignalSpy notices(window, &JVMainWindows::sing_ShowPopWindows);

    FormWidgets::child<QRadioButton>(window, "radioButton_2")->setChecked(true);
    window->OnSheetChageSysId();

    QCOMPARE(waitShownBeforeTheSend, QList<bool>{true});
    QCOMPARE(server.frames().size(), 1);
    QVERIFY(server.repliesDelivered());
    QVERIFY(desk.m_pWait->isHidden());
    QCOMPARE(errorGuids(), guids);
    const QList<QVariantList> told = serverWrites ? QList<QVariantList>()
                                                  : QList<QVariantList>{{5, QStringLiteral("数据操作错误！")}};
    QCOMPARE(QList<QVariantList>(notices), told);
    QCOMPARE(probe.batch(), (QList<int>{3, 3}));
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_chagesysidanswer.moc"
