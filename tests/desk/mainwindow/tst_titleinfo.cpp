#include "CardFixture.h"
#include "DeskDb.h"
#include "DeskTest.h"
#include "ExamServiceStandIn.h"
#include "FileLogger.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "LogFiles.h"
#include "MainWindowProbe.h"
#include "SheetScoreRequest.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTabWidget>
#include <QUrlQuery>

#include <memory>

using FormWidgets::child;

namespace {

const QString kScoreMethod = QStringLiteral("getSheetScore");
// The text the window must pop up, with code 5, whenever a card cannot be read.
const QString kCardFailed = QStringLiteral("设置当前科目的答题卡信息失败！");
// An id the query must carry intact: a "+" left as it is reads as a blank.
const QString kExamId = QStringLiteral("E+1 期中");

struct CardValues
{
    int sheets;
    int type;
    int paper;
    int pages;
};

// Reads the globals a card read sets, in the order the data rows list them, so a whole expectation
// compares in one QCOMPARE.
QList<int> values()
{
    return {GlobalData::g_iSheetCount, GlobalData::g_iAnswerSheetType, GlobalData::g_iPageType,
            GlobalData::g_iPageNum};
}

// The fixture with `pageIndexes` as its pages (copies of its first page),
// the answer-sheet type and the paper type (undefined: no "paperType").
QByteArray card(const QList<int> &pageIndexes, int type, const QJsonValue &paperType = QStringLiteral("A4"))
{
    using CardFixture::confPath;
    QJsonObject root = CardFixture::card();
    const QJsonObject firstPage = CardFixture::valueAt(root, CardFixture::pagePath(0)).toObject();
    QJsonArray pages;
    // Every page copies the fixture's first page with only pageIndex changed. {0, 3} gives two
    // pages whose indexes skip 1 and 2, and an empty list gives an empty pageSheets array.
    for (int index : pageIndexes) {
        QJsonObject page = firstPage;
        page["pageIndex"] = index;
        pages.append(page);
    }
    // setAt returns a changed copy, so each call's result must be assigned back to root or the
    // change is lost.
    root = CardFixture::setAt(root, confPath() << QStringLiteral("pageSheets"), pages);
    root = CardFixture::setAt(root, confPath() << QStringLiteral("answerSheetType"), type);
    root = CardFixture::setAt(root, confPath() << QStringLiteral("paperType"), paperType);
    return CardFixture::toBytes(root);
}

// Indexes 0 to count-1: pagesUpTo(4) is {0, 1, 2, 3} and pagesUpTo(0) is empty.
QList<int> pagesUpTo(int count)
{
    QList<int> indexes;
    for (int i = 0; i < count; ++i)
        indexes << i;
    return indexes;
}

QString writeCard(const QByteArray &bytes)
{
    // Shared by every call in the run, data functions included, so each card gets its own file
    // (card1.json, card2.json, ...) and no later card overwrites an earlier one. A failed write
    // hands GetTitleInfo an empty path.
    static int written = 0;
    const QString path = QStringLiteral("cards/card%1.json").arg(++written);
    return TestFiles::write(path, bytes) ? path : QString();
}

// The statistics labels of the one-sheet panel and their places by mode;
// an empty normal place: hidden in normal mode.
struct Place
{
    const char *name;
    // Expected geometry when the card puts the window in hand mode (review tab tab_6).
    QRect hand;
    // Expected geometry in normal mode; a null rect means the label is not checked there.
    QRect normal;
};

// Built once on first use. For example, label_SID_LACK sits at (710, 164) in hand mode but at (88,
// 204) in normal mode.
const QList<Place> &statisticsPlaces()
{
    static const QList<Place> places = {
        {"label_13", {40, 130, 181, 20}, {88, 130, 181, 20}},
        {"label_SID_ERROR", {48, 164, 12, 12}, {88, 164, 12, 12}},
        {"label_SID_ERRORNum", {70, 160, 191, 20}, {110, 160, 191, 20}},
        {"label_SID_REPETITION", {281, 164, 12, 12}, {336, 164, 12, 12}},
        {"label_SID_REPETITIONNum", {300, 160, 151, 20}, {355, 160, 191, 20}},
        {"label_AS_POSITION", {510, 164, 12, 12}, {600, 164, 12, 12}},
        {"label_AS_POSITIONNum", {529, 160, 161, 20}, {619, 160, 191, 20}},
        {"label_SID_LACK", {710, 164, 12, 12}, {88, 204, 12, 12}},
        {"label_SID_LACKNum", {729, 160, 161, 20}, {110, 200, 181, 20}},
        {"label_MainTips", {48, 204, 12, 12}, {336, 204, 12, 12}},
        {"label_TipsNum", {70, 200, 181, 20}, {355, 200, 191, 20}},
        {"labelChooseException", {281, 204, 12, 12}, {600, 204, 12, 12}},
        {"labelChooseExceptionNum", {300, 200, 161, 20}, {619, 200, 181, 20}},
        {"label_subject", {510, 204, 12, 12}, {}},
        {"label_subjectNum", {529, 200, 161, 20}, {}},
    };
    return places;
}

} // namespace

class TestTitleInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cardVariants_data();
    void cardVariants();
    void unreadableCards_data();
    void unreadableCards();
    void requestPerLayout();
    void stalledRequestEndsInError();
    void screenshots();

private:
    bool waitForScoreReplies(int count);
    // The window, with the type-4 two-page card read first.
    void readHandCard();

    // Started once for the run and reset before every test, so its request log holds only the
    // current test's requests.
    ExamServiceStandIn m_service;
    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<JVMainWindows> m_window;
    // Each entry holds one sing_ShowPopWindows emission's arguments, such as {5, text}.
    std::unique_ptr<QSignalSpy> m_popups;
    // Counts finished replies of the window's score manager. It lives from init, so replies to
    // reads made before a wait count too.
    std::unique_ptr<QSignalSpy> m_scoreReplies;
    // Each reply's error, taken while it lives: the reply slot releases it.
    QList<QNetworkReply::NetworkError> m_scoreErrors;
};

void TestTitleInfo::initTestCase()
{
    // QSignalSpy can record a finished signal only if its QNetworkReply* argument type is
    // registered.
    qRegisterMetaType<QNetworkReply *>();
    FileLogger::createLogFolder();
    QVERIFY(m_service.start());
    GlobalData::setBaseUrl(m_service.baseUrl());
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("val+1"));
}

void TestTitleInfo::init()
{
    QVERIFY(m_service.reset());
    m_db = std::make_unique<DeskDb>();
    QVERIFY(m_db->isOpen());
    // Set before the window is built, because the exam id and subject id go into the score
    // request's query.
    GlobalData::setExamContext({kExamId, QStringLiteral("S1"), QStringLiteral("SC1"), QStringLiteral("SH1")});
    m_window = std::make_unique<JVMainWindows>();
    m_popups = std::make_unique<QSignalSpy>(m_window.get(), &JVMainWindows::sing_ShowPopWindows);
    // Looked up by object name; if it is missing the test stops here rather than waiting on
    // replies that cannot come.
    auto *manager = m_window->findChild<QNetworkAccessManager *>(QStringLiteral("scoreManager"));
    QVERIFY(manager);
    m_scoreReplies = std::make_unique<QSignalSpy>(manager, &QNetworkAccessManager::finished);
    m_scoreErrors.clear();
    // Connected in every init, but the manager is new each time, so each reply's error is recorded
    // once.
    connect(manager, &QNetworkAccessManager::finished, this,
            [this](QNetworkReply *reply) { m_scoreErrors << reply->error(); });
}

void TestTitleInfo::cleanup()
{
    // Spies go before the objects they watch, and the database goes last, after the window that
    // used it.
    m_scoreReplies.reset();
    m_popups.reset();
    m_window.reset();
    m_db.reset();
}

bool TestTitleInfo::waitForScoreReplies(int count)
{
    // Polls up to 100 times at 100 ms, about ten seconds in all. It returns true only when the
    // count is exactly `count`, so an extra reply fails as much as a missing one.
    for (int waited = 0; m_scoreReplies->count() < count && waited < 100; ++waited)
        m_scoreReplies->wait(100);
    return m_scoreReplies->count() == count;
}

void TestTitleInfo::readHandCard()
{
    // A two-page type-4 card gives 1 sheet, type 4, paper 1 and 2 pages. Its one score reply is
    // awaited, so later counts start from 1.
    m_window->GetTitleInfo(writeCard(card({0, 1}, 4)));
    QVERIFY(waitForScoreReplies(1));
    QCOMPARE(values(), (QList<int>{1, 4, 1, 2}));
}

