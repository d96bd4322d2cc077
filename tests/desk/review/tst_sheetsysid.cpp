/*
 * Tests correcting the student id of an exception item in sheet mode. Helpers seed ScanInfo page
 * rows and exception rows, and submit() loads an item into the window, types the chosen id with
 * lineEdit_9's signals blocked, ticks the sheet radio buttons and calls OnSheetChageSysId. Some
 * corrections stay in the database and are table-driven through cases(); others hand the page to a
 * server played by a PeerWindow, whose reply serverStoresThePage fakes once the wait form is
 * shown. Results are read from the exception rows, each student's pages as text, the pop-up
 * notices of sing_ShowPopWindows, the frames the server got and whether the correction button
 * stays enabled. init sets two sheets per card before each test.
 */
#include "DeskGlobalData.h"
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "MainWindowProbe.h"
#include "PeerWindow.h"
#include "CorrectionFixture.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <memory>

using namespace ReviewFixture;
using namespace CorrectionFixture;

namespace {

// Every exception row, as CorrectionFixture::errorRows gives it.
QStringList errorRows()
{
    // The Page column is appended to each row, so the last field of each expected string is the
    // item's sheet.
    return CorrectionFixture::errorRows(QStringLiteral("||':'||Page"));
}

const QString kRecorded = QStringLiteral("20260001");

// A student's pages in order, each State:errorCode:Imagepath.
QString pagesOf(const QString &stusysid)
{
    // ifnull keeps a NULL image path from making the whole concatenated row NULL; unscanned pages
    // print as -1:-1: with nothing after.
    return DataFixture::pageRows(stusysid, QStringLiteral("State||':'||errorCode||':'||ifnull(Imagepath,'')"))
        .join(QLatin1Char('/'));
}

bool unscanned(const QString &stusysid, int sheet)
{
    // State and errorCode -1 with empty image paths: a sheet that was never scanned.
    DataFixture::Page p = page(stusysid, sheet, -1, -1);
    p.imagepath = QStringLiteral("");
    p.ocrImagepath = QStringLiteral("");
    return add(p);
}

bool stored(const QString &stusysid, int sheet, int state = 3, int errorCode = 0)
{
    return add(page(stusysid, sheet, state, errorCode));
}

// A row of the item's page, raw images a.png and b.png.
bool itemRow(const QString &guid, const QString &stusysid, int errorCode, int sheet, int state = 1)
{
    DataFixture::ErrorRow r = errorRow(stusysid, errorCode, state);
    r.guid = guid;
    r.page = sheet;
    r.imagepath = QStringLiteral("a.png,b.png,");
    r.ocrImagepath = QStringLiteral("oa.png,ob.png,");
    return add(r);
}

bool recordedDuplicate()
{
    // The recorded student has sheet 1 in state 2 with errorCode 5, sheet 2 stored normally, and
    // exception row g5 of code 5 on sheet 1.
    return stored(kRecorded, 1, 2, 5) && stored(kRecorded, 2) && itemRow("g5", kRecorded, 5, 1);
}

struct Case
{
    // Row name given to the data table.
    const char *name;
    // Category the window is switched to, as m_iCurToolIndex.
    int category;
    // Seeds the database for the case; false fails the test before the window is built.
    std::function<bool()> fill;
    QString guid;
    // Radio button to tick; 0 ticks neither.
    int sheet;
    // Expected errorRows() afterwards.
    QStringList errors;
    // Pages of the chosen and the recorded student.
    QStringList pages;
    // Sheets of the card.
    int sheets = 2;
};

QVector<Case> cases()
{
    // A sheet that took the item's images: state 1, errorCode 0.
    const QString filled = QStringLiteral("1:0:a.png,b.png,");
    return {
        {"2, sheet free, other sheet not scanned: page missing", 2,
         [] { return itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && unscanned(kChosen, 2); }, "g3", 0,
         {"20260002:g3:3:2:1"}, {"1:8:a.png,b.png,/-1:-1:", ""}},
        {"2, sheet free, other sheet in with 8: all 0", 2,
         [] { return itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && stored(kChosen, 2, 1, 8); }, "g3", 0,
         {"20260002:g3:3:2:1", "20260002:new:9:1:1"}, {filled + "/1:0:img2.png", ""}},
        {"2, sheet free, other sheet in with 0: all 0", 2,
         [] { return itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && stored(kChosen, 2); }, "g3", 2,
         {"20260002:g3:3:2:1", "20260002:new:9:1:1"}, {filled + "/3:0:img2.png", ""}},
        // Two of three sheets in: the student waits for the third.
        {"2, three sheets, one other sheet in with 8: page missing", 2,
         [] {
             // A third sheet that is never scanned keeps both scanned sheets at errorCode 8.
             return itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && stored(kChosen, 2, 1, 8)
                 && unscanned(kChosen, 3);
         },
         "g3", 0, {"20260002:g3:3:2:1"}, {"1:8:a.png,b.png,/1:8:img2.png/-1:-1:", ""}, 3},
        {"2, sheet taken: both duplicates", 2,
         [] { return itemRow("g3", kUnread, 3, 1) && stored(kChosen, 1) && stored(kChosen, 2); }, "g3", 0,
         {"20260002:g3:3:2:1", "20260002:new:5:1:1", "20260002:g3:5:1:1"}, {"2:5:img1.png/3:8:img2.png", ""}},
        {"3, same sheet: moved, recorded sheet released", 3,
         [] {
             // The chosen student also has an exception row k6 on sheet 2; it is absent from the
             // expected rows afterwards.
             return recordedDuplicate() && unscanned(kChosen, 1) && stored(kChosen, 2)
                 && itemRow("k6", kChosen, 6, 2);
         },
         "g5", 1, {"20260002:g5:5:2:1", "20260002:new:9:1:1"}, {filled + "/3:0:img2.png", "-1:-1:/3:0:img2.png"}},
        {"3, same sheet, handled duplicate: reopened", 3,
         [] {
             // Row d5 is in state 2; afterwards both it and the recorded g5 are expected on sheet
             // 1.
             return recordedDuplicate() && stored(kChosen, 1) && stored(kChosen, 2)
                 && itemRow("d5", kChosen, 5, 1, 2);
         },
         "g5", 1, {"20260001:g5:5:1:1", "20260002:d5:5:1:1"}, {"2:5:img1.png/3:8:img2.png", "2:5:img1.png/3:0:img2.png"}},
    };
}

QJsonObject payloadOf(const PeerWindow::Frame &frame)
{
    // A frame whose data is not a JSON object yields an empty object, so the payload comparison
    // fails instead of crashing.
    return QJsonDocument::fromJson(frame.data).object();
}

// The server's part once the item's rows are gone: it stores the page as an
// exception row "s1" of `stusysid` and tells so (12, then 17).
void serverStoresThePage(JVMainWindows &w, const QString &stusysid)
{
    // Same-thread connection, so this runs inside OnSheetChageSysId when the wait form is
    // requested, after the item's rows were deleted and before the send.
    QObject::connect(&w, &JVMainWindows::sing_ShowWaitForm, &w, [&w, stusysid] {
        // The server's stored page is an exception row of errorCode 1 on sheet 0.
        QVERIFY(itemRow("s1", stusysid, 1, 0));
        FirstCheckSheets::StoredSheet notice;
        notice.sysid = stusysid;
        notice.guid = QStringLiteral("s1");
        notice.errorType = 1;
        // The probe delivers the stored-sheet notice, then the answer that ends the wait.
        MainWindowProbe(w).pageHandOver().sheetStored(notice);
        MainWindowProbe(w).pageHandOver().answered();
    });
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void corrections_data();
    void corrections();
    void pageUnreadableNeedsASheet();
    void pageUnreadableHandsThePageOver_data();
    void pageUnreadableHandsThePageOver();
    void duplicateOnTheOtherSheet();
    void noServerChangesNothing();
    void refusedDeleteSendsNothing_data();
    void refusedDeleteSendsNothing();
    void serverGoneBeforeTheSend();
    void failingCleanUpChangesNothing();
    void otherSchoolIsRefused();
    void lastItemMovesToTheNextCategory();

private:
    static void submit(JVMainWindows &w, int category, const QString &guid, const QString &chosen, int sheet);
};

void MainWindowTest::init()
{
    GlobalData::g_iSheetCount = 2;
}

void MainWindowTest::submit(JVMainWindows &w, int category, const QString &guid, const QString &chosen, int sheet)
{
    // The category and item the correction applies to; item 0 is the first of the list.
    w.m_iCurToolIndex = category;
    w.m_iCurItemIndex = 0;
    w.m_StuScanInfo = listedItem(Mode::Sheet, guid);
    // Blocking the search box's signals lets the chosen id be set without firing its handlers, so
    // only OnSheetChageSysId acts on it.
    const QSignalBlocker blocker(w.ui->lineEdit_9);
    w.ui->lineEdit_9->setText(chosen);
    w.ui->label_stusysid_7->setText(chosen);
    // A sheet of 0 leaves both buttons unchecked: no sheet chosen.
    w.ui->radioButton->setChecked(sheet == 1);
    w.ui->radioButton_2->setChecked(sheet == 2);
    w.OnSheetChageSysId();
}

void MainWindowTest::corrections_data()
{
    addCaseRows(cases());
}

// Corrections that stay in the database: both tables afterwards, no
// notice, the button enabled and the sheet choice cleared.
void MainWindowTest::corrections()
{
    // The index column is filled by addCaseRows from the position in cases().
    QFETCH(int, index);
    const Case c = cases().at(index);
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // Overrides init's two sheets for the three-sheet case.
    GlobalData::g_iSheetCount = c.sheets;
    QVERIFY(c.fill());

    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, c.category, c.guid, kChosen, c.sheet);
    QCOMPARE(notices.size(), 0);
    QCOMPARE(errorRows(), c.errors);
    QCOMPARE(QStringList({pagesOf(kChosen), pagesOf(kRecorded)}), c.pages);
    // The category reopened afterwards decides: only an item that takes a
    // correction enables the button again.
    const int category = w.m_iCurToolIndex;
    // The category is bounded before it indexes m_SheetErrorInfoList, which is then checked to
    // hold the current item.
    const bool correctable = category >= 1 && category <= 3 && w.m_iCurItemIndex >= 0
        && w.m_iCurItemIndex < w.m_SheetErrorInfoList[std::size_t(category)].size();
    QCOMPARE(!w.ui->btn_ChageSysid_4->testAttribute(Qt::WA_ForceDisabled), correctable);
    // The sheet choice is cleared on both buttons and in m_iSheet.
    QVERIFY(!w.ui->radioButton->isChecked() && !w.ui->radioButton_2->isChecked());
    QCOMPARE(w.m_iSheet, 0);
}

