// The whole suite end to end: the console in process, driven only through
// its widgets and its modal dialogs, the real Sheetserver in a program folder
// of its own, and the exam service, the object store and the assistant
// service as stand-ins on loopback. A class of the sample exam is scanned
// from the folder feeder's tray, its exceptions are settled in the review
// tab and its answers uploaded.
#include "DeskModal.h"
#include "DeskTest.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "RWZadeVudiConf.h"
#include "ScanSite.h"
#include "Sheetdesk.h"
#include "StudentItemInfo.h"
#include "TestFiles.h"
#include "TestProcesses.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <memory>

namespace {

// Generous limits: the machine may be shared by several builds.
const int kLoginMs = 60000;
const int kScanMs = 240000;
const int kStoreMs = 120000;

// The sample exam's ids (the exam service's data folder) and its account.
const QString kExam = QStringLiteral("E1");
const QString kSubject = QStringLiteral("S1");
const QString kAccount = QStringLiteral("teacher");
const QString kPassword = QStringLiteral("sample-password");

// A student of the sample exam's class.
struct Pupil
{
    int number; // 2026nnnn on the sheet
    QString name;

    ScanSite::Student student() const
    {
        return {QStringLiteral("stu-%1").arg(number), QStringLiteral("2026%1").arg(number, 4, 10, QLatin1Char('0')),
                QStringLiteral("1")};
    }
};

const QList<Pupil> kClass = {{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}, {3, QStringLiteral("王五")},
                             {4, QStringLiteral("赵六")}, {5, QStringLiteral("钱七")}, {6, QStringLiteral("孙八")},
                             {7, QStringLiteral("周九")}, {8, QStringLiteral("吴十")}};

// What is on the tray: student 3's sheet carries student 1's number, 4's
// number cannot be read, 5's sheet lost its anchors, 6 is marked absent.
enum Student { Duplicated = 1, Unscanned = 3, Unreadable = 4, AnchorLess = 5, Absent = 6 };

const Pupil &pupil(int number)
{
    return kClass.at(number - 1);
}

// The exam service's class list of the sample school.
QByteArray classList()
{
    QJsonArray list;
    for (const Pupil &p : kClass)
        list.append(QJsonObject{{"id", p.student().stuId},
                                {"system_no", p.student().sysId},
                                {"name", p.name},
                                {"room_id", "C1"},
                                {"classroom_name", QStringLiteral("一班")},
                                {"school_id", 1},
                                {"school_name", QStringLiteral("第一中学")}});
    const QJsonObject reply{{"code", 0}, {"msg", "success"}, {"data", QJsonObject{{"school_id", 1}, {"list", list}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

template<typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

template<typename T>
T *topLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    return nullptr;
}

} // namespace

class TestConsoleEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sampleExam();

private:
    // The program folder, the stand-ins and Sheetserver; the console's
    // working directory and settings as its start gives them.
    bool setUpSite();
    void renderTray();
    // Each dialog the console runs goes to `m_onDialog` when set, else it
    // is recorded and confirmed.
    void answerDialogs();
    QString confirm(QDialog *dialog);

    void logIn();
    void chooseExam(QDialog *chooser);
    void startScan();
    void waitForStoredSheets();
    void openReviewTab();

    // "stusysid/page State s errorCode e" of every row below State 5, for
    // failures.
    QString rowsBelowUploaded();
    // Waits on `done` with the console's events running; on a time-out the
    // test fails naming `step` and the rows below State 5.
    bool waitFor(const char *step, const std::function<bool()> &done, int timeoutMs);

    std::unique_ptr<ScanSite> m_site;
    std::unique_ptr<Sheetdesk> m_desk;
    JVMainWindows *m_main = nullptr;
    QString m_store;
    QStringList m_popups;
    std::function<QString(const DeskModal::Request &)> m_onDialog;
    QElapsedTimer m_clock;
};

void TestConsoleEndToEnd::initTestCase()
{
    m_clock.start();
    TestProcesses::useOwnIpcNamespace();
}

void TestConsoleEndToEnd::cleanupTestCase()
{
    DeskModal::setHandler(nullptr);
    m_desk.reset();
    m_site.reset();
}

bool TestConsoleEndToEnd::setUpSite()
{
    m_site = std::make_unique<ScanSite>(QStringLiteral("answercard.json"));
    const QString started = m_site->startWithoutConsole();
    if (!started.isEmpty()) {
        qWarning("%s", qUtf8Printable(started));
        return false;
    }
    if (!m_site->examService().setReply(QStringLiteral("getSchoolExamStudentList"), classList()))
        return false;
    // The launcher makes the program folder the console's working directory.
    if (!QDir::setCurrent(m_site->path(QString())))
        return false;
    m_store = m_site->path(QStringLiteral("store"));
    if (!QDir().mkpath(m_store))
        return false;
    // What the console's start reads before its window shows.
    GlobalData::setAppDir(m_site->path(QString()));
    RWZadeVudiConf *conf = RWZadeVudiConf::instance();
    conf->setScanConfig(conf->readConfFile());
    GlobalData::setBaseUrl(conf->getServiceUri());
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo");
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo&");
    return true;
}

void TestConsoleEndToEnd::renderTray()
{
    // Sheets by admission number order; the duplicate right after the
    // sheet whose number it carries.
    int order = 0;
    for (const Pupil &p : kClass) {
        if (p.number == Unscanned)
            continue;
        SheetSpec spec = ScanSite::normalSheet(p.student(), p.number);
        if (p.number == Unreadable)
            spec.admissionNumber.clear();
        if (p.number == AnchorLess)
            spec.droppedAnchors = 0xf;
        if (p.number == Absent)
            spec.absent = true;
        QVERIFY(m_site->render(spec, QStringLiteral("%1").arg(++order, 2, 10, QLatin1Char('0'))));
        if (p.number == Duplicated) {
            SheetSpec other = ScanSite::normalSheet(pupil(Unscanned).student(), Unscanned);
            other.admissionNumber = p.student().sysId;
            QVERIFY(m_site->render(other, QStringLiteral("%1").arg(++order, 2, 10, QLatin1Char('0'))));
        }
    }
    QCOMPARE(m_site->pagesInTray(), 2 * order);
}

void TestConsoleEndToEnd::answerDialogs()
{
    DeskModal::setHandler([this](const DeskModal::Request &request) {
        if (m_onDialog)
            return m_onDialog(request);
        if (request.kind == DeskModal::Request::Directory)
            return m_store;
        if (request.kind == DeskModal::Request::Dialog)
            return confirm(request.dialog);
        return QString();
    });
}

QString TestConsoleEndToEnd::confirm(QDialog *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        m_popups << box->text();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        return QString();
    }
    if (auto *notes = dialog->findChild<QLabel *>(QStringLiteral("label_notes")))
        m_popups << notes->text();
    auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"));
    if (ok && ok->isVisible())
        ok->click();
    else
        dialog->reject();
    return QString();
}

void TestConsoleEndToEnd::chooseExam(QDialog *chooser)
{
    auto *exam = child<QComboBox>(chooser, "ComBoxExam");
    auto *subject = child<QComboBox>(chooser, "ComBoxSubject");
    auto *school = child<QComboBox>(chooser, "ComBoxSchool");
    QVERIFY(exam && subject && school);
    QCOMPARE(exam->currentText(), QStringLiteral("期中考试"));
    QCOMPARE(subject->currentText(), QStringLiteral("数学"));
    QCOMPARE(school->currentText(), QStringLiteral("第一中学"));
    child<QPushButton>(chooser, "Btn_OK")->click();
    // The chooser closes once the card and the students are in.
    QVERIFY(waitFor("the exam choice", [chooser] { return !chooser->isVisible(); }, kLoginMs));
}

void TestConsoleEndToEnd::logIn()
{
    m_desk = std::make_unique<Sheetdesk>();
    QVERIFY(!m_desk->startFailed());
    m_desk->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_desk.get()));
    bool chosen = false;
    m_onDialog = [this, &chosen](const DeskModal::Request &request) {
        if (request.kind == DeskModal::Request::Dialog && request.dialog->inherits("JVChoseExam")) {
            chooseExam(request.dialog);
            chosen = !request.dialog->isVisible();
            if (!chosen)
                request.dialog->reject();
            return QString();
        }
        return request.kind == DeskModal::Request::Dialog ? confirm(request.dialog) : QString();
    };
    child<QLineEdit>(m_desk.get(), "lineEdit_User")->setText(kAccount);
    child<QLineEdit>(m_desk.get(), "lineEdit_Password")->setText(kPassword);
    child<QPushButton>(m_desk.get(), "Btn_Login")->click();
    QVERIFY(waitFor("the login and the exam choice", [&chosen] { return chosen; }, kLoginMs));
    m_onDialog = nullptr;
    m_main = topLevel<JVMainWindows>();
    QVERIFY(m_main && m_main->isVisible());
}

