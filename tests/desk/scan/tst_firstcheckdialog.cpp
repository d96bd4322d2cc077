/*
 * Drives the first-check dialog, JVFirstCheck, through its sheet display, its page walk, its two
 * closing buttons and its position upload. Each test starts from a fresh database, the exam
 * service test double and a card file written from a fixture. Modal runs go through run(), which
 * records every message box, clicks OK on it and rejects the dialog if it is still open.
 * MainWindowEnd receives the dialog's three signals queued, so its calls show up only after events
 * are processed. Outcomes are judged from database rows, the card file, frames a PeerWindow
 * received and requests the service recorded.
 */
#include "CardFixture.h"
#include "DeskDb.h"
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "ExamServiceStandIn.h"
#include "GlobalData.h"
#include "JVFirstCheck.h"
#include "LogFiles.h"
#include "PeerWindow.h"
#include "SheetImages.h"
#include "TestFiles.h"
#include "WindowProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>

#include <functional>
#include <memory>

// Lets QList<int> serve as the "given" data column in sheetListOrderedBySheet_data.
Q_DECLARE_METATYPE(QList<int>)

namespace {

const QString kStudent = QStringLiteral("5001");
const QString kOther = QStringLiteral("5002");
// Exact message box text expected when the position upload fails in any of the ways
// failedPositionUploadIsTold sets up.
const QString kUploadFailed = QStringLiteral("答题卡位置上传失败，请重新校验模板");
// Exact message box text expected when resetting the checked rows fails inside the database.
const QString kDatabaseFailed = QStringLiteral("数据库出错，请重试");
// A checked page row after reset, in pageRow's nine fields: State -1, empty image, OCR, upload and
// answer fields, errorCode -1, empty tips, FirstCheck -1 and isAbsent 0.
const QString kPlaceholder = QStringLiteral("-1|||||-1||-1|0");

// The main window's end of the three signals, connected queued as there.
class MainWindowEnd : public QObject
{
    Q_OBJECT
public:
    // Records each delivered signal as one string in arrival order. The connections are queued, so
    // this stays empty until events are processed.
    QStringList calls;

public slots:
    void OnBeginScan(bool IsFirstCheck) { calls << QStringLiteral("StartScan %1").arg(IsFirstCheck); }
    void OnShowMsg(const QString &zsMsg) { calls << QStringLiteral("ShowMsg ") + zsMsg; }
    void OnChangeTitleInfo(const QString &zsPath) { calls << QStringLiteral("ChangeTitleInfo ") + zsPath; }
};

// Returns the student's row for one page as the nine fields joined with '|', so one string
// comparison checks the whole row, as with kPlaceholder.
QString pageRow(const QString &stusysid, int page)
{
    return DataFixture::scalar(QStringLiteral("select State||'|'||Imagepath||'|'||OcrImagepath||'|'||UploadImagepath"
                                              "||'|'||AnswerInfo||'|'||errorCode||'|'||tips||'|'||FirstCheck||'|'"
                                              "||isAbsent from ScanInfo where Stusysid = ? and Page = ?"),
                               {stusysid, page})
        .toString();
}

// Sorted by guid so tests can compare against a sorted expected list regardless of insertion
// order.
QStringList errorGuids()
{
    QStringList guids;
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select guid from ScanInfoError order by guid"));
    while (query.next())
        guids << query.value(0).toString();
    return guids;
}

// Builds a filled sheet for kStudent with two images, a front and a back. With n sheets the dialog
// therefore has 2n images, which pageNavigation's index arithmetic relies on.
ScanItemInfo item(int pageSheet, const QString &guid = QString(), const QString &answerInfo = QString())
{
    ScanItemInfo sheet;
    sheet.stusysid = kStudent;
    sheet.pageSheet = pageSheet;
    sheet.guid = guid;
    sheet.answerInfo = answerInfo;
    sheet.imagePaths = QStringList{QStringLiteral("s%1-front.png").arg(pageSheet),
                                   QStringLiteral("s%1-back.png").arg(pageSheet)};
    sheet.filled = 1;
    return sheet;
}

} // namespace

// The first-check dialog run modally the way the main window runs it,
// against a fresh database, the scan server's window and the exam service.
class FirstCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void metaObjectInOrder();
    void oneSheetWording_data();
    void oneSheetWording();
    void zoomFromAnswerInfo_data();
    void zoomFromAnswerInfo();
    void sheetListOrderedBySheet_data();
    void sheetListOrderedBySheet();
    void pageNavigation();

    void checkResetsRowsAndGoesOn_data();
    void checkResetsRowsAndGoesOn();
    void unreadableSheetsWaitingStay_data();
    void unreadableSheetsWaitingStay();
    void earlierScansPageRowStays_data();
    void earlierScansPageRowStays();
    void withoutServerNothingChanges_data();
    void withoutServerNothingChanges();
    void escapeLeavesTheCheckOpen();
    void failedResetChangesNothing_data();
    void failedResetChangesNothing();
    void failedPositionUploadIsTold_data();
    void failedPositionUploadIsTold();
    void positionQueryIsEncoded();
    void unusableCardIsLeftAlone_data();
    void unusableCardIsLeftAlone();
    void screenshot();