void MainWindowTest::pageUnreadableNeedsASheet()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(itemRow("g7", kRecorded, 7, 0));
    const QStringList before = snapshot();
    PeerWindow server(WindowProtocol::serverTitle());
    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    // No sheet chosen: the window asks for one and changes nothing, and the server gets no frame.
    submit(w, 1, QStringLiteral("g7"), QString(), 0);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("请选择当前试卷的纸张")}));
    QCOMPARE(snapshot(), before);
    QVERIFY(server.frames().isEmpty());
    QVERIFY(!w.ui->btn_ChageSysid_4->testAttribute(Qt::WA_ForceDisabled));
}

void MainWindowTest::pageUnreadableHandsThePageOver_data()
{
    QTest::addColumn<int>("sheet");
    QTest::newRow("first sheet") << 1;
    QTest::newRow("second sheet") << 2;
}

// The row goes, the server gets the page as that sheet of the recorded
// student (the search box plays no part); the wait form is up before the
// send and closed once it returned.
void MainWindowTest::pageUnreadableHandsThePageOver()
{
    QFETCH(int, sheet);
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // The recorded student's pages are seeded so the test can show the hand-over leaves them
    // untouched.
    QVERIFY(itemRow("g7", kRecorded, 7, 0) && stored(kRecorded, 1) && stored(kRecorded, 2, 2, 8));
    const QString recordedPages = pagesOf(kRecorded);
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());

    JVMainWindows w;
    serverStoresThePage(w, kRecorded);
    QList<int> framesAtWaitForm;
    // Records how many frames the server had when the wait form came up; expecting {0} proves the
    // form shows once, before the send.
    connect(&w, &JVMainWindows::sing_ShowWaitForm, &w, [&] { framesAtWaitForm << server.frames().size(); });
    QSignalSpy closed(&w, &JVMainWindows::sing_CloseWaitForm);
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, 1, QStringLiteral("g7"), QString(), sheet);

    QCOMPARE(framesAtWaitForm, QList<int>{0});
    QCOMPARE(closed.size(), 1);
    QCOMPARE(notices.size(), 0);
    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().number, int(WindowProtocol::ToServer::ChageSysId));
    // ErrorType is the category, the images come from the item row, StuSysId is the recorded
    // student despite the empty search box, and Sheets is the ticked sheet.
    QCOMPARE(payloadOf(frames.first()), QJsonObject({{"ErrorType", 1},
                                                     {"ScanImagePath", "a.png,b.png,"},
                                                     {"StuSysId", kRecorded},
                                                     {"Sheets", sheet}}));
    // g7 is gone; only the row the fake server stored remains.
    QCOMPARE(errorRows(), QStringList{"20260001:s1:1:1:0"});
    QCOMPARE(pagesOf(kRecorded), recordedPages);
}