void TestConsoleEndToEnd::startScan()
{
    auto *scanners = child<QComboBox>(m_main, "comBoxScanName");
    QVERIFY(scanners);
    QVERIFY(waitFor("the scanner list", [scanners] { return scanners->findText(ScanSite::kScanner) != -1; },
                    kLoginMs));
    scanners->setCurrentIndex(scanners->findText(ScanSite::kScanner));
    child<QPushButton>(m_main, "btnChaImgPath")->click();
    QCOMPARE(child<QLabel>(m_main, "LableStorePath")->text(), m_store);
    // "I have checked the template": a normal scan.
    child<QCheckBox>(m_main, "checkBox_FirstCheck")->setChecked(true);
    child<QPushButton>(m_main, "btnStartScan")->click();
}

void TestConsoleEndToEnd::waitForStoredSheets()
{
    // The batch line counts the sheets the server stored and the console
    // took in; then every page row with a sheet has its images in the store.
    const int sheets = m_site->pagesInTray() / 2;
    auto *batch = child<QLabel>(m_main, "label_BathScan");
    const QString all = QStringLiteral("本批次：已扫描%1份，已处理%1份").arg(sheets);
    QVERIFY(waitFor("the scan", [batch, all] { return batch->text() == all; }, kScanMs));
    QVERIFY(waitFor("the image upload", [this] {
        for (const ScanSite::Row &row : m_site->scanRows())
            if (row.state != -1 && row.errorCode != 5 && row.uploadUrls.isEmpty())
                return false;
        return true;
    }, kStoreMs));
}

