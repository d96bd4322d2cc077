/*
 * Runs the exam chooser dialog modally against a local exam service and a fresh desk database.
 * Each test checks what a confirmed or failed choice leaves behind: the global exam context, the
 * answer-card file and its path, the requests the service saw and their order, the student and
 * placeholder scan rows, the message boxes, the hint text, and the signals sent to the wait form
 * and the main window. A DeskModal handler takes over every modal dialog: message boxes are
 * recorded and confirmed, and when the chooser itself opens, the test's action runs inside it.
 * Some tests host the chooser under a real Sheetdesk, or connect a real main window and an IPC
 * peer.
 */
#include "CardFixture.h"
#include "DeskDb.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "ExamServiceStandIn.h"
#include "GlobalData.h"
#include "JVChoseExam.h"
#include "JVMainWindows.h"
#include "PeerWindow.h"
#include "RWSubjectInfo.h"
#include "Sheetdesk.h"
#include "TestProcesses.h"
#include "WindowProtocol.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// The application object as far as the chooser sees it: it hands the new
// card to the main window when there is one; without, it takes the card's
// sheet count the test gives.
class AppHost : public QWidget
{
    Q_OBJECT
public:
    // sheetCount is used only when no window is set. cardPaths gains one entry for each card the
    // chooser installs.
    int sheetCount = 1;
    QStringList cardPaths;
    JVMainWindows *window = nullptr;

public slots:
    // Records the card path the chooser put into GlobalData. It then either lets the window read
    // that card, or writes sheetCount as the global sheet count. That count decides how many
    // placeholder pages each student gets.
    void OnGetAnswerCardInfo()
    {
        cardPaths << GlobalData::g_strAnswerCardPath;
        if (window)
            window->GetTitleInfo(GlobalData::g_strAnswerCardPath);
        else
            GlobalData::g_iSheetCount = sheetCount;
    }
};

using CardFixture::twoSheetCard;

// What the chooser's close event found done.
class CloseWatch : public QObject
{
public:
    int closes = 0;
    // -1 until the first close; after that it holds the student count seen at the latest close.
    int studentsAtClose = -1;

protected:
    // Returns false so the dialog still receives the event. The filter only observes it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            ++closes;
            studentsAtClose = GlobalData::g_examStuList.size();
        }
        return false;
    }
};

// Builds an exam with one subject whose sheet id is "SH-" plus the subject id, so exam E1 with
// subject S1 yields SH-S1 in the context checks.
ExamItemInfo exam(const QString &id, const QString &name, const QString &subjectId, const QString &subjectName)
{
    ExamItemInfo e;
    e.id = id;
    e.name = name;
    // This number type is what g_strNumberType must equal after a choice.
    e.number_type = QStringLiteral("2");
    e.subjects.append(SubjectItemInfo{subjectName, subjectId, QStringLiteral("SH-") + subjectId});
    return e;
}