void TestTitleInfo::cardVariants_data()
{
    // Each row pairs a card with the expected globals, the tab at index 1, whether the red-pen
    // button shows and where the first-check box sits.
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QList<int>>("values"); // sheets, type, paper, pages
    QTest::addColumn<QString>("reviewPage");
    QTest::addColumn<bool>("redPen");
    QTest::addColumn<QPoint>("firstCheckAt");

    // The first-check box moves left whenever the red-pen button shows (both type-4 rows) and sits
    // right otherwise.
    const QPoint left(30, 10);
    const QPoint right(65, 10);
    QTest::newRow("normal") << TestFiles::fixture(QStringLiteral("answercard.json")) << QList<int>{1, 1, 1, 2}
                            << "tab_2" << false << right;
    QTest::newRow("type 2") << card({0, 1}, 2) << QList<int>{1, 2, 1, 2} << "tab_2" << false << right;
    QTest::newRow("type 4, two pages: hand") << card({0, 1}, 4) << QList<int>{1, 4, 1, 2} << "tab_6" << true
                                             << left;
    QTest::newRow("type 4, four pages: sheet with red pen")
        << card(pagesUpTo(4), 4) << QList<int>{2, 4, 1, 4} << "tab_5" << true << left;
    QTest::newRow("two sheets of type 1") << card(pagesUpTo(4), 1) << QList<int>{2, 1, 1, 4} << "tab_5" << false
                                          << right;
    QTest::newRow("no pages") << card({}, 1) << QList<int>{1, 1, 1, 0} << "tab_2" << false << right;
    // The sheet count rises with the page count: 0 to 2 pages give 1 sheet, 3 and 4 pages give 2,
    // and 5 pages give 3; more than one sheet means the sheet tab tab_5.
    QTest::newRow("three pages") << card(pagesUpTo(3), 1) << QList<int>{2, 1, 1, 3} << "tab_5" << false << right;
    QTest::newRow("five pages") << card(pagesUpTo(5), 1) << QList<int>{3, 1, 1, 5} << "tab_5" << false << right;
    // Paper codes as expected: A3 gives 0; A4, a missing key and lowercase a3 give 1; 8K gives 2;
    // 16K gives 3.
    QTest::newRow("A3") << card({0, 1}, 1, QStringLiteral("A3")) << QList<int>{1, 1, 0, 2} << "tab_2" << false
                        << right;
    QTest::newRow("a3") << card({0, 1}, 1, QStringLiteral("a3")) << QList<int>{1, 1, 1, 2} << "tab_2" << false
                        << right;
    QTest::newRow("8K") << card({0, 1}, 1, QStringLiteral("8K")) << QList<int>{1, 1, 2, 2} << "tab_2" << false
                        << right;
    QTest::newRow("16K") << card({0, 1}, 1, QStringLiteral("16K")) << QList<int>{1, 1, 3, 2} << "tab_2" << false
                         << right;
    QTest::newRow("no paper type") << card({0, 1}, 1, QJsonValue::Undefined) << QList<int>{1, 1, 1, 2} << "tab_2"
                                   << false << right;
    // The page count follows the highest index plus one, not the number of pages: indexes 0 and 3
    // give 4.
    QTest::newRow("page indexes 0 and 3") << card({0, 3}, 1) << QList<int>{1, 1, 1, 4} << "tab_2" << false
                                          << right;
}

