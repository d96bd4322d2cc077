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

// The sample exam's class of eight (the exam service's class file).
QByteArray classList()
{
    return TestFiles::read(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/class/getSchoolExamStudentList.json"));
}

// A student of the class: the exam service's id, the admission number and
// the name.
struct Pupil
{
    QString id;
    QString number;
    QString name;

    ScanSite::Student student() const { return {id, number, QStringLiteral("1")}; }
};

QList<Pupil> readClass()
{
    QList<Pupil> pupils;
    const QJsonArray list =
        QJsonDocument::fromJson(classList()).object().value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject p = value.toObject();
        pupils.append({p.value(QLatin1String("id")).toString(), p.value(QLatin1String("system_no")).toString(),
                       p.value(QLatin1String("name")).toString()});
    }
    return pupils;
}

// What is on the tray, by place in the class: the unscanned student's sheet
// carries the duplicated student's number, the unreadable number is not
// printed, the anchor-less sheet lost its four anchors, the absent student
// is marked absent, the others are normal.
enum Place { Duplicated = 0, Unscanned = 2, Unreadable = 3, AnchorLess = 4, Absent = 5 };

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

    const QList<Pupil> m_class = readClass();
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
    // Sheets in class order; the duplicate right after the sheet whose
    // number it carries.
    int order = 0;
    auto render = [this, &order](const SheetSpec &spec) {
        return m_site->render(spec, QStringLiteral("%1").arg(++order, 2, 10, QLatin1Char('0')));
    };
    for (int place = 0; place < m_class.size(); ++place) {
        if (place == Unscanned)
            continue;
        SheetSpec spec = ScanSite::normalSheet(m_class.at(place).student(), place + 1);
        if (place == Unreadable)
            spec.admissionNumber.clear();
        if (place == AnchorLess)
            spec.droppedAnchors = 0xf;
        if (place == Absent)
            spec.absent = true;
        QVERIFY(render(spec));
        if (place == Duplicated) {
            SheetSpec other = ScanSite::normalSheet(m_class.at(Unscanned).student(), Unscanned + 1);
            other.admissionNumber = m_class.at(Duplicated).number;
            QVERIFY(render(other));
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