QByteArray sample(const QString &method)
{
    // Reads the service's canned reply for a method from the source tree.
    QFile file(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/") + method + QStringLiteral(".json"));
    // Gives an empty array if the file cannot be read, so a comparison against it fails instead of
    // passing silently.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int count(const QString &sql)
{
    QSqlQuery query;
    // Returns -1 on a failed query or when there is no row, so an error never looks like a count
    // of 0.
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

QString text(const QString &sql)
{
    QSqlQuery query;
    return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("<none>");
}

} // namespace

// The exam chooser run the way the console runs it, against the exam-service
// stand-in and a fresh database.
class TestChooseExam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullChoiceInstallsCardThenStudentsThenCloses();
    void choiceReachesTheMainWindowAndTheServer();
    void repeatedChoiceKeepsScannedRowsOnTwoSheets();
    void failedCardKeepsThePreviousExam_data();
    void failedCardKeepsThePreviousExam();
    void studentListThatDoesNotCountChangesNoTable();
    void failedPlaceholderBatchLeavesNoRow();
    void stalledSchoolListEndsTheWait();
    void hints_data();
    void hints();
    void hintBreaksBetweenParts();
    void schoolMatchingInJointExam();
    void enterCompletesTheSchoolAndConfirms();
    void operatorWithASchoolLoadsNoSchools();
    void missingExamOrSubjectAtOk_data();
    void missingExamOrSubjectAtOk();
    void lateExamListKeepsTheChosenExam();
    void scanStartWaitsForTheClassList_data();
    void scanStartWaitsForTheClassList();

private:
    void useJointOperator();
    void useSchoolOperator();
    // Runs the chooser modally; `act` works while it is open. Boxes are
    // recorded and confirmed.
    void run(const std::function<void()> &act);
    // Runs it and presses OK, then waits until the wait form is closed.
    bool choose();
    QComboBox *combo(const char *name) const { return m_chooser->findChild<QComboBox *>(name); }
    QLabel *tips() const { return m_chooser->findChild<QLabel *>("label_tips"); }
    QPushButton *okButton() const { return m_chooser->findChild<QPushButton *>("Btn_OK"); }
    // The number of requests the service logged for one method since its last reset.
    int requests(const QString &method) { return m_service.requestsFor(method).size(); }
    // A new chooser under `host`, watched as init() watches it.
    void hostChooser(QWidget *host);
    // The JSON of every message 10 the server received, in order.
    static QList<QJsonObject> initZarors(const PeerWindow &server);

    // Started once in initTestCase and reset before every test function.
    ExamServiceStandIn m_service;
    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<AppHost> m_host;
    std::unique_ptr<JVChoseExam> m_chooser;
    // Both spies are rebuilt by hostChooser for each new chooser, and reset before the chooser
    // they watch is destroyed.
    std::unique_ptr<QSignalSpy> m_closeWait;
    std::unique_ptr<QSignalSpy> m_examInfo;
    // The title and text of every message box, in the order they appeared.
    QList<QPair<QString, QString>> m_boxes;
    // Shared by every chooser; hostChooser resets its close count.
    CloseWatch m_closeWatch;
};

void TestChooseExam::initTestCase()
{
    // The console's and the server's titles stay this program's own.
    TestProcesses::useOwnIpcNamespace();
    // The service must be running before any test, because init resets it and points the base URL
    // at it.
    QVERIFY(m_service.start());
    // A handler for the whole run: any message box that opens outside run() is recorded and
    // confirmed with OK, so no test blocks on it.
    DeskModal::setHandler([this](const DeskModal::Request &request) {
        if (auto *box = qobject_cast<QMessageBox *>(request.dialog)) {
            m_boxes << qMakePair(box->windowTitle(), box->text());
            box->button(QMessageBox::Ok)->click();
        }
        return QString();
    });
}

void TestChooseExam::init()
{
    // The old chooser goes before the database it may use is replaced.
    m_chooser.reset();
    m_db.reset();
    m_db.reset(new DeskDb);
    QVERIFY(m_db->isOpen());
    // Clears the service's replies, delays, holds and request log from the previous test.
    QVERIFY(m_service.reset());
    // Every piece of global choice state is cleared, so a test starts with no exam, card, school
    // or student chosen.
    GlobalData::setBaseUrl(m_service.baseUrl());
    GlobalData::setSession(QStringLiteral("key-1"), QStringLiteral("val-1"));
    GlobalData::setExamContext({});
    GlobalData::g_strNumberType.clear();
    GlobalData::g_strAnswerCardPath.clear();
    GlobalData::g_schoolList.clear();
    GlobalData::g_examStuList.clear();
    GlobalData::g_iSheetCount = 0;
    subjectInfo().clear();
    // Two exams, E1/S1 and E2/S2. They are mirrored into ExamInfo so that later reads of
    // AnswerCardPath find a row, holding an empty path until a card is installed.
    GlobalData::g_examList = {exam("E1", "期中考试", "S1", "数学"), exam("E2", "期末考试", "S2", "语文")};
    for (const ExamItemInfo &e : GlobalData::g_examList) {
        DeskDb::Exam row;
        row.examId = e.id;
        row.examName = e.name;
        row.subjectId = e.subjects.first().subject_id;
        row.subjectName = e.subjects.first().subject_name;
        QVERIFY(m_db->addExam(row));
    }
    m_boxes.clear();
    m_host.reset(new AppHost);
    hostChooser(m_host.get());
}

void TestChooseExam::hostChooser(QWidget *host)
{
    // The spies are dropped before reset() deletes the chooser they are connected to.
    m_closeWait.reset();
    m_examInfo.reset();
    m_chooser.reset(new JVChoseExam(host));
    // The filter is installed before the chooser is ever shown, so every Close is counted. The
    // count is reset because the watcher outlives each chooser.
    m_chooser->installEventFilter(&m_closeWatch);
    m_closeWatch.closes = 0;
    m_closeWait.reset(new QSignalSpy(m_chooser.get(), &JVChoseExam::sing_CloseWaitForm));
    m_examInfo.reset(new QSignalSpy(m_chooser.get(), &JVChoseExam::sing_ShowExamInfo));
}

QList<QJsonObject> TestChooseExam::initZarors(const PeerWindow &server)
{
    QList<QJsonObject> contexts;
    // Keeps only the frames with that message number and parses each one's payload as a JSON
    // object.
    for (const PeerWindow::Frame &frame : server.frames())
        if (frame.number == WindowProtocol::ToServer::InitZaror)
            contexts << QJsonDocument::fromJson(frame.data).object();
    return contexts;
}

void TestChooseExam::cleanup()
{
    m_closeWait.reset();
    m_examInfo.reset();
    m_chooser.reset();
}

void TestChooseExam::useJointOperator()
{
    GlobalData::setLoginUser(LoginUserInfo());
}

void TestChooseExam::useSchoolOperator()
{
    LoginUserInfo user;
    user.schoolId = QStringLiteral("1");
    user.schoolName = QStringLiteral("第一中学");
    GlobalData::setLoginUser(user);
}

void TestChooseExam::run(const std::function<void()> &act)
{
    // Records and confirms message boxes. It is used for every request except the chooser's own,
    // and it is left installed after the exec returns.
    DeskModal::Handler boxes = [this](const DeskModal::Request &request) {
        if (auto *box = qobject_cast<QMessageBox *>(request.dialog)) {
            m_boxes << qMakePair(box->windowTitle(), box->text());
            box->button(QMessageBox::Ok)->click();
        }
        return QString();
    };
    // When the chooser itself is the dialog being run, this handler runs act inside its modal
    // session.
    DeskModal::setHandler([this, act, boxes](const DeskModal::Request &request) {
        if (request.dialog != m_chooser.get())
            return boxes(request);
        act();
        // If act left the dialog open, reject() closes it.
        if (m_chooser->isVisible())
            m_chooser->reject();
        return QString();
    });
    DeskModal::exec(m_chooser.get());
    DeskModal::setHandler(boxes);
}

bool TestChooseExam::choose()
{
    // Counts the close signals emitted so far. The choice may finish in replies that arrive after
    // exec returns, so it succeeds on a new signal that is already there or one that arrives
    // within 10 seconds.
    const int closed = m_closeWait->count();
    run([this] { okButton()->click(); });
    return m_closeWait->count() > closed || m_closeWait->wait(10000);
}

void TestChooseExam::fullChoiceInstallsCardThenStudentsThenCloses()
{
    useJointOperator();
    QSignalSpy waitForm(m_chooser.get(), &JVChoseExam::sing_ShowWaitForm);
    // The wait form must open at this point: its first two signal arguments are 30 and 40.
    m_chooser->SetParentPos(QPoint(30, 40));
    m_chooser->InitExamList();
    // As a joint operator, the chooser loads the three schools the service lists.
    QCOMPARE(combo("ComBoxSchool")->count(), 3);
    // Context names shown before: none.
    QVERIFY(choose());
    QTRY_COMPARE(m_closeWatch.closes, 1);

    QCOMPARE(m_boxes, (QList<QPair<QString, QString>>{}));
    QCOMPARE(waitForm.count(), 1);
    QCOMPARE(waitForm.first().mid(0, 3), (QVariantList{30, 40, QStringLiteral("请稍等，考生信息正在加载中...")}));
    QCOMPARE(m_examInfo->count(), 1);
    QCOMPARE(m_examInfo->first(), (QVariantList{QStringLiteral("期中考试"), QStringLiteral("数学")}));
    const GlobalData::ExamContext context = GlobalData::examContext();
    // The context takes the chosen exam and subject, school 1, and the sheet id built by exam().
    QCOMPARE(QStringList({context.examId, context.subjectId, context.schoolId, context.sheetId}),
             QStringList({"E1", "S1", "1", "SH-S1"}));
    QCOMPARE(GlobalData::g_strNumberType, QStringLiteral("2"));

    // The card first, in its own folder, then the students of school "1".
    const QJsonArray all = m_service.requests();
    QStringList order;
    for (const QJsonValue &r : all)
        order << r.toObject().value("path").toString().section('/', -1);
    // The last path segment of each request, in order: schools, then the card, then the students.
    // The card is fetched before the students.
    QCOMPARE(order, (QStringList{"getSchools", "getSheetPosition", "getSchoolExamStudentList"}));
    const QUrlQuery students(all.at(2).toObject().value("query").toString());
    QCOMPARE(students.queryItemValue("school_id"), QStringLiteral("1"));
    QCOMPARE(students.queryItemValue("exam_id"), QStringLiteral("E1"));

    // The card is stored under the current directory as answercards/<exam>_<subject>.json.
    const QString path = QDir::currentPath() + QStringLiteral("/answercards/E1_S1.json");
    QCOMPARE(GlobalData::g_strAnswerCardPath, path);
    QCOMPARE(m_host->cardPaths, QStringList{path});
    QFile card(path);
    QVERIFY(card.open(QIODevice::ReadOnly));
    // The file holds the service's reply followed by one newline.
    QCOMPARE(card.readAll(), sample("getSheetPosition") + "\n");
    QCOMPARE(text("select AnswerCardPath from ExamInfo where ExamId = 'E1'"), path);
    QCOMPARE(subjectInfo().answerCard(), sample("getSheetPosition"));
    QCOMPARE(text("select SchoolName from SchoolInfo where SchoolId = '1'"), QStringLiteral("第一中学"));

    // The dialog closed only once the students were in.
    QCOMPARE(m_closeWatch.studentsAtClose, 3);
    QCOMPARE(m_closeWait->count(), 1);
    QCOMPARE(count("select count(*) from StuInfo where SchoolId = '1' and StuSchoolId = '1'"), 3);
    // With one sheet, each of the three students gets one placeholder at Page 0 with State -1.
    // With two sheets, the later tests expect Pages 1 and 2 instead.
    QCOMPARE(count("select count(*) from ScanInfo where State = -1 and Page = 0 and Schoolid = '1' "
                   "and Examid = 'E1' and SubJectid = 'S1'"),
             3);
    QCOMPARE(text("select Stusysid from ScanInfo where Stuid = 'stu-2'"), QStringLiteral("20260002"));
    QVERIFY(!m_chooser->lastChoiceFailed());
}

// The console's application object hosts the chooser: its 10 at the OK
// step carries the card it held before; once the new card is read it sends
// 10 again, and the server ends up holding the new card's values.
void TestChooseExam::choiceReachesTheMainWindowAndTheServer()
{
    // Listens under the server's window title so the test can collect the frames sent to the
    // server.
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    Sheetdesk desk;
    auto *window = desk.findChild<JVMainWindows *>();
    QVERIFY(window);
    // The Sheetdesk becomes the chooser's parent and host in place of AppHost.
    hostChooser(&desk);
    // The guard is declared after desk, so on exit it runs first and deletes the chooser that desk
    // parents while desk still exists. Otherwise desk would delete its child and leave m_chooser
    // dangling.
    auto release = qScopeGuard([this] { hostChooser(m_host.get()); });
    // Queued, so OnShowExamInfo runs on a later pass of the event loop rather than inside the
    // emit.
    connect(m_chooser.get(), &JVChoseExam::sing_ShowExamInfo, window, &JVMainWindows::OnShowExamInfo,
            Qt::QueuedConnection);
    QVERIFY(m_service.setReply("getSheetPosition", twoSheetCard()));
    useSchoolOperator();
    m_chooser->InitExamList();
    QVERIFY(choose());

    // The main window read the sheet count from the new card before the
    // students came: two placeholders each.
    QCOMPARE(GlobalData::g_iSheetCount.load(), 2);
    // Three students times two pages gives six placeholders, and none at Page 0.
    QCOMPARE(count("select count(*) from ScanInfo where State = -1 and Page in (1, 2)"), 6);
    QCOMPARE(count("select count(*) from ScanInfo where Page = 0"), 0);

    // Both 10s carry the context the chooser set; the last one the card's
    // sheets, pages, paper and marking.
    QList<QJsonObject> contexts;
    // Frames reach the peer asynchronously, so this waits until at least two have arrived and then
    // requires exactly two.
    QTRY_VERIFY((contexts = initZarors(server)).size() >= 2);
    QCOMPARE(contexts.size(), 2);
    for (const QJsonObject &context : contexts) {
        QCOMPARE(QStringList({context.value("ExamId").toString(), context.value("SubjectId").toString(),
                              context.value("SchoolId").toString(), context.value("SheetId").toString()}),
                 QStringList({"E1", "S1", "1", "SH-S1"}));
        QCOMPARE(context.keys().size(), 13);
    }
    // The first frame still carries a sheet count of 0, the value init left, because it goes out
    // before the new card is read.
    QCOMPARE(contexts.first().value("Sheets").toInt(), 0);
    const QJsonObject held = contexts.last();
    QCOMPARE(QList<int>({held.value("Sheets").toInt(), held.value("PageNum").toInt(), held.value("PageType").toInt(),
                         held.value("answerSheetType").toInt()}),
             QList<int>({2, 4, GlobalData::g_iPageType.load(), GlobalData::g_iAnswerSheetType.load()}));
}

void TestChooseExam::repeatedChoiceKeepsScannedRowsOnTwoSheets()
{
    useSchoolOperator();
    // The host reports two sheets, so each student gets placeholders on pages 1 and 2.
    m_host->sheetCount = 2;
    // A student without admission number, a list without its school id.
    QVERIFY(m_service.setReply(
        "getSchoolExamStudentList",
        R"({"code":0,"data":{"list":[{"id":"stu-1","system_no":"20260001","name":"张三"},{"id":"stu-9","name":"无号"}]}})"));
    m_chooser->InitExamList();
    QVERIFY(choose());
    // Two students times two pages gives four rows, all with an empty school id because the list
    // carries none.
    QCOMPARE(count("select count(*) from ScanInfo where State = -1 and Page in (1, 2) and Schoolid = ''"), 4);
    QCOMPARE(count("select count(*) from ScanInfo where Stuid = 'stu-9' and Stusysid = ''"), 2);
    QCOMPARE(text("select SchoolId from StuInfo where StuId = 'stu-1'"), QString(""));
    const QString stamp = text("select CreateTime from ScanInfo where Stuid = 'stu-1' and Page = 1");
    QVERIFY2(QDateTime::fromString(stamp, "yyyy-MM-dd hh:mm:ss").isValid(), qPrintable(stamp));

    QSqlQuery scan;
    // Marks page 2 of stu-1 as scanned, so the next choice must keep that row.
    QVERIFY(scan.exec("update ScanInfo set State = 1, Imagepath = 'a.png' where Stuid = 'stu-1' and Page = 2"));
    QVERIFY(m_service.setReply(
        "getSchoolExamStudentList",
        R"({"code":0,"data":{"list":[{"id":"stu-1","system_no":"20260001","name":"张三丰"}]}})"));
    // The same card again: accepted unchanged, its file written anew.
    QFile::remove(GlobalData::g_strAnswerCardPath);
    QVERIFY(choose());
    QVERIFY(QFile::exists(GlobalData::g_strAnswerCardPath));
    QCOMPARE(m_host->cardPaths.size(), 2);
    // State and image path are concatenated, so "1a.png" shows the scanned row survived unchanged.
    QCOMPARE(text("select State || Imagepath from ScanInfo where Stuid = 'stu-1' and Page = 2"), QStringLiteral("1a.png"));
    // The repeated choice does update the student's name from the new list.
    QCOMPARE(text("select StuName from StuInfo where StuId = 'stu-1'"), QStringLiteral("张三丰"));
    // Still four rows: stu-1 is not duplicated, and the rows of stu-9, who is missing from the
    // second list, stay.
    QCOMPARE(count("select count(*) from ScanInfo"), 4);
}

void TestChooseExam::failedCardKeepsThePreviousExam_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("error");

    // Three failures of the card request: an HTTP 500, a reply without a layout, and a reply held
    // back 5000 ms, longer than the 300 ms wait timeout set in the test.
    const QString network = QStringLiteral("网络异常，请重新登录!");
    QTest::newRow("status 500") << 500 << QByteArray() << 0 << "提示" << network;
    QTest::newRow("not a layout") << 200 << QByteArray(R"({"code":0})") << 0 << "警告"
                                  << QStringLiteral("设置当前科目的答题卡信息失败！");
    QTest::newRow("stalled") << 200 << QByteArray() << 5000 << "提示" << network;
}