private:
    void useCard(const QString &fixture, int sheetCount);
    // Seeds the rows of a check; returns the items handed to the dialog.
    QList<ScanItemInfo> seed(bool twoSheets);
    // Runs the dialog modally; `act` works while it is open. Boxes are
    // recorded and confirmed; a dialog left open is closed by Escape.
    void run(const std::function<void()> &act);
    QPushButton *button(const char *name) const { return m_dialog->findChild<QPushButton *>(name); }
    QLabel *label(const char *name) const { return m_dialog->findChild<QLabel *>(name); }
    QStringList snapshot() const;

    // Serves updatePosition requests over HTTP and records them. It is started once per test case
    // and reset in init.
    ExamServiceStandIn m_service;
    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<JVFirstCheck> m_dialog;
    std::unique_ptr<MainWindowEnd> m_main;
    // Card file that useCard writes, that the dialog saves to and that snapshot reads.
    QString m_cardPath;
    // Each message box shown during run(), as its window title, a space and its text.
    QStringList m_boxes;
    // True when act() finished with the dialog still visible, which means neither button closed
    // it.
    bool m_leftOpen = false;
};

void FirstCheckTest::initTestCase()
{
    // QSignalSpy on QNetworkAccessManager::finished needs QNetworkReply* registered as a metatype.
    qRegisterMetaType<QNetworkReply *>();
    QVERIFY(m_service.start());
}

void FirstCheckTest::init()
{
    // The old dialog is dropped first. The old database is then closed separately, because
    // reset(new DeskDb) would build the new database before destroying the old one.
    m_dialog.reset();
    m_db.reset();
    m_db.reset(new DeskDb);
    QVERIFY(m_db->isOpen());
    QVERIFY(m_service.reset());
    GlobalData::setBaseUrl(m_service.baseUrl());
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("val-1"));
    GlobalData::g_iAnswerSheetType = 1;
    // A sentinel no path of the dialog writes. Tests that expect no scan to start check that it is
    // still -5.
    DeskGlobalData::g_iFirstCheckSheets = -5;
    m_boxes.clear();
    m_leftOpen = false;

    m_dialog.reset(new JVFirstCheck);
    m_main.reset(new MainWindowEnd);
    connect(m_dialog.get(), SIGNAL(StartScan(bool)), m_main.get(), SLOT(OnBeginScan(bool)), Qt::QueuedConnection);
    connect(m_dialog.get(), SIGNAL(ShowMsg(QString)), m_main.get(), SLOT(OnShowMsg(QString)), Qt::QueuedConnection);
    connect(m_dialog.get(), SIGNAL(ChangeTitleInfo(QString)), m_main.get(), SLOT(OnChangeTitleInfo(QString)),
            Qt::QueuedConnection);
    // Every test starts on the one-sheet card. Tests that need more sheets call useCard again.
    useCard(QStringLiteral("answercard.json"), 1);
}

void FirstCheckTest::cleanup()
{
    // The handler captures this and the test's act, so it must not outlive the test.
    DeskModal::setHandler({});
    m_dialog.reset();
    m_main.reset();
}

void FirstCheckTest::useCard(const QString &fixture, int sheetCount)
{
    // Always the same path in the working directory. Later useCard calls overwrite the card file
    // in place.
    m_cardPath = QDir::current().filePath(QStringLiteral("answercards/E1_S1.json"));
    QVERIFY(TestFiles::write(m_cardPath, TestFiles::fixture(fixture)));
    GlobalData::g_strAnswerCardPath = m_cardPath;
    GlobalData::g_iSheetCount = sheetCount;
    // The dialog works from the template read here. Tests that edit m_template change this
    // in-memory copy, not the file.
    m_dialog->ReadTemplate(m_cardPath);
}