void TestTitleInfo::cardVariants()
{
    QFETCH(QByteArray, card);
    QFETCH(QList<int>, values);
    QFETCH(QString, reviewPage);
    QFETCH(bool, redPen);
    QFETCH(QPoint, firstCheckAt);

    MainWindowProbe probe(*m_window);
    // A non-default selection and a title area exist before the read, so the test can see the read
    // reset them to tool 0, item -1 and no title areas.
    probe.setSelection(3, 2);
    probe.addTitleArea();
    // Both statistics panels shown: the card's mode hides the other one.
    for (const char *panel : {"widget", "widget_10"})
        child(m_window.get(), panel)->show();
    m_window->GetTitleInfo(writeCard(card));

    // The global scope marks the file's helper, which the fetched local named `values` hides.
    QCOMPARE(::values(), values);
    QVERIFY(probe.answerCardRead());
    QCOMPARE(probe.toolIndex(), 0);
    QCOMPARE(probe.itemIndex(), -1);
    QCOMPARE(probe.titleAreaCount(), 0);
    QCOMPARE(m_popups->count(), 0);

    auto *tabs = child<QTabWidget>(m_window.get(), "tabWidget");
    // The widget keeps three tabs and only the middle one changes: tab_2 normal, tab_5 sheets,
    // tab_6 hand.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab"));
    QCOMPARE(tabs->widget(1)->objectName(), reviewPage);
    QCOMPARE(tabs->widget(2)->objectName(), QStringLiteral("tab_3"));
    QCOMPARE((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
             (QStringList{QStringLiteral("数据扫描"), QStringLiteral("校对数据"), QStringLiteral("扫描记录")}));

    // From the data rows, sheet mode is any card with more than one sheet, and hand mode is type 4
    // with one sheet.
    const bool sheetMode = reviewPage == QLatin1String("tab_5");
    const bool handMode = reviewPage == QLatin1String("tab_6");
    const auto shown = [this](const char *name) { return !child(m_window.get(), name)->isHidden(); };
    QCOMPARE(shown("cBtn_HandReading"), redPen);
    QCOMPARE(child(m_window.get(), "checkBox_FirstCheck")->pos(), firstCheckAt);
    QCOMPARE(shown("labelScanTips"), sheetMode);
    QCOMPARE(shown("label_subject"), handMode);
    QCOMPARE(shown("label_subjectNum"), handMode);
    QCOMPARE(shown("widget"), !sheetMode);
    // Hand mode leaves the sheet-mode panel as it was.
    QCOMPARE(shown("widget_10"), sheetMode || handMode);
    // Label places are checked only where the one-sheet panel is used; sheet mode skips them.
    if (!sheetMode) {
        for (const Place &place : statisticsPlaces()) {
            const QRect expected = handMode ? place.hand : place.normal;
            if (!expected.isNull())
                QCOMPARE(child(m_window.get(), place.name)->geometry(), expected);
        }
    }

    // Every card laid out asks for its standard answers.
    QVERIFY(waitForScoreReplies(1));
    // Exactly one request, so laying out a card never asks twice.
    QCOMPARE(m_service.requestsFor(kScoreMethod).size(), 1);
}

void TestTitleInfo::unreadableCards_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pages");       // the page count afterwards
    QTest::addColumn<int>("scoreReplies"); // the hand card's one, and a second one for a new layout
    QTest::addColumn<QString>("logText");

    // A missing file keeps the hand card's 2 pages and layout, so no second request. Invalid JSON
    // drops pages to 0 with no new layout. A JSON array, which parses but is not an object, drops
    // pages and lays out again, giving a second reply.
    QTest::newRow("missing file") << QStringLiteral("cards/none.json") << 2 << 1
                                  << QStringLiteral("GetTitleInfo--> cannot open cards/none.json");
    // Only the prefix is compared, so any parser message after it passes.
    QTest::newRow("invalid JSON") << writeCard("{\"data\": ") << 0 << 1 << QStringLiteral("GetTitleInfo--> ");
    QTest::newRow("JSON array") << writeCard("[1, 2]") << 0 << 2
                                << QStringLiteral("GetTitleInfo--> the answer card is not a JSON object");
}