// The duplicate row goes and the server stores the page as the other sheet
// of the chosen student; the recorded student is left alone.
void MainWindowTest::duplicateOnTheOtherSheet()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // Two g5 rows that differ only in errorCode 5 and 6; afterwards only the code 6 row is left,
    // so the delete does not take every row of the guid.
    QVERIFY(recordedDuplicate() && itemRow("g5", kRecorded, 6, 1) && stored(kChosen, 1) && unscanned(kChosen, 2));
    const QString recordedPages = pagesOf(kRecorded);
    PeerWindow server(WindowProtocol::serverTitle());
    JVMainWindows w;
    serverStoresThePage(w, kChosen);
    submit(w, 3, QStringLiteral("g5"), kChosen, 2);

    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(payloadOf(frames.first()), QJsonObject({{"ErrorType", 3},
                                                     {"ScanImagePath", "a.png,b.png,"},
                                                     {"StuSysId", kChosen},
                                                     {"Sheets", 2}}));
    QCOMPARE(errorRows(), (QStringList{"20260001:g5:6:1:1", "20260002:s1:1:1:0"}));
    QCOMPARE(pagesOf(kRecorded), recordedPages);
    // The chosen sheet 2 stays unscanned, since the fake server stores the page only as an
    // exception row.
    QCOMPARE(pagesOf(kChosen), QStringLiteral("3:0:img1.png/-1:-1:"));
}