QList<ScanItemInfo> FirstCheckTest::seed(bool twoSheets)
{
    using DataFixture::ErrorRow;
    using DataFixture::Page;
    // Open rows the check's scan wrote on the checked pages go whatever their
    // code; the row the sheet came from goes by its guid; handled rows, other
    // students and the open row of an earlier scan of the student stay.
    const QList<int> pages = twoSheets ? QList<int>{1, 2} : QList<int>{0};
    // One sheet checks page 0, two sheets check pages 1 and 2. Each page gets rows that must go
    // and rows that must stay, listed in the comment above.
    for (int page : pages) {
        Page checked{kStudent, page, 2, 0};
        checked.firstCheck = 0;
        // The student's page row that the check's scan wrote. After either button it must read
        // kPlaceholder.
        m_db->addScanInfo(checked);
        m_db->addScanInfo(Page{kOther, page, 1, 0});
        // Three open codes on the same page, so deletion cannot depend on a single errorCode.
        for (int code : {6, 9, 10}) {
            ErrorRow open{kStudent, code};
            open.page = page;
            open.guid = QStringLiteral("open-%1-%2").arg(page).arg(code);
            open.firstCheck = 0;
            m_db->addScanInfoError(open);
        }
        // The third field sets this row apart from the open ones. It is expected to survive, like
        // the earlier-scan and other-student rows.
        ErrorRow handled{kStudent, 9, 2};
        handled.page = page;
        handled.guid = QStringLiteral("keep-handled-%1").arg(page);
        m_db->addScanInfoError(handled);
        ErrorRow earlier{kStudent, 5};
        earlier.page = page;
        earlier.guid = QStringLiteral("keep-earlier-%1").arg(page);
        m_db->addScanInfoError(earlier);
        ErrorRow other{kOther, 9};
        other.page = page;
        other.guid = QStringLiteral("keep-other-%1").arg(page);
        m_db->addScanInfoError(other);
    }
    // Carries the same third field as the handled rows, yet it must go. Only its guid, which the
    // item passes to the dialog, ties it to the check.
    ErrorRow source{kStudent, 1, 2};
    source.page = pages.last();
    source.guid = QStringLiteral("source");
    source.firstCheck = 0;
    m_db->addScanInfoError(source);

    // The items are given as sheet 2 and then sheet 1, so the dialog's ordering by sheet is
    // exercised as well.
    if (twoSheets) {
        useCard(QStringLiteral("answercard_sheets2.json"), 2);
        return {item(2, QStringLiteral("source")), item(1)};
    }
    return {item(0, QStringLiteral("source"))};
}

void FirstCheckTest::run(const std::function<void()> &act)
{
    // Runs in place of each modal exec. Message boxes are confirmed at once so a run never blocks.
    // For the dialog itself, act clicks its buttons and an open dialog is then rejected, so exec
    // returns.
    DeskModal::setHandler([this, act](const DeskModal::Request &request) {
        if (auto *box = qobject_cast<QMessageBox *>(request.dialog)) {
            m_boxes << box->windowTitle() + QLatin1Char(' ') + box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (request.dialog == m_dialog.get()) {
            act();
            m_leftOpen = m_dialog->isVisible();
            if (m_leftOpen)
                m_dialog->reject();
        }
        return QString();
    });
    DeskModal::exec(m_dialog.get());
}

QStringList FirstCheckTest::snapshot() const
{
    // Both tables plus the raw card file, so one comparison shows that neither the database nor
    // the file changed.
    return DataFixture::tableRows(QStringLiteral("ScanInfo")) + DataFixture::tableRows(QStringLiteral("ScanInfoError"))
        << QString::fromUtf8(TestFiles::read(m_cardPath));
}

void FirstCheckTest::metaObjectInOrder()
{
    const QMetaObject &meta = JVFirstCheck::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset keeps only JVFirstCheck's own signals and slots, leaving out
    // QDialog's.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        methods << QStringLiteral("%1 %2 %3")
                       .arg(method.methodType() == QMetaMethod::Signal ? "signal" : "slot",
                            QString::fromLatin1(method.methodSignature()),
                            QString::fromLatin1(method.parameterNames().join(',')));
    }
    // Fixes declaration order and parameter names. The SIGNAL/SLOT strings in init match these
    // signatures. A method with no named parameters ends in a trailing space because the joined
    // names are empty.
    const QStringList expected{
        "signal StartScan(bool) IsFirstCheck",
        "signal ShowMsg(QString) zsMsg",
        "signal ChangeTitleInfo(QString) zsPath",
        "slot OnPreImage() ",
        "slot OnNextImage() ",
        "slot OnRecheck() ",
        "slot OnStartScan() ",
        "slot paintEvent(QPaintEvent*) ",
        "slot ImageMousePressEvent(QMouseEvent*) event",
        "slot ImageMouseReleaseEvent(QMouseEvent*) event",
        "slot ImagemouseMoveEvent(QMouseEvent*) event",
        "slot ImageMouseWheelEvent(QWheelEvent*) event",
        "slot ImagePaint(QPaintEvent*) event",
        "slot finishedSlot(QNetworkReply*) reply",
    };
    QCOMPARE(methods, expected);
}

void FirstCheckTest::oneSheetWording_data()
{
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("recheck");
    QTest::addColumn<QString>("accept");
    // Type 4 gives the import wording and type 1 the scan wording, for the caption and both
    // buttons.
    QTest::newRow("import") << 4
                            << "系统已为您导入第一张答题卡，请先校验系统切分位置及识别结果是否正确，如有不准确，"
                               "您可以重新导入校验"
                            << "重新导入校验" << "校验完成开始导入";
    QTest::newRow("scan") << 1
                          << "系统已为你扫描第一张答题卡，请先校验系统切割是否准确，如有不准确，"
                             "您可以直接拖动红色框调整切分区域"
                          << "重新扫描校验" << "校验完成开始扫描";
}

