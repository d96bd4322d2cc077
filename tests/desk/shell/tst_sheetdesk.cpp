// The console's application object and login window, in process: the
// remembered user, the login keys, popup routing, the data clears, the
// notice strip, the exam chooser's runs and the exit.
#include "CrashHandler.h"
#include "DeskDb.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "DiskSpace.h"
#include "ExamServiceStandIn.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVChoseExam.h"
#include "JVMainWindows.h"
#include "JVPopUpWindows.h"
#include "JVWait.h"
#include "PeerWindow.h"
#include "RuntimeDir.h"
#include "Sheetdesk.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"
#include "ui_SheetdeskClass.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTimer>

namespace {

// Popup texts in the order answerDialogs met them, read from each dialog's label_notes. init
// empties it, so each test and data row sees only its own popups.
QStringList shownTexts;
// Object name of the button answerDialogs clicks. A dialog that lacks this button, or hides it, is
// answered with Btn_OK instead. init resets it to Btn_OK.
QString answerButton = QStringLiteral("Btn_OK");
// How often a JVChoseExam reached the default handler. The subject and full clear tests use it to
// tell whether the exam choice was offered.
int chooserRuns = 0;

// Answers every dialog with `answerButton`, recording the popup's text; the
// exam chooser is counted and left with Escape.
void answerDialogs()
{
    // The chooser is checked first, so it is rejected without a text being recorded or a button
    // clicked. Every other dialog has its notes recorded before it is answered.
    DeskModal::setHandler([](const DeskModal::Request &request) {
        if (auto *chooser = qobject_cast<JVChoseExam *>(request.dialog)) {
            ++chooserRuns;
            chooser->reject();
            return QString();
        }
        // Dialogs without a label_notes child add nothing, so shownTexts holds only popups that
        // carry a notes label.
        if (auto *text = request.dialog->findChild<QLabel *>(QStringLiteral("label_notes")))
            shownTexts << text->text();
        // A popup that does not show the requested button falls back to Btn_OK, so the dialog
        // still closes and the test goes on.
        auto *button = request.dialog->findChild<QAbstractButton *>(answerButton);
        if (!button || !button->isVisible())
            button = request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"));
        button->click();
        return QString();
    });
}

// Runs a single-value query on the default connection. It returns -1 when the query fails or
// yields no row, so a broken query cannot pass a comparison against a real count such as 0 or 1.
int count(const QString &sql)
{
    QSqlQuery query;
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

// Writes the caption that the console reads from versionDesc in ./config.ini, relative to the
// working directory. Tests call it before the step that should show it, and init deletes the file
// again.
void writeCaption(const QString &text)
{
    // QSettings writes the value when it goes out of scope, so the file is on disk by the time
    // this returns.
    QSettings settings(QStringLiteral("./config.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("versionDesc"), text);
}

} // namespace

// The private helpers give the tests short access to the console's form, wait form, chooser and
// its two popup entry points.
class SheetdeskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void remembersTheLastSavedUser();
    // Each _data slot fills rows that QtTest feeds to the slot of the same name without the
    // suffix, one run per row.
    void loginKeys_data();
    void loginKeys();
    void showEventKeepsFieldsOnlyWhenRemembered_data();
    void showEventKeepsFieldsOnlyWhenRemembered();
    void connectionsByReceiverCounts();
    void loginShowsTheMainWindowAndAsksForScanners();
    void popupRouting_data();
    void popupRouting();
    void uploadChoiceReachesTheMainWindow_data();
    void uploadChoiceReachesTheMainWindow();
    void switchAccountShowsTheLoginWindowAgain();
    void examSwitchRunsTheChooserAgainOnlyAfterAFailure_data();
    void examSwitchRunsTheChooserAgainOnlyAfterAFailure();
    void subjectClear_data();
    void subjectClear();
    void fullClear_data();
    void fullClear();
    void noticeStrip();
    void exitAsksAndEnds();
    void examChoiceMeasuresTheStore();
    void dumpFileName();
    void screenshots();

private:
    static Ui::SheetdeskClass *form(Sheetdesk &desk) { return desk.ui; }
    static JVWait *wait(Sheetdesk &desk) { return desk.m_pWait; }
    static JVChoseExam *chooser(Sheetdesk &desk) { return desk.m_pChoseExam; }
    // ShowPopWindows is what the main window's sing_ShowPopWindows reaches. OnShowPopWindows is
    // what the popup's sing_PopUpWindows reaches (see connectionsByReceiverCounts).
    static void showPopWindows(Sheetdesk &desk, int type, const QString &text) { desk.ShowPopWindows(type, text); }
    static void onShowPopWindows(Sheetdesk &desk, int type, const QString &text) { desk.OnShowPopWindows(type, text); }
};

void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
}

void SheetdeskTest::cleanupTestCase()
{
    // Removes the runtime folder once all tests have run.
    QDir(RuntimeDir::path()).removeRecursively();
}

// Runs before every test function and every data row. Tests swap the handler or change
// answerButton, so the defaults are restored each time.
void SheetdeskTest::init()
{
    shownTexts.clear();
    chooserRuns = 0;
    answerButton = QStringLiteral("Btn_OK");
    answerDialogs();
    // Without this, a caption written by an earlier test would appear in the next console.
    QFile::remove(QStringLiteral("./config.ini"));
}

void SheetdeskTest::cleanup()
{
    // Several handlers capture a finished test's locals by reference. Clearing the handler keeps a
    // later dialog from calling into them.
    DeskModal::setHandler(nullptr);
}

void SheetdeskTest::remembersTheLastSavedUser()
{
    // Users are added in order: remembered, not remembered, remembered. The console is expected to
    // fill in "last", the most recently added remembered user, not the first.
    DeskDb db;
    QVERIFY(db.addUser({QStringLiteral("first"), QStringLiteral("p1"), true}));
    QVERIFY(db.addUser({QStringLiteral("other"), QStringLiteral("p2"), false}));
    QVERIFY(db.addUser({QStringLiteral("last"), QStringLiteral("p3"), true}));
    Sheetdesk desk;
    QVERIFY(!desk.startFailed());
    QCOMPARE(form(desk)->lineEdit_User->text(), QStringLiteral("last"));
    // No password store answers here: the field stays empty.
    QCOMPARE(form(desk)->lineEdit_Password->text(), QString());
    QVERIFY(form(desk)->Chk_SavePassword->isChecked());
}

void SheetdeskTest::loginKeys_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("starts");
    // Return in either field starts a login. Keypad Enter, sent with KeypadModifier, does not.
    QTest::newRow("Return in user") << "lineEdit_User" << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Return in password") << "lineEdit_Password" << int(Qt::Key_Return) << Qt::KeyboardModifiers()
                                        << true;
    QTest::newRow("keypad Enter in user") << "lineEdit_User" << int(Qt::Key_Enter)
                                          << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
}