void TestChooseExam::failedCardKeepsThePreviousExam()
{
    QFETCH(int, status);
    QFETCH(QByteArray, card);
    QFETCH(int, delayMs);
    QFETCH(QString, title);
    QFETCH(QString, error);

    useSchoolOperator();
    m_chooser->InitExamList();
    // A first successful choice sets the context, card and rows that the failed choice must leave
    // alone.
    QVERIFY(choose());
    const GlobalData::ExamContext before = GlobalData::examContext();
    const QString cardPath = GlobalData::g_strAnswerCardPath;

    if (status != 200)
        QVERIFY(m_service.setStatus("getSheetPosition", status));
    if (!card.isEmpty())
        QVERIFY(m_service.setReply("getSheetPosition", card));
    if (delayMs)
        QVERIFY(m_service.setDelay("getSheetPosition", delayMs));
    // A 300 ms timeout lets the held reply fail fast. The check below, under 4000 ms, shows the
    // timeout ended the wait, not the 5000 ms delay.
    m_chooser->setWaitTimeout(300);
    m_examInfo->clear();
    m_closeWait->clear();
    QElapsedTimer clock;
    clock.start();
    run([this] {
        // Switches to the second exam, E2, before confirming.
        combo("ComBoxExam")->setCurrentIndex(1);
        okButton()->click();
    });
    QVERIFY(clock.elapsed() < 4000);

    QCOMPARE(m_boxes, (QList<QPair<QString, QString>>{{title, error}}));
    QVERIFY(m_chooser->lastChoiceFailed());
    QCOMPARE(tips()->text(), error);
    QVERIFY(tips()->styleSheet().contains("color:red"));
    const GlobalData::ExamContext after = GlobalData::examContext();
    QCOMPARE(QStringList({after.examId, after.subjectId, after.schoolId, after.sheetId}),
             QStringList({before.examId, before.subjectId, before.schoolId, before.sheetId}));
    QCOMPARE(GlobalData::g_strAnswerCardPath, cardPath);
    QCOMPARE(subjectInfo().answerCard(), sample("getSheetPosition"));
    // Two emissions after the clear, the last naming the exam still in force.
    QCOMPARE(m_examInfo->size(), 2);
    QCOMPARE(m_examInfo->last(), (QVariantList{QStringLiteral("期中考试"), QStringLiteral("数学")}));
    QCOMPARE(m_closeWait->count(), 1);
    // The students were fetched only by the first choice. The failed one never got as far as
    // asking.
    QCOMPARE(requests("getSchoolExamStudentList"), 1);
    QCOMPARE(m_host->cardPaths.size(), 1);
    // No card file and no stored path exist for the exam that failed.
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/answercards/E2_S2.json")));
    QCOMPARE(text("select AnswerCardPath from ExamInfo where ExamId = 'E2'"), QString(""));

    // Shown again, the chooser starts clean; Escape leaves it as well.
    run([this] { QVERIFY(!m_chooser->lastChoiceFailed()); });
    QVERIFY(!m_chooser->lastChoiceFailed());
}

