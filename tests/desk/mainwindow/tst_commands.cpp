/*
 * Drives JVMainWindows through its command slots and checks what each call leaves behind. The
 * evidence comes from frames a PeerWindow receives under the server title, the text, geometry and
 * visibility of named form widgets, signals caught with QSignalSpy, and lines in the log files.
 * initTestCase fills the program-wide exam context, session and login user once. init then opens a
 * fresh DeskDb and builds a new window for each test, and cleanup destroys both, window first.
 * MainWindowProbe reads and sets window state the widgets do not expose, and tests that change the
 * mode globals rebuild the window afterwards.
 */
#include "DeskDb.h"
#include "DeskTest.h"
#include "FileLogger.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "LogFiles.h"
#include "MainWindowProbe.h"
#include "PeerWindow.h"
#include "RWSubjectInfo.h"
#include "TestFiles.h"
#include "WindowProtocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

using FormWidgets::child;

namespace {

// Concatenates text count times, and a count of zero or less gives an empty string;
// examCaptions_data builds an 18-character name with it as four copies of a 4-character word, 16,
// plus 2 more.
QString repeated(const QString &text, int count)
{
    QString result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendsToServer_data();
    void sendsToServer();
    void undeliveredMessage();
    void examCaptions_data();
    void examCaptions();
    void examContextMessage_data();
    void examContextMessage();
    void closeSendsNothing();
    void resetWindow_data();
    void resetWindow();
    void smallSlots();
    void reviewTabWhenEmpty_data();
    void reviewTabWhenEmpty();
    void recordsTab();
    void pagesBeforeCard_data();
    void pagesBeforeCard();
    void tabsBeforeACard_data();
    void tabsBeforeACard();
    void builtInHandMode();
    void dealErrorShowsReviewTab();

private:
    // Looks up a named widget of the current window, cast to T; m_window is read at each call, so
    // tests that replace the window get the new window's widgets.
    template<typename T = QWidget>
    T *form(const char *name)
    {
        return child<T>(m_window.get(), name);
    }

    // Declared before the window, and cleanup resets the window first, so the window that queries
    // this database in recordsTab is gone before the database is destroyed.
    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<JVMainWindows> m_window;
};

void TestCommands::initTestCase()
{
    FileLogger::createLogFolder();
    // Exam, subject, school and sheet ids in that order, as examContextMessage reads them back as
    // ExamId E1, SubjectId S1, SchoolId SC1 and SheetId SH1.
    GlobalData::setExamContext({QStringLiteral("E1"), QStringLiteral("S1"), QStringLiteral("SC1"),
                                QStringLiteral("SH1")});
    // The session pair and the account op1 reappear as SessionKey, SessionValue and UserId in the
    // InitZaror frame.
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("val-1"));
    LoginUserInfo user;
    user.account = QStringLiteral("op1");
    GlobalData::setLoginUser(user);
}

void TestCommands::init()
{
    m_db = std::make_unique<DeskDb>();
    // Ends the test before the window is built if the database did not open.
    QVERIFY(m_db->isOpen());
    m_window = std::make_unique<JVMainWindows>();
}

void TestCommands::cleanup()
{
    m_window.reset();
    m_db.reset();
}

void TestCommands::sendsToServer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");

    // The bytes column is the UTF-8 length of the text: 18 ASCII characters give 18 bytes, the
    // empty text 0, and three CJK characters take three bytes each, so 9.
    QTest::newRow("scanner list") << 2 << QStringLiteral("Get Scan Tool List") << 18;
    QTest::newRow("empty") << 10 << QString() << 0;
    QTest::newRow("three CJK characters") << 17 << QStringLiteral("改学号") << 9;
}

void TestCommands::sendsToServer()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, bytes);

    // Created before the send so the message has a window to reach; it lives until the end of the
    // test.
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    m_window->SendMessageToZaror(type, text);

    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].number, type);
    // The text travels in the frame's data, with wParam left 0.
    QCOMPARE(frames[0].wParam, quintptr(0));
    QCOMPARE(frames[0].data.size(), bytes);
    QCOMPARE(QString::fromUtf8(frames[0].data), text);
    // A delivered message also marks the server as found in the window's state.
    QVERIFY(MainWindowProbe(*m_window).serverFound());
}