void SheetdeskTest::loginKeys()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, starts);
    ExamServiceStandIn service;
    QVERIFY(service.start());
    // checkLogin answers 500, so the login fails. The test only counts how many requests reached
    // the service.
    QVERIFY(service.setStatus(QStringLiteral("checkLogin"), 500));
    GlobalData::setBaseUrl(service.baseUrl());
    DeskDb db;
    Sheetdesk desk;
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    // The wait form must be hidden before the key press, so the check after it reflects the press
    // alone.
    QVERIFY(wait(desk)->isHidden());
    auto *edit = desk.findChild<QLineEdit *>(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key(key), modifiers);
    // The login shows the wait form (inside the still hidden main window).
    QCOMPARE(!wait(desk)->isHidden(), starts);
    // One key press, one login request.
    if (starts)
        QTRY_VERIFY(!desk.ui->label_tips->text().isEmpty());
    // Gives a second, unwanted request time to arrive. In the keypad row this wait is the only
    // chance a stray request has to show up.
    QTest::qWait(100);
    QCOMPARE(service.requestsFor(QStringLiteral("checkLogin")).size(), starts ? 1 : 0);
}

void SheetdeskTest::showEventKeepsFieldsOnlyWhenRemembered_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
}

void SheetdeskTest::showEventKeepsFieldsOnlyWhenRemembered()
{
    QFETCH(bool, remembered);
    DeskDb db;
    Sheetdesk desk;
    form(desk)->Chk_SavePassword->setChecked(remembered);
    form(desk)->lineEdit_User->setText(QStringLiteral("u"));
    form(desk)->lineEdit_Password->setText(QStringLiteral("p"));
    form(desk)->label_tips->setText(QStringLiteral("提示：x"));
    // Showing the window keeps the typed user and password only while Chk_SavePassword is checked.
    // label_tips is emptied either way.
    desk.show();
    QCOMPARE(form(desk)->lineEdit_User->text(), remembered ? QStringLiteral("u") : QString());
    QCOMPARE(form(desk)->lineEdit_Password->text(), remembered ? QStringLiteral("p") : QString());
    QCOMPARE(form(desk)->label_tips->text(), QString());
}