void FirstCheckTest::oneSheetWording()
{
    QFETCH(int, answerSheetType);
    QFETCH(QString, text);
    QFETCH(QString, recheck);
    QFETCH(QString, accept);
    // After a sheet-mode check the caption goes away again.
    m_dialog->setScanItemList({item(1), item(2)});
    GlobalData::g_iAnswerSheetType = answerSheetType;
    // Nonzero page index and zoom are set so their reset to 0 and 1.0 can be seen.
    m_dialog->m_pageIndex = 1;
    m_dialog->m_zoom = 4;
    m_dialog->setScanItem(item(0, QStringLiteral("g-1")));
    QCOMPARE(label("label")->text(), text);
    QCOMPARE(button("btnReCheck")->text(), recheck);
    QCOMPARE(button("btnStartScan")->text(), accept);
    QVERIFY(label("label_PageSheet")->isHidden());
    QCOMPARE(m_dialog->m_imagePaths, item(0).imagePaths);
    QCOMPARE(m_dialog->m_pageIndex, 0);
    QCOMPARE(m_dialog->m_zoom, 1.0);
    QCOMPARE(m_dialog->m_fitScale, -1.0);
    QCOMPARE(m_dialog->m_stusysid, kStudent);
    QCOMPARE(m_dialog->m_guid, QStringLiteral("g-1"));
}

void FirstCheckTest::zoomFromAnswerInfo_data()
{
    QTest::addColumn<QString>("answerInfo");
    QTest::addColumn<double>("zoom");
    // Single-quoted keys and values are still read, and an apostrophe inside a double-quoted
    // string does not break parsing.
    QTest::newRow("single quotes") << "{'zoomparam':0.25,'data':[]}" << 0.25;
    QTest::newRow("apostrophe in a string") << "{\"name\":\"O'Neil\",\"zoomparam\":0.5}" << 0.5;
    // A quoted number, a missing key, a top-level array and empty text all leave m_zoomParam at
    // its previous 7.
    QTest::newRow("text zoom") << "{\"zoomparam\":\"0.5\"}" << 7.0;
    QTest::newRow("no zoom") << "{\"data\":[]}" << 7.0;
    QTest::newRow("array") << "[0.5]" << 7.0;
    QTest::newRow("empty") << "" << 7.0;
}

void FirstCheckTest::zoomFromAnswerInfo()
{
    QFETCH(QString, answerInfo);
    QFETCH(double, zoom);
    m_dialog->m_zoomParam = 7;
    m_dialog->setScanItem(item(0, QString(), answerInfo));
    QCOMPARE(m_dialog->m_zoomParam, zoom);
    m_dialog->m_zoomParam = 7;
    // In the list case the answerInfo rides on the sheet-1 item, which is both first given and
    // first after sorting.
    m_dialog->setScanItemList({item(1, QString(), answerInfo), item(2)});
    QCOMPARE(m_dialog->m_zoomParam, zoom);
}

void FirstCheckTest::sheetListOrderedBySheet_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("second first") << QList<int>{1, 0} << QStringList{"g1", "g0"};
    QTest::newRow("in order") << QList<int>{0, 1} << QStringList{"g0", "g1"};
    QTest::newRow("equal keep the given order") << QList<int>{1, 1} << QStringList{"g0", "g1"};
    // Items are sorted by sheet number and equal sheets keep their given order. Sheets 3, 1, 2
    // carrying g0, g1, g2 come out as g1, g2, g0, and the image list follows the same order.
    QTest::newRow("three sheets") << QList<int>{3, 1, 2} << QStringList{"g1", "g2", "g0"};
}

void FirstCheckTest::sheetListOrderedBySheet()
{
    QFETCH(QList<int>, given);
    QFETCH(QStringList, order);
    QList<ScanItemInfo> items;
    for (int i = 0; i < given.size(); ++i) {
        ScanItemInfo sheet = item(given.at(i), QStringLiteral("g%1").arg(i));
        sheet.stusysid = QStringLiteral("stu-%1").arg(i);
        sheet.imagePaths = QStringList{QStringLiteral("g%1-a").arg(i), QStringLiteral("g%1-b").arg(i)};
        items << sheet;
    }
    m_dialog->m_guid = QStringLiteral("kept");
    m_dialog->m_pageIndex = 3;
    m_dialog->setScanItemList(items);

    QStringList guids;
    QStringList paths;
    for (const ScanItemInfo &sheet : qAsConst(m_dialog->m_items))
        guids << sheet.guid;
    for (const QString &guid : order)
        paths << guid + QStringLiteral("-a") << guid + QStringLiteral("-b");
    QCOMPARE(guids, order);
    QCOMPARE(m_dialog->m_imagePaths, paths);
    // The student is taken from the first item as given. In "three sheets" stu-0 belongs to the
    // sheet sorted last.
    QCOMPARE(m_dialog->m_stusysid, QStringLiteral("stu-0"));
    // setScanItemList leaves the guid from before, whereas setScanItem sets it.
    QCOMPARE(m_dialog->m_guid, QStringLiteral("kept"));
    QCOMPARE(m_dialog->m_pageIndex, 0);
    QVERIFY(!label("label_PageSheet")->isHidden());
    QCOMPARE(label("label_PageSheet")->text(), QStringLiteral("第一张"));
    QCOMPARE(label("label")->text(), QStringLiteral("系统已为您扫描两张答题卡，请先校验系统切分是否准确，"
                                                    "如有不准确，您可以直接拖动红色框调整切分区域"));
}