void TestCommands::undeliveredMessage()
{
    MainWindowProbe probe(*m_window);
    {
        // Scoped so that the server window is destroyed at the closing brace after one delivery
        // has set serverFound; the later send then targets a server that is gone.
        PeerWindow server(WindowProtocol::serverTitle());
        m_window->SendMessageToZaror(2, QStringLiteral("Get Scan Tool List"));
        QVERIFY(probe.serverFound());
    }
    const QString payload = QStringLiteral("{\"SessionValue\":\"secret-42\"}");
    // Counted before the send because the log files keep lines from earlier tests; only a growth
    // of exactly one line is asserted.
    const int warnings = LogFiles::linesWith(QStringLiteral("[Warning]")).size();
    QElapsedTimer clock;
    clock.start();
    m_window->SendMessageToZaror(10, payload);

    // The failed send must return within a second rather than wait on the missing server.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!probe.serverFound());
    const QStringList lines = LogFiles::linesWith(QStringLiteral("[Warning]"));
    QCOMPARE(lines.size(), warnings + 1);
    QVERIFY2(lines.last().contains(QStringLiteral("message 10 ")), qPrintable(lines.last()));
    // The payload's session value must not appear in any log line, even though the warning names
    // the message number.
    QVERIFY(LogFiles::linesWith(QStringLiteral("secret-42")).isEmpty());
}

void TestCommands::examCaptions_data()
{
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("pixelSize"); // of the exam caption; 0: the form's
    QTest::addColumn<bool>("wide");     // the caption wider than 360 px

    // The name is 16 characters from the repeated word plus 2, so 18. Nineteen adds one character
    // and is shown as the first eighteen followed by three dots.
    const QString eighteen = repeated(QStringLiteral("期中考试"), 4) + QStringLiteral("语文");
    const QString nineteen = eighteen + QStringLiteral("卷");
    const QString cut = eighteen + QStringLiteral("...");
    QTest::newRow("18 characters: whole") << eighteen << eighteen << 0 << false;
    QTest::newRow("19 characters: cut") << nineteen << cut << 0 << false;
    // Same cut text, but a 20 px font makes the caption wider than 360 px, which moves the subject
    // icon and name to the right.
    QTest::newRow("19 characters in a larger font: wide") << nineteen << cut << 20 << true;
    QTest::newRow("short") << QStringLiteral("月考") << QStringLiteral("月考") << 0 << false;
}

void TestCommands::examCaptions()
{
    QFETCH(QString, exam);
    QFETCH(QString, shown);
    QFETCH(int, pixelSize);
    QFETCH(bool, wide);

    auto *examLabel = form<QLabel>("label_ExamName");
    // The style sheet overrides the form's font size on this label only, for the wide row.
    if (pixelSize > 0)
        examLabel->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixelSize));
    m_window->OnShowExamInfo(exam, QStringLiteral("数学"));

    // The tooltip keeps the full exam name even when the label text is cut.
    QCOMPARE(examLabel->toolTip(), QStringLiteral("考试：") + exam);
    QCOMPARE(examLabel->text(), QStringLiteral("考试：") + shown);
    QCOMPARE(form<QLabel>("label_ExamName_2")->text(), QStringLiteral("考试：") + shown);
    QCOMPARE(form<QLabel>("label_SubjectName")->text(), QStringLiteral("学科：数学"));
    QCOMPARE(form<QLabel>("label_SubjectName_2")->text(), QStringLiteral("学科：数学"));

    QCOMPARE(examLabel->width() > 360, wide);
    // The icon's x is 422 while the caption is at most 360 px wide, otherwise the caption width
    // plus 69. For example, a 380 px caption puts the icon at 449 and the subject name at 474.
    const int x = wide ? examLabel->width() + 69 : 422;
    for (const char *icon : {"label_Subject", "label_Subject_2"})
        QCOMPARE(form(icon)->geometry(), QRect(x, 21, 17, 17));
    for (const char *subject : {"label_SubjectName", "label_SubjectName_2"})
        QCOMPARE(form(subject)->pos(), QPoint(x + 25, 18));

    // Only the cut 19-character name in the form's own font is photographed, with tab_3 made
    // current first.
    if (exam.size() == 19 && !wide) {
        child<QTabWidget>(m_window.get(), "tabWidget")->setCurrentWidget(form("tab_3"));
        QVERIFY(DeskTest::screenshot(m_window.get(), QStringLiteral("mainwindow"), QStringLiteral("examinfo-long.png")));
    }
}