void TestChooseExam::studentListThatDoesNotCountChangesNoTable()
{
    useSchoolOperator();
    m_chooser->InitExamList();
    QVERIFY(choose());
    // A student-list reply with a non-zero code, on the second choice.
    QVERIFY(m_service.setReply("getSchoolExamStudentList", R"({"code":1,"msg":"no"})"));
    m_closeWait->clear();
    QVERIFY(choose());
    QCOMPARE(m_boxes, (QList<QPair<QString, QString>>{{"警告", "获取考生名单失败，请重新选择考试"}}));
    // The global list and both tables keep the first choice's three students.
    QCOMPARE(GlobalData::g_examStuList.size(), 3);
    QCOMPARE(count("select count(*) from StuInfo"), 3);
    QCOMPARE(count("select count(*) from ScanInfo"), 3);
    // The one Close is the first choice's; the failed second choice does not close the dialog.
    QCOMPARE(m_closeWatch.closes, 1);
    QVERIFY(m_chooser->lastChoiceFailed());
}

void TestChooseExam::failedPlaceholderBatchLeavesNoRow()
{
    useSchoolOperator();
    // Makes the database fail the ScanInfo insert for stu-3, the last of the three students.
    QVERIFY(m_db->failOn("insert on ScanInfo when new.Stuid = 'stu-3'"));
    m_chooser->InitExamList();
    QVERIFY(choose());
    QCOMPARE(m_boxes, (QList<QPair<QString, QString>>{{"警告", "数据库出错，请重试"}}));
    // No placeholder row survives, including those for the students before stu-3, while the three
    // student rows stay.
    QCOMPARE(count("select count(*) from ScanInfo"), 0);
    QCOMPARE(count("select count(*) from StuInfo"), 3);
    QCOMPARE(m_closeWatch.closes, 0);
}