void SheetdeskTest::connectionsByReceiverCounts()
{
    DeskDb db;
    Sheetdesk desk;
    JVMainWindows *main = desk.m_pMainWindow;
    JVPopUpWindows *popup = desk.m_pPopUp;
    JVChoseExam *exam = desk.m_pChoseExam;
    struct Row
    {
        QObject *sender;
        QMetaMethod signal;
        const char *slot;
    };
    auto signal = [](QObject *o, const char *s) {
        // An unknown name yields index -1 and an invalid QMetaMethod. The signal is checked below;
        // an invalid slot makes the first disconnect fail, naming the row.
        return o->metaObject()->method(o->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(s)));
    };
    auto slot = [](QObject *o, const char *s) {
        // indexOfMethod rather than indexOfSlot, so the target may be any method the meta-object
        // lists.
        return o->metaObject()->method(o->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(s)));
    };
    // Each row is a signal from the main window, the popup or the chooser that must reach the
    // named slot on the console.
    const QList<Row> rows = {
        {main, signal(main, "SigLogin(int,QString)"), "OnLoginResult(int,QString)"},
        {main, signal(main, "SigGetExamInfo(int)"), "OnSigGetExamInfo(int)"},
        {main, signal(main, "sing_ShowWaitForm(int,int,QString,bool)"), "ShowWaitForm(int,int,QString,bool)"},
        {main, signal(main, "sing_CloseWaitForm()"), "CloseWaitFrom()"},
        {main, signal(main, "sing_Exit()"), "OnExitPrc()"},
        {main, signal(main, "sing_ShowPopWindows(int,QString)"), "ShowPopWindows(int,QString)"},
        {main, signal(main, "sing_NetError()"), "OnNetError()"},
        {popup, signal(popup, "sing_PopUpWindows(int,QString)"), "OnShowPopWindows(int,QString)"},
        {exam, signal(exam, "sing_ShowWaitForm(int,int,QString,bool)"), "ShowWaitForm(int,int,QString,bool)"},
        {exam, signal(exam, "sing_CloseWaitForm()"), "OnChoseExamClose()"},
        {exam, signal(exam, "sing_GetAnswerCardInfo()"), "OnGetAnswerCardInfo()"},
        {exam, signal(exam, "sing_NetError()"), "OnNetError()"},
    };
    for (const Row &row : rows) {
        QVERIFY2(row.signal.isValid(), row.slot);
        // Disconnecting the exact pair succeeds once: one connection each.
        QVERIFY2(QObject::disconnect(row.sender, row.signal, &desk, slot(&desk, row.slot)), row.slot);
        QVERIFY2(!QObject::disconnect(row.sender, row.signal, &desk, slot(&desk, row.slot)), row.slot);
    }
    // These three links do not target the console, so they are only checked to exist once.
    QVERIFY(QObject::disconnect(exam, signal(exam, "sing_ShowExamInfo(QString,QString)"), main,
                                slot(main, "OnShowExamInfo(QString,QString)")));
    QVERIFY(QObject::disconnect(&desk, signal(&desk, "sign_MainFromMsg(QString)"), main,
                                slot(main, "OnMainFromMsg(QString)")));
    QVERIFY(QObject::disconnect(form(desk)->lineEdit_Password, signal(form(desk)->lineEdit_Password, "returnPressed()"),
                                &desk, slot(&desk, "OnLogin()")));
}