void TestCommands::examContextMessage_data()
{
    QTest::addColumn<QStringList>("scanners");
    QTest::addColumn<QString>("scannerName");

    QTest::newRow("no scanner") << QStringList() << QString();
    QTest::newRow("two scanners") << QStringList{QStringLiteral("Scanner A"), QStringLiteral("扫描仪 B")}
                                  << QStringLiteral("Scanner A");
}

void TestCommands::examContextMessage()
{
    QFETCH(QStringList, scanners);
    QFETCH(QString, scannerName);

    // These globals come back as the ScanImagePath string and the PageType, PageNum, Sheets and
    // answerSheetType numbers of the frame.
    GlobalData::g_strStorePath = QStringLiteral("/data/扫描");
    GlobalData::g_iPageType = 0;
    GlobalData::g_iPageNum = 4;
    GlobalData::g_iSheetCount = 2;
    GlobalData::g_iAnswerSheetType = 4;
    // The combo's items feed ZadeVudiName: with two scanners the first, current one is sent, and
    // with none an empty string.
    form<QComboBox>("comBoxScanName")->addItems(scanners);
    PeerWindow server(WindowProtocol::serverTitle());
    m_window->OnShowExamInfo(QStringLiteral("期中考试"), QStringLiteral("数学"));

    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].number, int(WindowProtocol::ToServer::InitZaror));
    const QByteArray text = frames[0].data;
    // QJsonDocument's indented format puts each top-level key on a new line after four spaces,
    // which this substring detects.
    QVERIFY2(text.contains("{\n    \""), text.constData()); // written indented
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    // Thirteen keys are the nine strings plus the four numbers checked below, so any extra or
    // missing key fails here.
    QCOMPARE(object.size(), 13);
    const QJsonObject strings{{"ExamId", "E1"},
                              {"SchoolId", "SC1"},
                              {"SheetId", "SH1"},
                              {"SubjectId", "S1"},
                              {"UserId", "op1"},
                              {"SessionKey", "key-1"},
                              {"SessionValue", "val-1"},
                              {"ScanImagePath", QStringLiteral("/data/扫描")},
                              {"ZadeVudiName", scannerName}};
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        QVERIFY2(object[it.key()].isString(), qPrintable(it.key()));
        QCOMPARE(object[it.key()].toString(), it.value().toString());
    }
    const QJsonObject numbers{{"PageType", 0}, {"PageNum", 4}, {"Sheets", 2}, {"answerSheetType", 4}};
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        // QJsonValue holds JSON numbers as doubles, so isDouble shows they were not written as
        // strings.
        QVERIFY2(object[it.key()].isDouble(), qPrintable(it.key()));
        QCOMPARE(object[it.key()].toInt(), it.value().toInt());
    }
}

void TestCommands::closeSendsNothing()
{
    // The four widgets are shown and widget_2 hidden first, so each assertion after the call sees
    // a change the close exam made.
    for (const char *name : {"widget", "widget_10", "Btn_ContinueScan", "Btn_HandError"})
        form(name)->show();
    form("widget_2")->hide();
    PeerWindow server(WindowProtocol::serverTitle());

    // The exam name close is handled as a special value: it swaps the visible panels, clears the
    // exam caption and sends no InitZaror frame.
    m_window->OnShowExamInfo(QStringLiteral("close"), QStringLiteral("数学"));

    QVERIFY(!form("widget_2")->isHidden());
    for (const char *name : {"widget", "widget_10", "Btn_ContinueScan", "Btn_HandError"})
        QVERIFY2(form(name)->isHidden(), name);
    QCOMPARE(form<QLabel>("label_ExamName")->text(), QString());
    // A frame sent after the call shows the server was listening, so a count of one proves the
    // close call itself sent nothing.
    m_window->SendMessageToZaror(2, QString());
    QCOMPARE(server.frames().size(), 1); // only the probe after "close"
}

void TestCommands::resetWindow_data()
{
    QTest::addColumn<bool>("keepTab");
    QTest::newRow("exam change") << false;
    QTest::newRow("same exam, tab kept") << true;
}