void TestChooseExam::stalledSchoolListEndsTheWait()
{
    useJointOperator();
    // A list set beforehand that must survive the stalled request.
    GlobalData::g_schoolList = {SchoolItemInfo{"9", "旧学校", ""}};
    // The schools reply is delayed 5000 ms against a 300 ms timeout. InitExamList returns well
    // inside 4000 ms with one network error signal.
    QVERIFY(m_service.setDelay("getSchools", 5000));
    m_chooser->setWaitTimeout(300);
    QSignalSpy netError(m_chooser.get(), &JVChoseExam::sing_NetError);
    QElapsedTimer clock;
    clock.start();
    m_chooser->InitExamList();
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(netError.count(), 1);
    QCOMPARE(GlobalData::g_schoolList.size(), 1);
    QCOMPARE(GlobalData::g_schoolList.first().name, QStringLiteral("旧学校"));
}

void TestChooseExam::hints_data()
{
    QTest::addColumn<bool>("joint");
    QTest::addColumn<QString>("examName");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("hint");

    const QString n18 = QStringLiteral("二〇二六年春季学期高一年级期中联考"); // 18 characters
    const QString n19 = n18 + QStringLiteral("卷");
    // Names longer than 18 characters are cut to their first 18 followed by "..."; a name of
    // exactly 18 is shown whole.
    const QString cut = n18 + QStringLiteral("...");
    for (const QString &name : {n18, n19}) {
        const QString shown = name.length() > 18 ? cut : name;
        const QByteArray tag = QByteArray::number(name.length());
        // For each length, four rows: a hint after changing the exam, the hint in mixed scan mode,
        // and the initial hint for a joint operator and for a school operator.
        QTest::newRow("E " + tag) << false << name << "exam"
                                  << QStringLiteral("提示:您将选择考试名称为：%1,学科名称为：数学").arg(shown);
        QTest::newRow("M " + tag) << true << name << "mixed"
                                  << QStringLiteral("提示：您将选择考试名称为\"%1\",学科为\"数学\","
                                                    "扫描模式为\"联考各校混合扫描模式\",学校为\"全部\"")
                                         .arg(shown);
        QTest::newRow("S joint " + tag) << true << name << "init"
                                        << QStringLiteral("您将选择考试名称为\"%1\",学科为\"数学\",扫描模式为"
                                                          "\"联考各校分开扫描模式\",学校为\"第一中学\"")
                                               .arg(shown);
        QTest::newRow("S single " + tag) << false << name << "init"
                                         << QStringLiteral("您将选择考试名称为\"%1\",学科为\"数学\",学校为\"第一中学\"")
                                                .arg(shown);
    }
}