void SheetdeskTest::loginShowsTheMainWindowAndAsksForScanners()
{
    ExamServiceStandIn service;
    QVERIFY(service.start());
    GlobalData::setBaseUrl(service.baseUrl());
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    DeskDb db;
    Sheetdesk desk;
    desk.show();
    // Emitting SigLogin with 0 and empty text drives OnLoginResult without a login request: the
    // console hides and the main window shows.
    emit desk.m_pMainWindow->SigLogin(0, QString());
    QVERIFY(!desk.isVisible());
    QVERIFY(desk.m_pMainWindow->isVisible());
    // The server is expected to get exactly one frame, number 2, whose text is "Get Scan Tool
    // List".
    QVERIFY(server.waitForFrames(1));
    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].number, 2);
    QCOMPARE(QString::fromUtf8(frames[0].data), QStringLiteral("Get Scan Tool List"));
    desk.m_pMainWindow->hide();
}

void SheetdeskTest::popupRouting_data()
{
    // Each popup type is paired with a child that must be visible while that popup is up.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("visible");
    QTest::newRow("0 version") << 0 << "label_version";
    QTest::newRow("1 clear") << 1 << "RadioBtn_subj";
    QTest::newRow("4 warm tip") << 4 << "label_notes";
    QTest::newRow("5 notice") << 5 << "label_notes";
    QTest::newRow("6 upload") << 6 << "Btn_Ccancle";
}

void SheetdeskTest::popupRouting()
{
    QFETCH(int, type);
    QFETCH(QString, visible);
    DeskDb db;
    Sheetdesk desk;
    bool waitShown = false;
    bool laidOut = false;
    // Takes the place of the default handler. While the dialog is up, it notes whether the row's
    // widget is visible and whether the wait form is shown, then closes the dialog with Btn_OK.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        laidOut = request.dialog->findChild<QWidget *>(visible)->isVisible();
        waitShown = !wait(desk)->isHidden();
        request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"))->click();
        return QString();
    });
    showPopWindows(desk, type, QStringLiteral("text"));
    // The wait form is shown during the popup and hidden again after it closes.
    QVERIFY(laidOut);
    QVERIFY(waitShown);
    QVERIFY(wait(desk)->isHidden());
}

void SheetdeskTest::uploadChoiceReachesTheMainWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // Btn_OK sends ContinueUploadStuInfo to the main window, and Btn_Ccancle sends ToDealError.
    QTest::newRow("continue") << "Btn_OK" << "ContinueUploadStuInfo";
    QTest::newRow("deal with errors") << "Btn_Ccancle" << "ToDealError";
}

void SheetdeskTest::uploadChoiceReachesTheMainWindow()
{
    QFETCH(QString, button);
    QFETCH(QString, message);
    DeskDb db;
    Sheetdesk desk;
    QSignalSpy spy(&desk, SIGNAL(sign_MainFromMsg(QString)));
    answerButton = button;
    // popupRouting shows Btn_Ccancle visible for type 6, so answerDialogs clicks the requested
    // button rather than falling back. QTRY allows the signal to arrive after the call.
    showPopWindows(desk, 6, QStringLiteral("继续上传?"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), message);
}