void TestCommands::resetWindow()
{
    QFETCH(bool, keepTab);

    // Counters and exception lists are filled through the probe so the reset has state to clear.
    MainWindowProbe probe(*m_window);
    probe.setCounters(7);
    probe.fillExceptionLists();
    auto *tabs = child<QTabWidget>(m_window.get(), "tabWidget");
    tabs->setCurrentWidget(form("tab_3"));
    // Index of the records tab, which must stay current when keepTab is true.
    const int recordsTab = tabs->currentIndex();
    form<QLabel>("label_ExamName")->setText(QStringLiteral("考试：月考"));
    form<QLabel>("label_SubjectName")->setText(QStringLiteral("学科：数学"));
    form<QLabel>("label_erroeNum")->setText(QStringLiteral("3"));
    form("label_erroeNum")->show();
    form<QCheckBox>("checkBox_FirstCheck")->setChecked(true);
    form<QCheckBox>("cBtn_HandReading")->setChecked(true);
    form<QLineEdit>("lineEditKeyWord")->setText(QStringLiteral("2026"));
    // Loads an answer card into the program-wide subject info; it survives the reset only when
    // keepTab is true.
    QVERIFY(subjectInfo().setAnswerCard(TestFiles::fixture(QStringLiteral("answercard.json"))));
    QSignalSpy clicks(form<QCheckBox>("checkBox_FirstCheck"), &QCheckBox::clicked);

    m_window->ResetWindow(keepTab);

    // The window keeps eight counters; each one set to 7 above must read 0 after the reset,
    // whatever keepTab is.
    QCOMPARE(probe.counters(), (QList<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(probe.exceptionEntries(), 0);
    // With keepTab false the first tab becomes current, the captions empty, the error count hides
    // and the card is dropped; with true all of these are kept. The check boxes and the keyword
    // field are cleared either way.
    QCOMPARE(tabs->currentIndex(), keepTab ? recordsTab : 0);
    QCOMPARE(form<QLabel>("label_ExamName")->text().isEmpty(), !keepTab);
    QCOMPARE(form<QLabel>("label_SubjectName")->text().isEmpty(), !keepTab);
    QCOMPARE(form<QLabel>("label_erroeNum")->text().isEmpty(), !keepTab);
    QCOMPARE(form("label_erroeNum")->isHidden(), !keepTab);
    QCOMPARE(subjectInfo().answerCard().isEmpty(), !keepTab);
    QVERIFY(!form<QCheckBox>("checkBox_FirstCheck")->isChecked());
    QVERIFY(!form<QCheckBox>("cBtn_HandReading")->isChecked());
    // The reset emits clicked exactly once on the first-check box, carrying true, while the box
    // ends unchecked.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toBool(), true);
    QCOMPARE(form<QLineEdit>("lineEditKeyWord")->text(), QString());
    // The subject info is program-wide; clearing it keeps the card from the kept-tab row out of
    // later tests.
    subjectInfo().clear();
}

void TestCommands::smallSlots()
{
    MainWindowProbe probe(*m_window);
    // Set so that OnChageSubj has a selection flag to clear.
    probe.setSubItemSelect(true);
    QSignalSpy popups(m_window.get(), &JVMainWindows::sing_ShowPopWindows);
    m_window->OnChageSubj();
    QVERIFY(!probe.subItemSelect());
    QCOMPARE(popups.count(), 1);
    // OnChageSubj asks for popup kind 3 with empty text.
    QCOMPARE(popups.first(), (QVariantList{3, QString()}));

    QSignalSpy netErrors(m_window.get(), &JVMainWindows::sing_NetError);
    m_window->OnTimeOut();
    QCOMPARE(netErrors.count(), 1);

    // Moved to a known place because OnShowMsg passes the window's x and y, here 40 and 30, along
    // with the text and false.
    m_window->move(40, 30);
    QSignalSpy waitForms(m_window.get(), &JVMainWindows::sing_ShowWaitForm);
    m_window->OnShowMsg(QStringLiteral("x"));
    QCOMPARE(waitForms.count(), 1);
    QCOMPARE(waitForms.first(), (QVariantList{40, 30, QStringLiteral("x"), false}));

    QSignalSpy exits(m_window.get(), &JVMainWindows::sing_Exit);
    m_window->OnExitProc();
    QCOMPARE(exits.count(), 1);
}

void TestCommands::reviewTabWhenEmpty_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("emptyState"); // shown after the dispatch
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<int>("toolIndex");
    QTest::addColumn<QString>("page");

    // One sheet with type 1 is normal mode on tab_2, two sheets are sheet mode on tab_5, and type
    // 4 is hand mode on tab_6; toolIndex is the category left current, 3 unless hand mode moves on
    // to 7.
    QTest::newRow("normal mode") << 1 << 1 << QStringList{"label_10", "widget_8"}
                                 << QStringList{"widget_tips"} << 3 << QStringLiteral("tab_2");
    QTest::newRow("sheet mode") << 2 << 1 << QStringList{"label_31", "widget_9"}
                                << QStringList{"imageWidget", "widget_tips_2"} << 3 << QStringLiteral("tab_5");
    // Hand mode ends on its last category with the no-exception label.
    QTest::newRow("hand mode") << 1 << 4 << QStringList{"lableNoException"}
                               << QStringList{"widgetNoException", "imageWidget"} << 7 << QStringLiteral("tab_6");
}

void TestCommands::reviewTabWhenEmpty()
{
    QFETCH(int, sheets);
    QFETCH(int, type);
    QFETCH(QStringList, emptyState);
    QFETCH(QStringList, hidden);
    QFETCH(int, toolIndex);
    QFETCH(QString, page);

    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = type;
    // The tab bar holds the review page of the mode the window was built in.
    m_window = std::make_unique<JVMainWindows>();
    MainWindowProbe probe(*m_window);
    // Category 3 with no item selected; switching to the page must leave item 0 selected in the
    // category given by toolIndex.
    probe.setSelection(3, -1);
    // The dispatcher hides the page's parts and shows the empty state.
    for (const char *name : {"label_10", "widget_8", "label_31", "widget_9"})
        form(name)->hide();
    // Together with the hides above, every widget starts opposite to its expected state, so a
    // check can pass only if the tab switch changed it.
    for (const char *name : {"lableNoException", "widgetNoException", "imageWidget", "widget_tips", "widget_tips_2"})
        form(name)->show();

    // Making the page current is what runs its review dispatch.
    child<QTabWidget>(m_window.get(), "tabWidget")->setCurrentWidget(child(m_window.get(), page));

    for (const QString &name : emptyState)
        QVERIFY2(!child(m_window.get(), name)->isHidden(), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(child(m_window.get(), name)->isHidden(), qPrintable(name));
    QCOMPARE(probe.toolIndex(), toolIndex);
    QCOMPARE(probe.itemIndex(), 0);
}

// The tab runs the record query; with a record found the no-data picture
// stays hidden.
void TestCommands::recordsTab()
{
    DeskDb::Student student;
    student.stuId = QStringLiteral("stu-20260001");
    DataFixture::Page page;
    page.stusysid = QStringLiteral("20260001");
    // The && chain stops at the first failing insert; all three rows are needed for the records
    // query to find one row.
    QVERIFY(m_db->addExam(DeskDb::Exam()) && m_db->addStudent(student) && m_db->addScanInfo(page));
    // Shown first so the check below proves the tab switch hid them.
    for (const char *name : {"label_3", "label_8"})
        form(name)->show();
    child<QTabWidget>(m_window.get(), "tabWidget")->setCurrentWidget(form("tab_3"));
    for (const char *name : {"label_3", "label_8"})
        QVERIFY2(form(name)->isHidden(), name);
    QCOMPARE(child<QTableWidget>(m_window.get(), "tableScanInfo")->rowCount(), 1);
}

void TestCommands::pagesBeforeCard_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("recordRows");
    QTest::addColumn<bool>("normalReview"); // the normal review's empty state shown

    QTest::newRow("normal review page") << QStringLiteral("tab_2") << 0 << true;
    QTest::newRow("records page") << QStringLiteral("tab_3") << 1 << false;
}

// Before a card is read the tab bar holds the scan page, the review page of
// the form's mode and the records page: a page runs its own logic, and the
// operator can go back to the scan page.
void TestCommands::pagesBeforeCard()
{
    QFETCH(QString, page);
    QFETCH(int, recordRows);
    QFETCH(bool, normalReview);

    // A sheet count of 0 with type 1 still builds the normal review page, tab_2, as the second
    // tab.
    GlobalData::g_iSheetCount = 0;
    GlobalData::g_iAnswerSheetType = 1;
    DeskDb::Student student;
    student.stuId = QStringLiteral("stu-20260001");
    DataFixture::Page row;
    row.stusysid = QStringLiteral("20260001");
    QVERIFY(m_db->addExam(DeskDb::Exam()) && m_db->addStudent(student) && m_db->addScanInfo(row));
    m_window = std::make_unique<JVMainWindows>();
    auto *tabs = child<QTabWidget>(m_window.get(), "tabWidget");
    // The bar holds only the scan, review and records pages.
    QCOMPARE(tabs->count(), 3);
    form("label_10")->hide();
    // Shown so the check below can tell whether the sheet review ran.
    for (const char *name : {"imageWidget", "widget_tips_2"})
        form(name)->show();

    tabs->setCurrentWidget(child(m_window.get(), page));

    QCOMPARE(tabs->currentWidget()->objectName(), page);
    // The records query runs only when the records page is shown: one stored row there, none after
    // switching to the review page.
    QCOMPARE(child<QTableWidget>(m_window.get(), "tableScanInfo")->rowCount(), recordRows);
    QCOMPARE(!form("label_10")->isHidden(), normalReview);
    // The sheet review did not run: it hides these two.
    QVERIFY(!form("imageWidget")->isHidden() && !form("widget_tips_2")->isHidden());

    // Going back to index 0 must land on the scan page, tab.
    tabs->setCurrentIndex(0);
    QCOMPARE(tabs->currentWidget(), form("tab"));
}

void TestCommands::tabsBeforeACard_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QString>("reviewPage");
    QTest::newRow("normal") << 1 << 1 << "tab_2";
    QTest::newRow("hand") << 1 << 4 << "tab_6";
    QTest::newRow("sheet") << 2 << 1 << "tab_5";
}