void TestChooseExam::hints()
{
    QFETCH(bool, joint);
    QFETCH(QString, examName);
    QFETCH(QString, step);
    QFETCH(QString, hint);

    joint ? useJointOperator() : useSchoolOperator();
    // In the exam step another exam comes first, so selecting index 1 is a real change of exam.
    if (step == QLatin1String("exam"))
        GlobalData::g_examList = {exam("E0", "其他", "S0", "英语"), exam("E1", examName, "S1", "数学")};
    else
        GlobalData::g_examList = {exam("E1", examName, "S1", "数学")};
    m_chooser->InitExamList();
    if (step == QLatin1String("exam"))
        combo("ComBoxExam")->setCurrentIndex(1);
    if (step == QLatin1String("mixed"))
        combo("ComBoxScanType")->setCurrentIndex(1);
    // Lines break between the hint's parts only.
    QCOMPARE(tips()->text().split(QLatin1Char('\n')).join(QString()), hint);
    // The tooltips carry the full name even when the hint cuts it.
    QCOMPARE(combo("ComBoxExam")->toolTip(), examName);
    QCOMPARE(m_chooser->findChild<QLabel *>("label_ChoseExam")->toolTip(), examName);
    // In the exam step the subject combo's tooltip is the hint itself; in every other step it is
    // the subject name.
    QCOMPARE(combo("ComBoxSubject")->toolTip(), step == QLatin1String("exam") ? hint : QStringLiteral("数学"));
}

// The confirmation line breaks between its parts only: whatever the length
// of the exam's name, no line runs past the label, so the label never
// breaks one inside the school's name.
void TestChooseExam::hintBreaksBetweenParts()
{
    LoginUserInfo user;
    user.schoolId = QStringLiteral("1");
    user.schoolName = QStringLiteral("北京市海淀区第一实验中学");
    GlobalData::setLoginUser(user);
    const QLabel *label = tips();
    // Names of 2 to 18 copies of one character, built up to a school name long enough that a line
    // break placed inside a part would show.
    for (int length = 2; length <= 18; ++length) {
        const QString name(length, QChar(0x671F));
        GlobalData::g_examList = {exam("E1", name, "S1", "数学")};
        m_chooser->InitExamList();
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.join(QString()),
                 QStringLiteral("您将选择考试名称为\"%1\",学科为\"数学\",学校为\"%2\"").arg(name, user.schoolName));
        for (const QString &line : lines)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
        if (length == 12)
            QVERIFY(DeskTest::screenshot(m_chooser.get(), "scan", "chooser-long-school.png"));
    }
}

void TestChooseExam::schoolMatchingInJointExam()
{
    useJointOperator();
    m_chooser->InitExamList();
    m_chooser->show();
    QComboBox *school = combo("ComBoxSchool");
    // A joint operator types or picks the school, so the combo is editable.
    QVERIFY(school->isEditable());

    // A fragment of the third school's name selects it at once: the login user's school id follows
    // the typed text.
    school->setEditText(QStringLiteral("实验"));
    QCOMPARE(GlobalData::loginUser().schoolId, QStringLiteral("3"));
    QVERIFY(okButton()->isEnabled());
    // OK with only a fragment typed is refused: a red error tip, the dialog stays open, and no
    // card is requested.
    okButton()->click();
    QCOMPARE(tips()->text(), QStringLiteral("您选择的学校有误，请重新选择学校"));
    QVERIFY(tips()->styleSheet().contains("color:red"));
    QVERIFY(m_chooser->isVisible());
    QCOMPARE(requests("getSheetPosition"), 0);

    // Empty text falls back to the first school.
    school->setEditText(QString());
    QCOMPARE(GlobalData::loginUser().schoolId, QStringLiteral("1"));

    // Confirmed into the combo, a typed text does not stay.
    school->setEditText(QStringLiteral("第二"));
    QTest::keyClick(school->lineEdit(), Qt::Key_Return);
    // Return picks the matching school without adding the typed text as a new item, so there are
    // still three.
    QCOMPARE(school->count(), 3);
    QCOMPARE(GlobalData::loginUser().schoolId, QStringLiteral("2"));

    school->setEditText(QStringLiteral("没有的学校"));
    // A name that matches no school disables OK and turns the tip red.
    QVERIFY(!okButton()->isEnabled());
    QVERIFY(tips()->styleSheet().contains("color:red"));

    // Mixed mode leaves one fixed, non-editable "all schools" entry with school id -1, and OK is
    // enabled.
    combo("ComBoxScanType")->setCurrentIndex(1);
    QCOMPARE(school->count(), 1);
    QCOMPARE(school->currentText(), QStringLiteral("全部"));
    QVERIFY(!school->isEditable());
    QCOMPARE(GlobalData::loginUser().schoolId, QStringLiteral("-1"));
    QVERIFY(okButton()->isEnabled());
    QVERIFY(!tips()->styleSheet().contains("color:red"));
    QVERIFY(tips()->text().startsWith(QStringLiteral("提示：")));

    const int before = requests("getSchools");
    // Switching back to separate mode requests the school list once more and restores the three
    // editable entries.
    combo("ComBoxScanType")->setCurrentIndex(0);
    QCOMPARE(requests("getSchools"), before + 1);
    QCOMPARE(school->count(), 3);
    QVERIFY(school->isEditable());

    // Another exam in separate mode reloads its schools.
    combo("ComBoxExam")->setCurrentIndex(1);
    const QJsonArray schools = m_service.requestsFor("getSchools");
    QCOMPARE(schools.size(), before + 2);
    QCOMPARE(QUrlQuery(schools.last().toObject().value("query").toString()).queryItemValue("exam_id"),
             QStringLiteral("E2"));
    // Closes the shown dialog before choose() runs it modally.
    m_chooser->hide();

    // Mixed mode confirmed: every school, id -1.
    combo("ComBoxScanType")->setCurrentIndex(1);
    QVERIFY(choose());
    const QJsonArray students = m_service.requestsFor("getSchoolExamStudentList");
    // The student request for mixed mode asks for school -1.
    QCOMPARE(QUrlQuery(students.last().toObject().value("query").toString()).queryItemValue("school_id"),
             QStringLiteral("-1"));
}