void FirstCheckTest::pageNavigation()
{
    useCard(QStringLiteral("answercard_sheets3.json"), 3);
    // Three sheets give six images, indices 0 to 5. Sheet N covers indices 2N-2 and 2N-1, so the
    // caption changes every second step.
    m_dialog->setScanItemList({item(3), item(2), item(1)});
    const auto at = [this] {
        return QStringLiteral("%1 %2").arg(m_dialog->m_pageIndex).arg(label("label_PageSheet")->text());
    };
    // Previous at index 0 stays at 0.
    button("BtnPre")->click();
    QCOMPARE(at(), QStringLiteral("0 第一张"));
    QStringList walked;
    for (int i = 0; i < 6; ++i) {
        button("Btn_Next")->click();
        walked << at();
    }
    // The sixth Next at index 5 stays at 5, since there is no seventh image.
    QCOMPARE(walked, (QStringList{"1 第一张", "2 第二张", "3 第二张", "4 第三张", "5 第三张", "5 第三张"}));
    button("BtnPre")->click();
    QCOMPARE(at(), QStringLiteral("4 第三张"));

    // The template's pages limit the walk as well as the images do.
    QVERIFY(TestFiles::write(QStringLiteral("two-pages.json"), CardFixture::bytes()));
    m_dialog->ReadTemplate(QStringLiteral("two-pages.json"));
    m_dialog->setScanItemList({item(1), item(2), item(3)});
    // Six images are loaded, but the walk stops at index 1 under this template.
    button("Btn_Next")->click();
    button("Btn_Next")->click();
    QCOMPARE(at(), QStringLiteral("1 第一张"));
}

void FirstCheckTest::checkResetsRowsAndGoesOn_data()
{
    QTest::addColumn<bool>("twoSheets");
    QTest::addColumn<bool>("accept");
    QTest::newRow("accept one sheet") << false << true;
    QTest::newRow("accept two sheets") << true << true;
    QTest::newRow("check again one sheet") << false << false;
    QTest::newRow("check again two sheets") << true << false;
}