void SheetdeskTest::switchAccountShowsTheLoginWindowAgain()
{
    DeskDb db;
    // Sets up the state the switch must undo: one school entry, and a user with an account, school
    // id and school name.
    GlobalData::g_schoolList.append(SchoolItemInfo());
    LoginUserInfo user;
    user.account = QStringLiteral("acc");
    user.schoolId = QStringLiteral("SC1");
    user.schoolName = QStringLiteral("第一中学");
    GlobalData::setLoginUser(user);
    Sheetdesk desk;
    form(desk)->Chk_SavePassword->setChecked(false);
    form(desk)->lineEdit_User->setText(QStringLiteral("acc"));
    writeCaption(QStringLiteral("新的通知"));
    // After the switch, the login window is back with the chooser hidden. The school list and
    // school fields are cleared but the account stays. The user field is emptied because
    // Chk_SavePassword is unchecked, and the caption is re-read from config.ini.
    showPopWindows(desk, 2, QString());
    QVERIFY(desk.isVisible());
    QVERIFY(chooser(desk)->isHidden());
    QVERIFY(GlobalData::g_schoolList.isEmpty());
    QCOMPARE(GlobalData::loginUser().schoolId, QString());
    QCOMPARE(GlobalData::loginUser().schoolName, QString());
    QCOMPARE(GlobalData::loginUser().account, QStringLiteral("acc"));
    QCOMPARE(form(desk)->lineEdit_User->text(), QString());
    QCOMPARE(form(desk)->label->text(), QStringLiteral("新的通知"));
    QVERIFY(form(desk)->label->isVisible());
}

void SheetdeskTest::examSwitchRunsTheChooserAgainOnlyAfterAFailure_data()
{
    QTest::addColumn<bool>("chooseFirst");
    QTest::addColumn<int>("runs");
    QTest::newRow("card fails, then Escape") << true << 2;
    QTest::newRow("Escape") << false << 1;
}

void SheetdeskTest::examSwitchRunsTheChooserAgainOnlyAfterAFailure()
{
    QFETCH(bool, chooseFirst);
    QFETCH(int, runs);
    ExamServiceStandIn service;
    QVERIFY(service.start());
    // getSheetPosition answers 500, so picking an exam fails at the answer card step.
    QVERIFY(service.setStatus("getSheetPosition", 500));
    DeskDb db;
    GlobalData::setBaseUrl(service.baseUrl());
    LoginUserInfo user;
    user.schoolId = QStringLiteral("1");
    user.schoolName = QStringLiteral("第一中学");
    GlobalData::setLoginUser(user);
    ExamItemInfo exam;
    exam.id = QStringLiteral("E1");
    exam.name = QStringLiteral("期中考试");
    exam.subjects.append(SubjectItemInfo{QStringLiteral("数学"), QStringLiteral("S1"), QStringLiteral("SH-S1")});
    GlobalData::g_examList = {exam};
    Sheetdesk desk;
    // Bounds how long the chooser waits on the failing request, so the row does not stall.
    chooser(desk)->setWaitTimeout(2000);
    // Fills the chooser from g_examList, which holds one exam with one subject.
    chooser(desk)->InitExamList();
    QStringList boxes;
    QVector<bool> waitShown;
    // Message boxes are the failure notices: each is recorded and answered OK. Any other dialog is
    // the chooser.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        if (auto *box = qobject_cast<QMessageBox *>(request.dialog)) {
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
            return QString();
        }
        // What is pending arrives while the operator looks at the chooser.
        QCoreApplication::processEvents();
        waitShown << !wait(desk)->isHidden();
        // In the chooseFirst row, run 1 clicks OK, the card request fails, a box appears, and the
        // chooser runs again. Run 2 rejects, giving waitShown {true, true} and 1 box. Without
        // chooseFirst there is one run, {true}, and 0 boxes.
        if (chooseFirst && waitShown.size() == 1)
            request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"))->click();
        else
            chooser(desk)->reject();
        return QString();
    });
    showPopWindows(desk, 3, QString());
    QCOMPARE(waitShown, QVector<bool>(runs, true));
    QCOMPARE(boxes.size(), runs - 1);
    // Leaving with Escape clears the failure flag. The exam list is a global shared with other
    // tests, so it is emptied here.
    QVERIFY(!chooser(desk)->lastChoiceFailed());
    QVERIFY(wait(desk)->isHidden());
    GlobalData::g_examList.clear();
}