void TestChooseExam::enterCompletesTheSchoolAndConfirms()
{
    useJointOperator();
    m_chooser->InitExamList();
    run([this] {
        QComboBox *school = combo("ComBoxSchool");
        school->setFocus();
        school->setEditText(QStringLiteral("实验"));
        // Return in the combo completes the fragment to the full school name and confirms the
        // choice in one step.
        QTest::keyClick(school, Qt::Key_Return);
    });
    QVERIFY(m_closeWait->count() == 1 || m_closeWait->wait(10000));
    // The card is requested once, for school 3.
    QCOMPARE(combo("ComBoxSchool")->currentText(), QStringLiteral("第一实验中学"));
    QCOMPARE(GlobalData::examContext().schoolId, QStringLiteral("3"));
    QCOMPARE(requests("getSheetPosition"), 1);
}

void TestChooseExam::operatorWithASchoolLoadsNoSchools()
{
    useSchoolOperator();
    m_chooser->InitExamList();
    // An operator bound to a school never asks for the school list, and the combo shows only that
    // school.
    QCOMPARE(requests("getSchools"), 0);
    QComboBox *school = combo("ComBoxSchool");
    QVERIFY(!school->isEditable());
    QCOMPARE(school->currentText(), QStringLiteral("第一中学"));
    QVERIFY(!combo("ComBoxScanType")->isVisibleTo(m_chooser.get()));
    // With the scan-type row hidden, the exam combo sits at y 70. With it shown, as in the joint
    // case below, it sits at y 60.
    QCOMPARE(combo("ComBoxExam")->geometry(), QRect(170, 70, 244, 30));
    QVERIFY(DeskTest::screenshot(m_chooser.get(), "scan", "chooser-school.png"));
    QVERIFY(choose());
    QCOMPARE(GlobalData::examContext().schoolId, QStringLiteral("1"));

    // The same chooser is reused for a joint operator.
    useJointOperator();
    m_chooser->InitExamList();
    combo("ComBoxScanType")->setCurrentIndex(1);
    QVERIFY(combo("ComBoxScanType")->isVisibleTo(m_chooser.get()));
    QCOMPARE(combo("ComBoxExam")->geometry(), QRect(170, 60, 244, 30));
    QVERIFY(DeskTest::screenshot(m_chooser.get(), "scan", "chooser-joint.png"));
}

void TestChooseExam::missingExamOrSubjectAtOk_data()
{
    QTest::addColumn<bool>("emptyList");
    // The exam list is either empty from the start, or loses the chosen second exam after it is
    // selected.
    QTest::newRow("empty exam list") << true;
    QTest::newRow("list replaced under the dialog") << false;
}

void TestChooseExam::missingExamOrSubjectAtOk()
{
    QFETCH(bool, emptyList);
    useSchoolOperator();
    // A prior context that a refused OK must leave in place.
    GlobalData::setExamContext({"E0", "S0", "SC0", "SH0"});
    if (emptyList)
        GlobalData::g_examList.clear();
    m_chooser->InitExamList();
    if (emptyList) {
        QCOMPARE(combo("ComBoxExam")->count(), 0);
        QCOMPARE(combo("ComBoxSubject")->count(), 0);
    } else {
        combo("ComBoxExam")->setCurrentIndex(1);
        GlobalData::g_examList.removeLast();
    }
    run([this] { okButton()->click(); });
    QCOMPARE(m_boxes, (QList<QPair<QString, QString>>{{"警告", "未找到考试或学科"}}));
    // The wait form is still closed once. The old exam stays, no exam info is sent, and no card is
    // requested.
    QCOMPARE(m_closeWait->count(), 1);
    QCOMPARE(GlobalData::examId(), QStringLiteral("E0"));
    QCOMPARE(m_examInfo->count(), 0);
    QCOMPARE(requests("getSheetPosition"), 0);
}