// At the first login the bar is read behind the exam chooser: every tab
// left of the grey strip beside the bar, the records tab among them.
void TestCommands::tabsBeforeACard()
{
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    QFETCH(QString, reviewPage);
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    // A local window built after the globals are set, then shown and exposed so that the tab
    // rectangles have their real geometry.
    JVMainWindows window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = child<QTabWidget>(&window, "tabWidget");
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    QCOMPARE(texts, (QStringList{"数据扫描", "校对数据", "扫描记录"}));
    // The second tab is the review page of the chosen mode: tab_2, tab_6 or tab_5.
    QCOMPARE(tabs->widget(1)->objectName(), reviewPage);
    QWidget *strip = child(&window, "widget_5");
    for (int i = 0; i < tabs->count(); ++i) {
        // tabRect is in tab-bar coordinates; translating it by the bar's origin in the window
        // gives window coordinates for the comparison with the strip.
        const QRect tab = tabs->tabBar()->tabRect(i).translated(tabs->tabBar()->mapTo(&window, QPoint()));
        // The tab widget stands one pixel right of the window's edge: the
        // last tab's edge column meets the strip, nothing more.
        QVERIFY2(tab.intersected(strip->geometry()).width() <= 1,
                 qPrintable(texts.at(i) + QStringLiteral(" %1..%2 under a strip from %3")
                                              .arg(tab.left())
                                              .arg(tab.right())
                                              .arg(strip->x())));
    }
    // The file name carries the data tag, for example tabs_before_card_hand.png for the hand row.
    QVERIFY(DeskTest::screenshot(&window, QStringLiteral("mainwindow"),
                                 QStringLiteral("tabs_before_card_%1.png").arg(QTest::currentDataTag())));
    // Sets the normal-mode globals back, one sheet and type 1, for later tests.
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
}