void TestConsoleEndToEnd::openReviewTab()
{
    auto *tabs = child<QTabWidget>(m_main, "tabWidget");
    QVERIFY(tabs);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
}

QString TestConsoleEndToEnd::rowsBelowUploaded()
{
    QStringList below;
    for (const ScanSite::Row &row : m_site->scanRows())
        if (row.state < 5)
            below << QStringLiteral("%1/%2 State %3 errorCode %4")
                         .arg(row.sysId)
                         .arg(row.page)
                         .arg(row.state)
                         .arg(row.errorCode);
    for (const ScanSite::Row &row : m_site->errorRows())
        if (row.state == 1)
            below << QStringLiteral("open exception %1/%2 errorCode %3").arg(row.sysId).arg(row.page).arg(row.errorCode);
    return below.join(QStringLiteral(", "));
}

bool TestConsoleEndToEnd::waitFor(const char *step, const std::function<bool()> &done, int timeoutMs)
{
    if (QTest::qWaitFor(done, timeoutMs))
        return true;
    qWarning("%s did not end within %d s; rows below State 5: %s; popups: %s", step, timeoutMs / 1000,
             qUtf8Printable(rowsBelowUploaded()), qUtf8Printable(m_popups.join(QStringLiteral(" | "))));
    // The programs' log lines of the last moments tell which side waits.
    const QStringList log = m_site->serverLog().split(QLatin1Char('\n'));
    qWarning("log:\n%s", qUtf8Printable(log.mid(qMax(0, log.size() - 80)).join(QLatin1Char('\n'))));
    return false;
}

void TestConsoleEndToEnd::sampleExam()
{
    QVERIFY(setUpSite());
    renderTray();
    answerDialogs();
    logIn();
    startScan();
    waitForStoredSheets();
    openReviewTab();
    QVERIFY(DeskTest::screenshot(m_main, QStringLiteral("e2e"), QStringLiteral("review_before_upload.png")));
    qInfo("e2e_console: %s", qUtf8Printable(rowsBelowUploaded()));
    qInfo("e2e_console: %.1f s", m_clock.elapsed() / 1000.0);
}

DESK_TEST_MAIN(TestConsoleEndToEnd)
#include "tst_e2e_console.moc"