void SheetdeskTest::subjectClear_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("failOn");
    // Only state 3 makes the clear ask first; state 5 clears without asking. failOn names the
    // statement the database fixture makes fail.
    QTest::newRow("all uploaded: no question") << 5 << "Btn_OK" << QString();
    QTest::newRow("not uploaded, OK") << 3 << "Btn_OK" << QString();
    QTest::newRow("not uploaded, Cancel") << 3 << "Btn_Ccancle" << QString();
    QTest::newRow("first delete fails") << 5 << "Btn_OK" << "delete on ScanInfo";
    QTest::newRow("second delete fails") << 5 << "Btn_OK" << "delete on ScanInfoError";
}

// The current subject's rows go, all or nothing; rows of another subject
// neither go nor make the clear ask.
void SheetdeskTest::subjectClear()
{
    QFETCH(int, state);
    QFETCH(QString, answer);
    QFETCH(QString, failOn);
    DeskDb db;
    // Page 1001 is in the fixture's default subject, with the row's state. Page 1002 and its error
    // row are moved to S2 and must survive any clear.
    DataFixture::Page current{QStringLiteral("1001")};
    current.state = state;
    QVERIFY(db.addScanInfo(current));
    DataFixture::Page other{QStringLiteral("1002")};
    other.subject = QStringLiteral("S2");
    QVERIFY(db.addScanInfo(other));
    QVERIFY(db.addScanInfoError({QStringLiteral("1001")}));
    DataFixture::ErrorRow otherError{QStringLiteral("1002")};
    otherError.subject = QStringLiteral("S2");
    QVERIFY(db.addScanInfoError(otherError));
    if (!failOn.isEmpty())
        QVERIFY(db.failOn(failOn));
    // Snapshot of both tables, so a cancelled or failed clear can be shown to leave every row as
    // it was.
    const QStringList before = DataFixture::tableRows(QStringLiteral("ScanInfo"))
        + DataFixture::tableRows(QStringLiteral("ScanInfoError"));
    Sheetdesk desk;
    answerButton = answer;
    // Answer "0" to popup type 1 asks for the current subject's clear; fullClear passes "1".
    onShowPopWindows(desk, 1, QStringLiteral("0"));

    // Expected popups, in order. For example, "first delete fails" has state 5, so no question is
    // asked and only the failure notice is shown.
    QStringList told;
    if (state != 5)
        told << QStringLiteral("仍有未上传的扫描数据，确定清理当前科目数据吗？");
    if (!failOn.isEmpty())
        told << QStringLiteral("清除数据失败，请重试");
    QCOMPARE(shownTexts, told);
    // Rows go only when nothing fails and OK is clicked. "not uploaded, Cancel" therefore keeps
    // both tables unchanged.
    const bool cleared = failOn.isEmpty() && answer == QLatin1String("Btn_OK");
    if (cleared) {
        QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfo"), "where Stusysid = '1001'"), QStringList());
        QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfoError"), "where Stusysid = '1001'"), QStringList());
        QCOMPARE(count(QStringLiteral("select count(*) from ScanInfo where SubJectid = 'S2'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError where SubJectid = 'S2'")), 1);
    } else {
        QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfo"))
                     + DataFixture::tableRows(QStringLiteral("ScanInfoError")),
                 before);
    }
    // Here the chooser is offered only after a successful clear, unlike the full clear, where a
    // failure still offers it.
    QCOMPARE(chooserRuns, cleared ? 1 : 0);
    QVERIFY(wait(desk)->isHidden());
}