void FirstCheckTest::checkResetsRowsAndGoesOn()
{
    QFETCH(bool, twoSheets);
    QFETCH(bool, accept);
    // With the scan server's window listening, both buttons succeed. withoutServerNothingChanges
    // covers the case with no window.
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    const QList<ScanItemInfo> items = seed(twoSheets);
    const QStringList others = DataFixture::tableRows(QStringLiteral("ScanInfo"), "where Stusysid = '5002'");
    if (twoSheets)
        m_dialog->setScanItemList(items);
    else
        m_dialog->setScanItem(items.first());
    // Moves the first section 12 down in memory. The saved file must then show 412, from 400 in
    // the fixture.
    m_dialog->m_template.pages[0].sections[0].position.top += 12;
    QSignalSpy replies(m_dialog->m_pNetManager, &QNetworkAccessManager::finished);

    run([&] { button(accept ? "btnStartScan" : "btnReCheck")->click(); });
    // Either button closes the dialog, so run() never has to reject it.
    QVERIFY(!m_leftOpen);
    // Signals are queued and nothing has been processed yet, so the database checks below already
    // hold before the main window hears anything.
    QVERIFY(m_main->calls.isEmpty());

    const QList<int> pages = twoSheets ? QList<int>{1, 2} : QList<int>{0};
    for (int page : pages)
        QCOMPARE(pageRow(kStudent, page), kPlaceholder);
    QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfo"), "where Stusysid = '5002'"), others);
    QStringList kept;
    for (int page : pages) {
        kept << QStringLiteral("keep-handled-%1").arg(page) << QStringLiteral("keep-other-%1").arg(page)
             << QStringLiteral("keep-earlier-%1").arg(page);
    }
    kept.sort();
    // Of the seeded error rows only the handled, other-student and earlier-scan rows remain. All
    // open rows and the source row are gone.
    QCOMPARE(errorGuids(), kept);

    QCoreApplication::processEvents();
    if (!accept) {
        // Checking again restarts the scan in first-check mode, tells the server nothing, uploads
        // nothing and sets the sheet count to 0.
        QCOMPARE(m_main->calls, QStringList{"StartScan 1"});
        QCOMPARE(DeskGlobalData::g_iFirstCheckSheets, 0);
        QVERIFY(server.frames().isEmpty());
        QVERIFY(m_service.requestsFor(QStringLiteral("updatePosition")).isEmpty());
        return;
    }
    // Accepting first sends the card path for the title and then starts a normal scan. The sheet
    // count becomes the number of checked sheets, 1 or 2.
    QCOMPARE(m_main->calls, (QStringList{"ChangeTitleInfo " + m_cardPath, "StartScan 0"}));
    QCOMPARE(DeskGlobalData::g_iFirstCheckSheets, twoSheets ? 2 : 1);
    QCOMPARE(server.frames().size(), 1);
    const PeerWindow::Frame frame = server.frames().first();
    // One frame numbered 11 goes to the server window. It carries the dialog's window id as wParam
    // and the student id as UTF-8 data.
    QCOMPARE(frame.number, 11);
    QCOMPARE(frame.wParam, static_cast<quintptr>(m_dialog->effectiveWinId()));
    QCOMPARE(frame.data, kStudent.toUtf8());

    // The moved section is in the file, and the file is what was posted.
    const QByteArray saved = TestFiles::read(m_cardPath);
    const QJsonObject card = QJsonDocument::fromJson(saved).object();
    QCOMPARE(CardFixture::valueAt(card, CardFixture::sectionPath(0, 0) << "contents" << "position" << "top").toInt(),
             412);
    QTRY_COMPARE(replies.count(), 1);
    const QJsonArray posts = m_service.requestsFor(QStringLiteral("updatePosition"));
    QCOMPARE(posts.size(), 1);
    const QJsonObject post = posts.first().toObject();
    QCOMPARE(post["method"].toString(), QStringLiteral("POST"));
    const QUrlQuery query(post["query"].toString());
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
             (QList<QPair<QString, QString>>{{"examId", "E1"}, {"subjectId", "S1"}}));
    QCOMPARE(ExamServiceStandIn::header(post, QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    QCOMPARE(ExamServiceStandIn::header(post, QStringLiteral("sessionKey")), QStringLiteral("key-1"));
    QCOMPARE(ExamServiceStandIn::header(post, QStringLiteral("sessionVal")), QStringLiteral("val-1"));
    // The posted body equals the saved file except for the file's final newline.
    QCOMPARE(post["body"].toString().toUtf8() + '\n', saved);
    QVERIFY(m_boxes.isEmpty());
}

void FirstCheckTest::unreadableSheetsWaitingStay_data()
{
    withoutServerNothingChanges_data();
}

// Every unreadable number is stored as the same text: the two sheets of
// earlier scans still waiting for a correction outlive the checked one.
void FirstCheckTest::unreadableSheetsWaitingStay()
{
    // Data rows come from withoutServerNothingChanges_data, so each case runs once per button.
    QFETCH(QByteArray, button);
    const QString unreadable = QStringLiteral("XXXXXXXX");
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    for (const char *guid : {"earlier-1", "earlier-2", "checked"}) {
        DataFixture::ErrorRow row{unreadable, 3};
        row.guid = QLatin1String(guid);
        // Only the checked row is marked as part of the first check. The other two belong to
        // earlier scans.
        row.firstCheck = qstrcmp(guid, "checked") == 0 ? 0 : 1;
        QVERIFY(m_db->addScanInfoError(row));
    }
    ScanItemInfo checked = item(0, QStringLiteral("checked"));
    checked.stusysid = unreadable;
    m_dialog->setScanItem(checked);

    run([&] { this->button(button.constData())->click(); });
    QVERIFY(!m_leftOpen);
    // All three rows share one student id, so deletion must select on more than the student. Only
    // the checked row's guid and first-check mark single it out.
    QCOMPARE(errorGuids(), (QStringList{"earlier-1", "earlier-2"}));
    QVERIFY(m_boxes.isEmpty());
}

void FirstCheckTest::earlierScansPageRowStays_data()
{
    withoutServerNothingChanges_data();
}

// The checked sheet repeats a student whose page a normal scan stored: the
// page row is that scan's and keeps its state; the check's own row goes.
void FirstCheckTest::earlierScansPageRowStays()
{
    QFETCH(QByteArray, button);
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    DataFixture::Page earlier{kStudent, 0, 3, 0};
    earlier.answerInfo = "{}";
    earlier.uploadImagepath = QStringLiteral("url,");
    QVERIFY(m_db->addScanInfo(earlier));
    DataFixture::ErrorRow repeated{kStudent, 5};
    repeated.guid = QStringLiteral("checked");
    repeated.firstCheck = 0;
    QVERIFY(m_db->addScanInfoError(repeated));
    const QString stored = pageRow(kStudent, 0);
    // The eighth field, FirstCheck, is 1. This row came from a normal scan, so the reset must not
    // overwrite it.
    QCOMPARE(stored, QStringLiteral("3|img0.png|ocr0.png|url,|{}|0||1|0"));
    m_dialog->setScanItem(item(0, QStringLiteral("checked")));

    run([&] { this->button(button.constData())->click(); });
    QVERIFY(!m_leftOpen);
    QCOMPARE(pageRow(kStudent, 0), stored);
    QVERIFY(errorGuids().isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void FirstCheckTest::withoutServerNothingChanges_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("accept") << QByteArray("btnStartScan");
    QTest::newRow("check again") << QByteArray("btnReCheck");
}

void FirstCheckTest::withoutServerNothingChanges()
{
    // No PeerWindow is created here, so the scan server's window is absent.
    QFETCH(QByteArray, button);
    m_dialog->setScanItem(seed(false).first());
    m_dialog->m_template.pages[0].sections[0].position.top += 12;
    const QStringList before = snapshot();

    run([&] { this->button(button.constData())->click(); });
    // The dialog stays open after the service-down box, and the card file, rows, sheet count and
    // upload all stay untouched.
    QVERIFY(m_leftOpen);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("提示 ") + DeskGlobalData::scanServiceDownText()});
    QCOMPARE(snapshot(), before);
    QCoreApplication::processEvents();
    QVERIFY(m_main->calls.isEmpty());
    QCOMPARE(DeskGlobalData::g_iFirstCheckSheets, -5);
    QVERIFY(m_service.requestsFor(QStringLiteral("updatePosition")).isEmpty());
}