// A late exam-list reply replaces the list, in another order, while the
// chooser's requests are on their way: the card, the students and their rows
// still go by the exam chosen at OK.
void TestChooseExam::lateExamListKeepsTheChosenExam()
{
    // A real main window, used only to issue the late exam-list request.
    JVMainWindows window;
    useSchoolOperator();
    // The late reply lists E2 first, the reverse of the order in init.
    QVERIFY(m_service.setReply("getSchoolExamList", R"({"code":0,"data":{"list":[
        {"id":"E2","name":"期末考试","number_type":"2","subjects":[{"subject_id":"S2","subject_name":"语文","sheet_id":"SH-S2"}]},
        {"id":"E1","name":"期中考试","number_type":"2","subjects":[{"subject_id":"S1","subject_name":"数学","sheet_id":"SH-S1"}]}]}})"));
    // Delays the card reply by 800 ms, so the exam-list reply lands while the choice is still in
    // flight.
    QVERIFY(m_service.setDelay("getSheetPosition", 800));
    m_chooser->InitExamList();
    QCOMPARE(combo("ComBoxExam")->currentText(), QStringLiteral("期中考试"));
    const int closed = m_closeWait->count();
    run([this, &window] {
        // The exam-list request starts right before OK is pressed.
        window.GetSchoolExam();
        okButton()->click();
    });
    QVERIFY(m_closeWait->count() > closed || m_closeWait->wait(10000));
    // The late reply did replace the global list.
    QCOMPARE(GlobalData::g_examList.first().id, QStringLiteral("E2"));

    const QUrlQuery card(m_service.requestsFor("getSheetPosition").first().toObject().value("query").toString());
    // The card and student requests, the card path and all three rows still belong to E1/S1, the
    // exam chosen at OK.
    QCOMPARE(card.queryItemValue("exam_id") + card.queryItemValue("subject_id"), QStringLiteral("E1S1"));
    const QUrlQuery students(
        m_service.requestsFor("getSchoolExamStudentList").first().toObject().value("query").toString());
    QCOMPARE(students.queryItemValue("exam_id"), QStringLiteral("E1"));
    QCOMPARE(GlobalData::g_strAnswerCardPath, QDir::currentPath() + QStringLiteral("/answercards/E1_S1.json"));
    QCOMPARE(count("select count(*) from ScanInfo where Examid = 'E1' and SubJectid = 'S1'"), 3);
    QCOMPARE(count("select count(*) from ScanInfo where Examid <> 'E1' or SubJectid <> 'S1'"), 0);
}

void TestChooseExam::scanStartWaitsForTheClassList_data()
{
    QTest::addColumn<QByteArray>("classList"); // empty: the stand-in's own three students
    QTest::addColumn<bool>("started");
    QTest::newRow("list stored") << QByteArray() << true;
    QTest::newRow("list refused") << QByteArray(R"({"code":1,"msg":"no"})") << false;
}

// The chooser returns once the card is in, and the class list is still held
// by the service when the operator starts the scan. The start waits for it
// and reaches the server only once every student's row is stored, so each
// sheet is filed under its student. A list that fails is told, and the scan
// stays refused.
void TestChooseExam::scanStartWaitsForTheClassList()
{
    QFETCH(QByteArray, classList);
    QFETCH(bool, started);

    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    JVMainWindows window;
    // With the window set, the installed card goes to the window's GetTitleInfo rather than the
    // fixed sheet count.
    m_host->window = &window;
    QTemporaryDir store;
    // Points the store path at a temporary folder that is removed when the test ends.
    window.findChild<QLabel *>("LableStorePath")->setText(store.path());
    window.AddZadeVudiList(QStringLiteral("A"));
    QSignalSpy popups(&window, &JVMainWindows::sing_ShowPopWindows);
    // Counts the StartScan frames the server has received so far.
    const auto starts = [&server] {
        int n = 0;
        for (const PeerWindow::Frame &frame : server.frames())
            n += frame.number == WindowProtocol::ToServer::StartScan ? 1 : 0;
        return n;
    };

    const QString method = QStringLiteral("getSchoolExamStudentList");
    if (!classList.isEmpty())
        QVERIFY(m_service.setReply(method, classList));
    // The service holds the student list until it is released, so the choice returns before any
    // student rows exist.
    QVERIFY(m_service.hold(method));
    useSchoolOperator();
    m_chooser->InitExamList();
    run([this] { okButton()->click(); });
    // Only the choice's card needs the window as host, so it is detached straight after.
    m_host->window = nullptr;
    // The request has arrived, but no row is stored while the reply is held.
    QTRY_COMPARE(requests(method), 1);
    QCOMPARE(count("select count(*) from ScanInfo"), 0);

    // Releases the held reply 300 ms later, while OnBeginScan is waiting for it.
    QTimer::singleShot(300, [this, method] { QVERIFY(m_service.release(method)); });
    window.OnBeginScan(false);
    // By the time OnBeginScan returns, either all three rows are stored and one start was sent, or
    // no row is stored and no start was sent.
    QCOMPARE(count("select count(*) from ScanInfo where State = -1 and Examid = 'E1' and SubJectid = 'S1'"),
             started ? 3 : 0);
    QCOMPARE(starts(), started ? 1 : 0);
    if (started) {
        QCOMPARE(popups.count(), 0);
        return;
    }
    // A refused list is reported in one popup, and the text is its second argument.
    QCOMPARE(popups.count(), 1);
    QCOMPARE(popups.first().at(1).toString(), QStringLiteral("获取考生名单失败，请重新选择考试"));
    // A second attempt is refused again with another popup, and there is still no start.
    window.OnBeginScan(false);
    QCOMPARE(popups.count(), 2);
    QCOMPARE(starts(), 0);
}

DESK_TEST_MAIN(TestChooseExam)
#include "tst_chooseexam.moc"