void SheetdeskTest::fullClear_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("OK") << "Btn_OK" << QString() << true;
    QTest::newRow("Cancel") << "Btn_Ccancle" << QString() << false;
    QTest::newRow("second delete fails") << "Btn_OK" << "delete on ScanInfoError" << false;
}

void SheetdeskTest::fullClear()
{
    QFETCH(QString, answer);
    QFETCH(QString, failOn);
    QFETCH(bool, cleared);
    DeskDb db;
    DataFixture::Page pending{QStringLiteral("1001")};
    // State 3 guarantees the question is asked, so the answer button alone decides each row.
    pending.state = 3;
    QVERIFY(db.addScanInfo(pending));
    QVERIFY(db.addScanInfoError({QStringLiteral("1001")}));
    if (!failOn.isEmpty())
        QVERIFY(db.failOn(failOn));
    Sheetdesk desk;
    answerButton = answer;
    onShowPopWindows(desk, 1, QStringLiteral("1"));
    QCOMPARE(shownTexts.value(0), QStringLiteral("仍有未上传的扫描数据，确定清理全部数据吗？"));
    // In "second delete fails", ScanInfo still holds its row even though only the ScanInfoError
    // delete fails, so the first delete is undone as well.
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfo")), cleared ? 0 : 1);
    QCOMPARE(count(QStringLiteral("select count(*) from ScanInfoError")), cleared ? 0 : 1);
    if (!failOn.isEmpty())
        QCOMPARE(shownTexts.value(1), QStringLiteral("清除数据失败，请重试"));
    // A failed clear still offers the exam choice; Cancel does not.
    QCOMPARE(chooserRuns, answer == QLatin1String("Btn_OK") ? 1 : 0);
    // The schema stays: a row can still be written.
    QVERIFY(db.addScanInfo({QStringLiteral("1003")}));
}

void SheetdeskTest::noticeStrip()
{
    DeskDb db;
    {
        // A caption of only spaces counts as none: both the strip and its label stay hidden.
        writeCaption(QStringLiteral("   "));
        Sheetdesk desk;
        QVERIFY(form(desk)->widget->isHidden());
        QVERIFY(form(desk)->label->isHidden());
    }
    {
        // A short caption stays under 811 wide, gets no second copy in label_4, and does not move
        // within 100 ms.
        writeCaption(QStringLiteral("短通知"));
        Sheetdesk desk;
        QVERIFY(!form(desk)->widget->isHidden());
        QVERIFY(form(desk)->label->width() < 811);
        QVERIFY(form(desk)->label_4->isHidden());
        const int x = form(desk)->label->x();
        QTest::qWait(100);
        QCOMPARE(form(desk)->label->x(), x);
    }
    {
        // 120 copies of one character make the label at least 811 wide. label_4 then starts 20
        // past the label's width.
        writeCaption(QString(120, QChar(0x901a)));
        Sheetdesk desk;
        const int width = form(desk)->label->width();
        QVERIFY(width >= 811);
        QVERIFY(!form(desk)->label_4->isHidden());
        QCOMPARE(form(desk)->label_4->x(), width + 20);
        // findChild returns the first QTimer child found, which the test takes to be the scroll
        // timer.
        auto *timer = desk.findChild<QTimer *>();
        QVERIFY(timer);
        QSignalSpy steps(timer, &QTimer::timeout);
        QVERIFY(steps.wait(1000));
        QTRY_VERIFY(steps.count() >= 4);
        const int taken = steps.count();
        // Each timeout moves both labels 1 to the left. After 4 ticks the label sits at x -4 and
        // label_4 at width + 16.
        QCOMPARE(form(desk)->label->x(), -taken);
        QCOMPARE(form(desk)->label_4->x(), width + 20 - taken);
    }
}