void TestTitleInfo::unreadableCards()
{
    QFETCH(QString, path);
    QFETCH(int, pages);
    QFETCH(int, scoreReplies);
    QFETCH(QString, logText);

    // Starting from the hand card gives a known state. Tab 2 and selection (4, 1) then show
    // whether a failed read resets them.
    readHandCard();
    auto *tabs = child<QTabWidget>(m_window.get(), "tabWidget");
    tabs->setCurrentIndex(2);
    MainWindowProbe probe(*m_window);
    probe.setSelection(4, 1);
    // The log files outlive each test, so the test counts error lines first and expects exactly
    // one more.
    const int errorLines = LogFiles::linesWith(QStringLiteral("[Error]")).size();

    m_window->GetTitleInfo(path);

    // Sheets, type and paper stay those of the hand card; only the page count follows the row.
    QCOMPARE(values(), (QList<int>{1, 4, 1, pages}));
    QVERIFY(!probe.answerCardRead());
    QCOMPARE(m_popups->count(), 1);
    QCOMPARE(m_popups->first(), (QVariantList{5, kCardFailed}));
    const QStringList errors = LogFiles::linesWith(QStringLiteral("[Error]"));
    QCOMPARE(errors.size(), errorLines + 1);
    QVERIFY2(errors.last().contains(logText), qPrintable(errors.last()));

    // A second reply marks a new layout, and a zero page count marks a reset selection.
    const bool laidOut = scoreReplies == 2;
    const bool selectionReset = pages == 0;
    QCOMPARE(probe.toolIndex(), selectionReset ? 0 : 4);
    QCOMPARE(probe.itemIndex(), selectionReset ? -1 : 1);
    // A new layout makes the scan tab current; otherwise the window stays as it was.
    QCOMPARE(tabs->currentIndex(), laidOut ? 0 : 2);
    // In every row the hand-mode tab and subject label survive, even after a new layout.
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab_6"));
    QVERIFY(!child(m_window.get(), "label_subject")->isHidden());
    QVERIFY(waitForScoreReplies(scoreReplies));
    QTest::qWait(100);
    QCOMPARE(m_service.requestsFor(kScoreMethod).size(), scoreReplies);
}

void TestTitleInfo::requestPerLayout()
{
    // The same path is read twice; each read lays out and sends its own request, two in all.
    const QString path = writeCard(card({0, 1}, 4));
    m_window->GetTitleInfo(path);
    m_window->GetTitleInfo(path);
    QVERIFY(waitForScoreReplies(2));

    const QJsonArray requests = m_service.requestsFor(kScoreMethod);
    QCOMPARE(requests.size(), 2);
    for (const QJsonValue &request : requests) {
        const QJsonObject object = request.toObject();
        QCOMPARE(object["method"].toString(), QStringLiteral("GET"));
        const QUrlQuery query(object["query"].toString());
        // Compared fully decoded: the "+" and the space in kExamId must come back as they were
        // set.
        QCOMPARE(query.queryItemValue(QStringLiteral("exam_id"), QUrl::FullyDecoded), kExamId);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject_id"), QUrl::FullyDecoded), QStringLiteral("S1"));
        const QJsonObject headers = object["headers"].toObject();
        QCOMPARE(headers["sessionKey"].toString(), QStringLiteral("key-1"));
        QCOMPARE(headers["sessionVal"].toString(), QStringLiteral("val+1"));
    }
    // Both replies must have finished without a network error.
    for (const QNetworkReply::NetworkError error : qAsConst(m_scoreErrors))
        QCOMPARE(error, QNetworkReply::NoError);
}

void TestTitleInfo::stalledRequestEndsInError()
{
    // With a 200 ms transfer timeout against a 3000 ms delay, the reply must finish within a
    // second, carrying an error.
    SheetScoreRequest::setTransferTimeout(200);
    QVERIFY(m_service.setDelay(kScoreMethod, 3000));
    QElapsedTimer clock;
    clock.start();
    m_window->GetTitleInfo(writeCard(card({0, 1}, 4)));
    QVERIFY(m_scoreReplies->wait(1000));
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(m_scoreErrors.first() != QNetworkReply::NoError);
    // A static setting shared by later tests, so it is set back to 30000 ms at the end.
    SheetScoreRequest::setTransferTimeout(30000);
}

void TestTitleInfo::screenshots()
{
    // One screenshot per mode: normal, hand and sheet.
    const QList<QPair<QString, QByteArray>> cards = {
        {QStringLiteral("titleinfo-normal.png"), card({0, 1}, 1)},
        {QStringLiteral("titleinfo-hand.png"), card({0, 1}, 4)},
        {QStringLiteral("titleinfo-sheet.png"), card(pagesUpTo(4), 4)},
    };
    for (const auto &shot : cards) {
        m_window->GetTitleInfo(writeCard(shot.second));
        // Before each shot, widget_2 is hidden and the panel matching the sheet count is shown:
        // widget_10 when there is more than one sheet.
        child(m_window.get(), "widget_2")->hide();
        child(m_window.get(), GlobalData::g_iSheetCount > 1 ? "widget_10" : "widget")->show();
        QVERIFY(DeskTest::screenshot(m_window.get(), QStringLiteral("mainwindow"), shot.first));
    }
}

DESK_TEST_MAIN(TestTitleInfo)
#include "tst_titleinfo.moc"