void MainWindowTest::noServerChangesNothing()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(itemRow("g7", kRecorded, 7, 0));
    // No PeerWindow exists, so no server can be found.
    const QStringList before = snapshot();
    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    QSignalSpy waitForms(&w, &JVMainWindows::sing_ShowWaitForm);
    submit(w, 1, QStringLiteral("g7"), QString(), 1);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, DeskGlobalData::scanServiceDownText()}));
    // The failure is detected before the wait form is shown.
    QCOMPARE(waitForms.size(), 0);
    QCOMPARE(snapshot(), before);
    QVERIFY(!w.ui->btn_ChageSysid_4->testAttribute(Qt::WA_ForceDisabled));
}

void MainWindowTest::refusedDeleteSendsNothing_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("notice");
    QTest::newRow("page unreadable") << 1 << QStringLiteral("数据操作错误！");
    QTest::newRow("duplicate, other sheet") << 3 << QStringLiteral("数据库出错，请重试");
}

// The row the hand-over would delete cannot go: nothing is sent.
void MainWindowTest::refusedDeleteSendsNothing()
{
    QFETCH(int, category);
    QFETCH(QString, notice);
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(recordedDuplicate() && itemRow("g7", kRecorded, 7, 0) && stored(kChosen, 1));
    const QStringList before = snapshot();
    // Every delete on ScanInfoError fails from here on.
    QVERIFY(db.failOn(QStringLiteral("delete on ScanInfoError")));
    PeerWindow server(WindowProtocol::serverTitle());
    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    // Category 1 corrects the unreadable-page item g7, category 3 the duplicate g5; each reports
    // its own notice text.
    submit(w, category, QLatin1String(category == 1 ? "g7" : "g5"), kChosen, 2);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, notice}));
    QVERIFY(server.frames().isEmpty());
    QCOMPARE(snapshot(), before);
    QVERIFY(!w.ui->btn_ChageSysid_4->testAttribute(Qt::WA_ForceDisabled));
}