void SheetdeskTest::exitAsksAndEnds()
{
    DeskDb db;
    {
        PeerWindow launcher(WindowProtocol::launcherTitle());
        QVERIFY(launcher.isListening());
        Sheetdesk desk;
        desk.show();
        // With Cancel, nothing reaches the launcher. The 100 ms wait gives a stray frame time to
        // arrive.
        answerButton = QStringLiteral("Btn_Ccancle");
        QMetaObject::invokeMethod(&desk, "OnExitPrc");
        QCOMPARE(shownTexts.value(0), QStringLiteral("确定退出软件吗？"));
        QTest::qWait(100);
        QVERIFY(launcher.frames().isEmpty());

        answerButton = QStringLiteral("Btn_OK");
        QMetaObject::invokeMethod(&desk, "OnExitPrc");
        // With OK and a launcher listening, the launcher gets frame 9 with empty data and the
        // console's window id as wParam, and the console stays visible.
        QVERIFY(launcher.waitForFrames(1));
        const PeerWindow::Frame frame = launcher.frames().at(0);
        QCOMPARE(frame.number, 9);
        QCOMPARE(frame.data, QByteArray());
        QCOMPARE(frame.wParam, quintptr(desk.winId()));
        QVERIFY(desk.isVisible());
    }
    {
        // No launcher: the console ends its own event loop.
        Sheetdesk desk;
        desk.show();
        // The zero-delay timer fires only once exec runs. The guard ends the loop with 2 after 5
        // s, so a hang fails the test instead of blocking it. A return of 0 means the console
        // ended the loop itself.
        QTimer::singleShot(0, &desk, SLOT(OnExitPrc()));
        QTimer guard;
        guard.setSingleShot(true);
        bool guarded = false;
        connect(&guard, &QTimer::timeout, this, [&] {
            guarded = true;
            QCoreApplication::exit(2);
        });
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!guarded);
    }
}

// The closing chooser measures the store folder before the lists reload.
void SheetdeskTest::examChoiceMeasuresTheStore()
{
    DeskDb db;
    // Every folder reports 4800. The provider is removed right after the call, so later tests do
    // not see the fixed value.
    DiskSpace::setProvider([](const QString &) { return qint64(4800); });
    GlobalData::g_iPageType = 0;
    Sheetdesk desk;
    QMetaObject::invokeMethod(&desk, "OnChoseExamClose");
    DiskSpace::setProvider(nullptr);
    // 4800 is shown as "4800 M", and the expected scan capacity text for it is "150-200人".
    QCOMPARE(FormWidgets::child<QLabel>(desk.m_pMainWindow, "label_ScanSpace")->text(),
             QStringLiteral("当前磁盘容量：4800 M"));
    QCOMPARE(FormWidgets::child<QLabel>(desk.m_pMainWindow, "label_CanScanNum")->text(),
             QStringLiteral("当前最大可扫描：150-200人"));
    QVERIFY(wait(desk)->isHidden());
}

void SheetdeskTest::dumpFileName()
{
    // Hour, minute and second are padded to two digits and milliseconds to three: 9:05:03.007
    // becomes 09-05-03-007.
    QCOMPARE(CrashHandler::dumpFileName(QTime(9, 5, 3, 7)), QStringLiteral("Duzeviduz-09-05-03-007.bmp"));
}

void SheetdeskTest::screenshots()
{
    DeskDb db;
    {
        Sheetdesk desk;
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        // The first shot shows the login window without a caption. The second is taken 1500 ms
        // after a long caption appears, so the marquee has already scrolled.
        QVERIFY(DeskTest::screenshot(&desk, QStringLiteral("shell"), QStringLiteral("login.png")));
    }
    writeCaption(QStringLiteral("系统通知：本周六晚上进行系统升级维护，请各位老师提前完成扫描任务，升级期间扫描工具暂停使用，"
                                "给您带来的不便敬请谅解，如有疑问请联系学校管理员。"));
    Sheetdesk desk;
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    QTest::qWait(1500);
    QVERIFY(DeskTest::screenshot(&desk, QStringLiteral("shell"), QStringLiteral("login-marquee.png")));
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_sheetdesk.moc"