// Escape is no answer: the check stays open with the sheets as they were,
// and no scan starts; its buttons still decide afterwards.
void FirstCheckTest::escapeLeavesTheCheckOpen()
{
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    m_dialog->setScanItem(seed(false).first());
    const QStringList before = snapshot();

    bool openAfterEscape = false;
    run([&] {
        // Escape must not close the dialog. Clicking btnReCheck afterwards still runs the full
        // check-again path.
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        openAfterEscape = m_dialog->isVisible();
        this->button("btnReCheck")->click();
    });
    QVERIFY(openAfterEscape);
    QVERIFY(!m_leftOpen);
    QVERIFY(snapshot() != before);
    QCoreApplication::processEvents();
    QCOMPARE(m_main->calls, QStringList{"StartScan 1"});
}

void FirstCheckTest::failedResetChangesNothing_data()
{
    withoutServerNothingChanges_data();
}

// The second statement of the reset fails: the first is rolled back.
void FirstCheckTest::failedResetChangesNothing()
{
    QFETCH(QByteArray, button);
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    m_dialog->setScanItem(seed(false).first());
    m_dialog->m_template.pages[0].sections[0].position.top += 12;
    // Makes the delete on ScanInfoError fail after the ScanInfo update has run. The equal snapshot
    // then shows that the update was rolled back.
    QVERIFY(m_db->failOn(QStringLiteral("delete on ScanInfoError")));
    const QStringList before = snapshot();
    const int errorLines = LogFiles::linesWith(QStringLiteral("the checked sheets were not reset")).size();

    run([&] { this->button(button.constData())->click(); });
    QVERIFY(m_leftOpen);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("提示 ") + kDatabaseFailed});
    QCOMPARE(snapshot(), before);
    QCoreApplication::processEvents();
    QVERIFY(m_main->calls.isEmpty());
    QVERIFY(server.frames().isEmpty());
    QCOMPARE(DeskGlobalData::g_iFirstCheckSheets, -5);
    QVERIFY(m_service.requestsFor(QStringLiteral("updatePosition")).isEmpty());
    // Exactly one new log line names the failed reset. Counting from the earlier total lets the
    // log file keep lines from other tests.
    QCOMPARE(LogFiles::linesWith(QStringLiteral("the checked sheets were not reset")).size(), errorLines + 1);
}

void FirstCheckTest::failedPositionUploadIsTold_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("status 500") << 500 << QByteArray() << 0;
    QTest::newRow("code 1") << 0 << QByteArray("{\"code\":1,\"msg\":\"refused\"}") << 0;
    // A code given as the text "0" is still treated as a failure.
    QTest::newRow("code as text") << 0 << QByteArray("{\"code\":\"0\"}") << 0;
    // The service waits 2000 ms while the dialog's timeout is set to 200 ms, so the request times
    // out.
    QTest::newRow("beyond the time-out") << 0 << QByteArray() << 2000;
}

void FirstCheckTest::failedPositionUploadIsTold()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(int, delayMs);
    if (status)
        QVERIFY(m_service.setStatus(QStringLiteral("updatePosition"), status));
    if (!reply.isEmpty())
        QVERIFY(m_service.setReply(QStringLiteral("updatePosition"), reply));
    if (delayMs)
        QVERIFY(m_service.setDelay(QStringLiteral("updatePosition"), delayMs));
    m_dialog->setUpdateTimeout(200);
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY(server.isListening());
    m_dialog->setScanItem(seed(false).first());
    m_dialog->m_template.pages[0].sections[0].position.top += 12;
    const int errorLines = LogFiles::linesWith(QStringLiteral("updatePosition failed")).size();

    run([&] { button("btnStartScan")->click(); });
    // The box can arrive only after the reply or the timeout, so the check is retried until the
    // box has appeared.
    QTRY_COMPARE(m_boxes, QStringList{QStringLiteral("提示 ") + kUploadFailed});
    // The file is written all the same, and the scan goes on.
    const QJsonObject card = QJsonDocument::fromJson(TestFiles::read(m_cardPath)).object();
    QCOMPARE(CardFixture::valueAt(card, CardFixture::sectionPath(0, 0) << "contents" << "position" << "top").toInt(),
             412);
    // The popup may come while the send to the server waits, before the
    // queued calls to the main window are delivered.
    QTRY_COMPARE(m_main->calls, (QStringList{"ChangeTitleInfo " + m_cardPath, "StartScan 0"}));
    QCOMPARE(LogFiles::linesWith(QStringLiteral("updatePosition failed")).size(), errorLines + 1);
}