// The form makes the hand review page current while it is being built; with
// a hand-mode card known the window still builds, the review loaded only
// once the window is complete.
void TestCommands::builtInHandMode()
{
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 4;
    JVMainWindows window;
    auto *tabs = child<QTabWidget>(&window, "tabWidget");
    // Shown first; its being hidden after the switch below shows the hand review ran on the
    // finished window.
    child(&window, "widgetNoException")->show();
    tabs->setCurrentWidget(child(&window, "tab_6"));
    QVERIFY(child(&window, "widgetNoException")->isHidden());
    tabs->setCurrentIndex(0);
    QCOMPARE(tabs->currentWidget(), child(&window, "tab"));
}

void TestCommands::dealErrorShowsReviewTab()
{
    auto *tabs = child<QTabWidget>(m_window.get(), "tabWidget");
    QSignalSpy changes(tabs, &QTabWidget::currentChanged);
    // Messages other than ToDealError leave the current tab alone.
    m_window->OnMainFromMsg(QStringLiteral("something else"));
    QCOMPARE(changes.count(), 0);
    m_window->OnMainFromMsg(QStringLiteral("ToDealError"));
    QCOMPARE(tabs->currentIndex(), 1);
    // The repeat finds index 1 already current, and QTabWidget emits currentChanged only when the
    // index changes, so the count stays 1.
    m_window->OnMainFromMsg(QStringLiteral("ToDealError"));
    QCOMPARE(changes.count(), 1);
}

DESK_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