// The server's window closes while the row is already deleted: the row
// comes back, the wait form closes and the operator is told.
void MainWindowTest::serverGoneBeforeTheSend()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(recordedDuplicate() && stored(kChosen, 1) && stored(kChosen, 2));
    const QStringList before = snapshot();
    auto server = std::make_unique<PeerWindow>(WindowProtocol::serverTitle());
    JVMainWindows w;
    // When the wait form shows, the item row is already deleted; destroying the server here makes
    // the send find no window.
    connect(&w, &JVMainWindows::sing_ShowWaitForm, &w, [&] {
        QCOMPARE(errorRows(), QStringList());
        server.reset();
    });
    QSignalSpy closed(&w, &JVMainWindows::sing_CloseWaitForm);
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, 3, QStringLiteral("g5"), kChosen, 2);
    QVERIFY(!server);
    // The snapshot matches the start, so the deleted row was put back.
    QCOMPARE(snapshot(), before);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, DeskGlobalData::scanServiceDownText()}));
    QVERIFY(!w.ui->btn_ChageSysid_4->testAttribute(Qt::WA_ForceDisabled));
}

// The other sheet's errorCode cannot be cleared: the whole correction is
// rolled back.
void MainWindowTest::failingCleanUpChangesNothing()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && stored(kChosen, 2, 1, 8));
    const QStringList before = snapshot();
    // Only updates on page 2 rows fail, which is the step clearing that sheet's errorCode 8.
    QVERIFY(db.failOn(QStringLiteral("update on ScanInfo when new.Page = 2")));
    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, 2, QStringLiteral("g3"), kChosen, 0);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("数据库出错，请重试")}));
    QCOMPARE(snapshot(), before);
    QVERIFY(!w.ui->btn_ChageSysid_4->testAttribute(Qt::WA_ForceDisabled));
}

// The chosen student's sheet row belongs to another school, which the page
// write cannot reach: nothing changes and the operator is told.
void MainWindowTest::otherSchoolIsRefused()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && unscanned(kChosen, 2));
    // The chosen student's rows are moved to another Schoolid value.
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set Schoolid = 'SC2' where Stusysid = ?"), {kChosen}));
    const QStringList before = snapshot();
    JVMainWindows w;
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    submit(w, 2, QStringLiteral("g3"), kChosen, 0);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("数据库出错，请重试")}));
    QCOMPARE(snapshot(), before);
}

void MainWindowTest::lastItemMovesToTheNextCategory()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(itemRow("g3", kUnread, 3, 1) && unscanned(kChosen, 1) && stored(kChosen, 2));
    // A category 3 item exists for the window to move to.
    QVERIFY(recordedDuplicate());
    JVMainWindows w;
    // The only category 2 item is corrected, so the view moves to the first item of category 3.
    submit(w, 2, QStringLiteral("g3"), kChosen, 0);
    QCOMPARE(w.m_iCurToolIndex, 3);
    QCOMPARE(w.m_iCurItemIndex, 0);
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_sheetsysid.moc"