void FirstCheckTest::positionQueryIsEncoded()
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    // Ids containing a space, plus, ampersand, equals, slash, hash and percent must come back
    // intact as exactly two query items.
    GlobalData::setExamContext({QStringLiteral("期中 E+1&x=2"), QStringLiteral("S/1#%"), context.schoolId, {}});
    QSignalSpy replies(m_dialog->m_pNetManager, &QNetworkAccessManager::finished);
    m_dialog->SavePosition(m_cardPath);
    // The context is restored right after the call, before the reply arrives, so the query must
    // already have been built inside SavePosition.
    GlobalData::setExamContext(context);
    QTRY_COMPARE(replies.count(), 1);
    const QJsonArray posts = m_service.requestsFor(QStringLiteral("updatePosition"));
    QCOMPARE(posts.size(), 1);
    const QUrlQuery query(posts.first().toObject()["query"].toString());
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
             (QList<QPair<QString, QString>>{{"examId", "期中 E+1&x=2"}, {"subjectId", "S/1#%"}}));
}

void FirstCheckTest::unusableCardIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("array") << QByteArray("[1, 2]\n");
    QTest::newRow("no pageSheets")
        << CardFixture::toBytes(CardFixture::setAt(CardFixture::card(), CardFixture::confPath(), QJsonObject()));
    QTest::newRow("missing file") << QByteArray();
}

// Nothing is posted and nothing written; the next good card is the only
// request the service sees.
void FirstCheckTest::unusableCardIsLeftAlone()
{
    QFETCH(QByteArray, text);
    const QString path = QStringLiteral("unusable.json");
    // Removed first, so that in the missing-file case a later existence check proves SavePosition
    // did not create the file.
    QFile::remove(path);
    if (!text.isEmpty())
        QVERIFY(TestFiles::write(path, text));
    const int errorLines = LogFiles::linesWith(QStringLiteral("[JVFirstCheck::SavePosition]")).size();
    QSignalSpy replies(m_dialog->m_pNetManager, &QNetworkAccessManager::finished);

    m_dialog->SavePosition(path);
    QCOMPARE(QFile::exists(path), !text.isEmpty());
    QCOMPARE(TestFiles::read(path), text);
    // Each unusable card adds exactly one log line tagged with the method name.
    QCOMPARE(LogFiles::linesWith(QStringLiteral("[JVFirstCheck::SavePosition]")).size(), errorLines + 1);

    m_dialog->SavePosition(m_cardPath);
    // One reply in total after the good card shows that the unusable card sent no request.
    QTRY_COMPARE(replies.count(), 1);
    QCOMPARE(m_service.requestsFor(QStringLiteral("updatePosition")).size(), 1);
}

void FirstCheckTest::screenshot()
{
    useCard(QStringLiteral("answercard_sheets2.json"), 2);
    // Both sheets' pages drawn from the card, so the frame shows the first
    // page with the card's areas over it.
    const SheetImages images(TestFiles::fixture(QStringLiteral("answercard_sheets2.json")));
    QList<ScanItemInfo> sheets;
    for (int n : {2, 1}) {
        SheetSpec spec;
        spec.admissionNumber = kStudent;
        // The renderer's sheet index starts at zero while item sheet numbers start at one.
        spec.sheet = n - 1;
        const SheetImages::Sheet rendered = images.render(spec, QDir::currentPath(), QStringLiteral("shot%1").arg(n));
        QVERIFY(!rendered.paths.isEmpty());
        // zoomparam is the render's horizontal scale, so the card's areas line up with the drawn
        // page.
        ScanItemInfo sheet = item(n, QString(), QStringLiteral("{\"zoomparam\":%1}").arg(rendered.toPixels.m11()));
        sheet.imagePaths = rendered.paths;
        sheets << sheet;
    }
    // Sheet 2 is given first, and ordering puts sheet 1's first page on screen.
    m_dialog->setScanItemList(sheets);
    m_dialog->resize(1080, 710);
    m_dialog->show();
    m_dialog->ShowImage();
    QVERIFY(DeskTest::screenshot(m_dialog.get(), QStringLiteral("scan"), QStringLiteral("firstcheck-dialog.png")));
    m_dialog->hide();
}

DESK_TEST_MAIN(FirstCheckTest)
#include "tst_firstcheckdialog.moc"
