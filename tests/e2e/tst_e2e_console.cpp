// The whole suite end to end: the console in process, driven only through
// its widgets and its modal dialogs, the real Sheetserver in a program folder
// of its own, and the exam service, the object store and the assistant
// service as stand-ins on loopback. A class of the sample exam is scanned
// from the folder feeder's tray, its exceptions are settled in the review
// tab and its answers uploaded. And an operator who leaves in the middle of
// a class's scan, with Sheetlaunch ending the programs: every counted sheet
// is stored.
#include "CustomItem.h"
#include "DeskModal.h"
#include "DeskPayloads.h"
#include "DeskTest.h"
#include "FrameDrag.h"
#include "ExceptionItemName.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVSelectPopForm.h"
#include "RWGraphicsView.h"
#include "RWZadeVudiConf.h"
#include "ScanSite.h"
#include "SheetRenderer.h"
#include "Sheetdesk.h"
#include "StudentItemInfo.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QLabel>
#include <QGraphicsScene>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Generous limits: the machine may be shared by several builds.
const int kLoginMs = 60000;
const int kScanMs = 240000;
const int kStoreMs = 120000;
const int kReviewMs = 60000;
const int kUploadMs = 120000;

using Mode = ReviewLoader::Mode;
using Role = ExceptionItemName::Role;

// Normal-mode review categories.
enum Category { UnreadableNumber = 0, DuplicateNumber = 1, AbsentStudent = 2, UnacceptableImage = 3 };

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

// The sample exam's class grown to `size` students, numbered on.
QByteArray classOf(int size)
{
    QJsonObject reply = QJsonDocument::fromJson(classList()).object();
    QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const QJsonObject first = data.value(QLatin1String("list")).toArray().first().toObject();
    QJsonArray list;
    for (int i = 1; i <= size; ++i) {
        QJsonObject student = first;
        student.insert(QStringLiteral("id"), QStringLiteral("stu-%1").arg(i));
        student.insert(QStringLiteral("system_no"), QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0')));
        student.insert(QStringLiteral("name"), QStringLiteral("学生%1").arg(i));
        list.append(student);
    }
    data.insert(QStringLiteral("list"), list);
    reply.insert(QStringLiteral("data"), data);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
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

QList<Pupil> readClass(const QByteArray &reply = classList())
{
    QList<Pupil> pupils;
    const QJsonArray list =
        QJsonDocument::fromJson(reply).object().value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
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

// Typed as an input method commits it, so Chinese text arrives as it does.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->clear();
    edit->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(edit, &typed);
}

QStringList parts(const QString &paths)
{
    return paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

class TestConsoleEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sampleExam();
    void leavingDuringAScan();

private:
    // The program folder, the stand-ins and Sheetserver, its feeder scanning
    // at most `feederRate` pages a minute (0: as fast as asked); the
    // console's working directory and settings as its start gives them.
    bool setUpSite(int feederRate = 0);
    void renderTray();
    // Each dialog the console runs goes to `m_onDialog` when set, else it
    // is recorded and confirmed.
    void answerDialogs();
    QString confirm(QDialog *dialog);

    void logIn();
    void chooseExam(QDialog *chooser);
    void startScan();
    void waitForStoredSheets();
    void scanLateSheet();
    void openReviewTab();

    // The review: each step through the review tab's widgets, then what the
    // database shows for it.
    void settleDuplicates();
    void settleUnreadableNumber();
    void reRecogniseAnchorLess();
    void confirmAbsence();
    void upload();
    void checkFinalRows();
    void checkAnswersOnce();
    void checkImagesOnce();

    // The category's header in the normal-mode tool box, clicked, and the
    // buttons of its rows once they show.
    QList<QPushButton *> openCategory(int category, Role role = Role::Item);
    QList<QPushButton *> visibleButtons(int category, Role role) const;
    // An item shown in the review tab.
    void showItem(QPushButton *item);
    QString guidOfOtherSheet(const QString &sysId);
    int openExceptions(int errorCode);
    int pageState(const QString &sysId);

    // "stusysid/page State s errorCode e" of every row below State 5, for
    // failures.
    QString rowsBelowUploaded();
    // Waits on `done` with the console's events running; on a time-out the
    // test fails naming `step` and the rows below State 5.
    bool waitFor(const char *step, const std::function<bool()> &done, int timeoutMs);

    QByteArray m_classList = classList();
    QList<Pupil> m_class = readClass();
    std::unique_ptr<ScanSite> m_site;
    SheetRenderer m_renderer{TestFiles::read(QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json"))};
    // Keys PUT more than once, allowed for the re-recognised sheet's pages.
    QSet<QString> m_reRecognisedImages;
    std::unique_ptr<Sheetdesk> m_desk;
    JVMainWindows *m_main = nullptr;
    QStringList m_popups;
    std::function<QString(const DeskModal::Request &)> m_onDialog;
    QElapsedTimer m_clock;
    // Sheets in the batch being scanned, and in all.
    int m_sheets = 0;
    int m_scanned = 0;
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

bool TestConsoleEndToEnd::setUpSite(int feederRate)
{
    m_site = std::make_unique<ScanSite>(QStringLiteral("answercard.json"), 1, ScanSite::kDpi, feederRate);
    const QString started = m_site->startWithoutConsole();
    if (!started.isEmpty()) {
        qWarning("%s", qUtf8Printable(started));
        return false;
    }
    // The class list is held back until the scan start: it comes after the
    // chooser has closed.
    if (!m_site->examService().setReply(QStringLiteral("getSchoolExamStudentList"), m_classList)
        || !m_site->examService().hold(QStringLiteral("getSchoolExamStudentList")))
        return false;
    // The launcher makes the program folder the console's working directory.
    if (!QDir::setCurrent(m_site->path(QString())))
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
    int order = 0;
    for (int place = 0; place < m_class.size(); ++place) {
        if (place == Unscanned)
            continue;
        SheetSpec spec = ScanSite::normalSheet(m_class.at(place).student(), place + 1);
        if (place == Unreadable)
            spec.admissionNumber.clear();
        if (place == AnchorLess)
            ScanSite::dropAnchors(spec, 0xf);
        if (place == Absent)
            spec.absent = true;
        QVERIFY(m_site->render(spec, QStringLiteral("%1").arg(++order, 2, 10, QLatin1Char('0'))));
    }
    QCOMPARE(m_site->pagesInTray(), 2 * order);
    m_sheets = order;
    m_scanned = order;
}

void TestConsoleEndToEnd::scanLateSheet()
{
    // The unscanned student's sheet, printed with another student's number,
    // comes in a batch of its own once the first batch's images are stored:
    // a duplicate of a sheet whose images are still on their way keeps no
    // URLs of that sheet.
    SheetSpec late = ScanSite::normalSheet(m_class.at(Unscanned).student(), Unscanned + 1);
    late.admissionNumber = m_class.at(Duplicated).number;
    QVERIFY(m_site->render(late, QStringLiteral("99")));
    m_sheets = 1;
    ++m_scanned;
    child<QPushButton>(m_main, "Btn_ContinueScan")->click();
    waitForStoredSheets();
}

void TestConsoleEndToEnd::answerDialogs()
{
    DeskModal::setHandler([this](const DeskModal::Request &request) {
        if (m_onDialog)
            return m_onDialog(request);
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
    // No folder chosen: the program folder's default store, which the server
    // put in the database it made.
    const QString store = m_site->path(QStringLiteral("ScanImage"));
    QCOMPARE(child<QLabel>(m_main, "LableStorePath")->text(), store);
    // "I have checked the template": a normal scan.
    child<QCheckBox>(m_main, "checkBox_FirstCheck")->setChecked(true);
    // The class list is still held when the scan starts: the start waits
    // for it (a sheet stored before would find no student), and the scan
    // tab counts the class once it is stored.
    QTimer::singleShot(2000, [this] {
        QVERIFY(m_site->examService().release(QStringLiteral("getSchoolExamStudentList")));
    });
    child<QPushButton>(m_main, "btnStartScan")->click();
    auto *planned = child<QLabel>(m_main, "label_PlanScanNum");
    const QString all = QStringLiteral("当前计划扫描人数：%1人").arg(m_class.size());
    QVERIFY(waitFor("the class list", [planned, all] { return planned->text() == all; }, kLoginMs));
    // The start made the store, private, and measured its disk.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFileInfo(store).isDir() && !(QFile::permissions(store) & others));
    QVERIFY(child<QLabel>(m_main, "label_ScanSpace")->text() != QStringLiteral("当前磁盘容量：0 M"));
}

void TestConsoleEndToEnd::waitForStoredSheets()
{
    // The batch line counts the sheets the server stored and the console
    // took in; then every page row with a sheet has its images in the store.
    auto *batch = child<QLabel>(m_main, "label_BathScan");
    const QString all = QStringLiteral("本批次：已扫描%1份，已处理%1份").arg(m_sheets);
    QVERIFY(waitFor("the scan", [batch, all] { return batch->text() == all; }, kScanMs));
    // The exception rows' images too: a sheet settled before its images are
    // in the store would leave its page row without them.
    QVERIFY2(waitFor("the image upload", [this] { return m_site->withoutUrls().isEmpty(); }, kStoreMs),
             qPrintable(m_site->withoutUrls()));
}

void TestConsoleEndToEnd::openReviewTab()
{
    auto *tabs = child<QTabWidget>(m_main, "tabWidget");
    QVERIFY(tabs);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
}

QList<QPushButton *> TestConsoleEndToEnd::visibleButtons(int category, Role role) const
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : m_main->findChildren<QPushButton *>()) {
        const ExceptionItemName::Decoded d = ExceptionItemName::decode(Mode::Normal, button->objectName());
        if (d.isValid() && d.category == category && d.role == role && button->isVisible())
            buttons << button;
    }
    return buttons;
}

QList<QPushButton *> TestConsoleEndToEnd::openCategory(int category, Role role)
{
    const QString name = ExceptionItemName::categoryName(Mode::Normal, category);
    QPushButton *header = nullptr;
    for (QPushButton *button : m_main->findChildren<QPushButton *>())
        if (button->isVisible() && button->text().trimmed().startsWith(name))
            header = button;
    if (!header) {
        qWarning("no category %s in the review tab", qUtf8Printable(name));
        return {};
    }
    header->click();
    // The box opens the category once the click has returned; its rows are
    // built anew then.
    QCoreApplication::processEvents();
    waitFor(qUtf8Printable(QStringLiteral("the category ") + name),
            [this, category, role] { return !visibleButtons(category, role).isEmpty(); }, kReviewMs);
    return visibleButtons(category, role);
}

void TestConsoleEndToEnd::showItem(QPushButton *item)
{
    item->click();
    // The item is shown once the click has returned.
    QCoreApplication::processEvents();
}

QString TestConsoleEndToEnd::guidOfOtherSheet(const QString &sysId)
{
    // The page row keeps the sheet stored first; the duplicate's other
    // sheet is the open row with other images.
    QString stored;
    for (const ScanSite::Row &row : m_site->scanRows())
        if (row.sysId == sysId)
            stored = row.ocrImages;
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("select guid from ScanInfoError where Stusysid = ? and errorCode = 5 and State = 1 "
                                 "and OcrImagepath <> ?"));
    query.addBindValue(sysId);
    query.addBindValue(stored);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

int TestConsoleEndToEnd::openExceptions(int errorCode)
{
    int open = 0;
    for (const ScanSite::Row &row : m_site->errorRows())
        open += row.state == 1 && row.errorCode == errorCode;
    return open;
}

int TestConsoleEndToEnd::pageState(const QString &sysId)
{
    for (const ScanSite::Row &row : m_site->scanRows())
        if (row.sysId == sysId)
            return row.state;
    return -2;
}

void TestConsoleEndToEnd::settleDuplicates()
{
    const QString carried = m_class.at(Duplicated).number;
    const QString owner = m_class.at(Unscanned).number;
    QCOMPARE(openExceptions(5), 2);
    const QString other = guidOfOtherSheet(carried);
    QVERIFY(!other.isEmpty());
    auto *number = child<QLineEdit>(m_main, "lineEdit_2");
    auto *chosen = child<QLabel>(m_main, "label_stusysid");
    auto *submit = child<QPushButton>(m_main, "btn_ChageSysid");
    QVERIFY(number && chosen && submit);

    // The sheet of the unscanned student goes to that student.
    QPushButton *item = nullptr;
    for (QPushButton *button : openCategory(DuplicateNumber))
        if (button->property("rowGuid").toString() == other)
            item = button;
    QVERIFY2(item, "no duplicate item for the other student's sheet");
    showItem(item);
    typeInto(number, owner);
    QCOMPARE(chosen->text(), owner);
    submit->click();
    QVERIFY(waitFor("the duplicate moved to its student", [this, owner] { return pageState(owner) != -1; },
                    kReviewMs));

    // The sheet left under the number is that student's own: confirmed.
    const QList<QPushButton *> left = openCategory(DuplicateNumber);
    QCOMPARE(left.size(), 1);
    showItem(left.first());
    typeInto(number, carried);
    QCOMPARE(chosen->text(), carried);
    submit->click();
    QVERIFY(waitFor("the duplicate confirmed", [this] { return openExceptions(5) == 0; }, kReviewMs));
}

void TestConsoleEndToEnd::settleUnreadableNumber()
{
    const Pupil &student = m_class.at(Unreadable);
    const QList<QPushButton *> items = openCategory(UnreadableNumber);
    QCOMPARE(items.size(), 1);
    showItem(items.first());
    child<QLineEdit>(m_main, "lineEdit_2")->clear();
    // The surname alone finds two students: the pick form offers both.
    typeInto(child<QLineEdit>(m_main, "lineEdit_3"), student.name.left(1));
    JVSelectPopForm *pick = nullptr;
    QVERIFY(waitFor("the pick form", [this, &pick] {
        pick = m_main->findChild<JVSelectPopForm *>();
        if (!pick)
            pick = topLevel<JVSelectPopForm>();
        return pick && pick->isVisible();
    }, kReviewMs));
    auto *table = child<QTableWidget>(pick, "tableWidget");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    const QList<QTableWidgetItem *> found = table->findItems(student.name, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    const QRect cell = table->visualItemRect(found.first());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    child<QPushButton>(pick, "Btn_OK")->click();
    QVERIFY(waitFor("the picked student", [this, &student] {
        return child<QLabel>(m_main, "label_stusysid")->text() == student.number;
    }, kReviewMs));
    child<QPushButton>(m_main, "btn_ChageSysid")->click();
    QVERIFY(waitFor("the unreadable sheet given to its student",
                    [this, &student] { return pageState(student.number) != -1 && openExceptions(3) == 0; },
                    kReviewMs));
}

void TestConsoleEndToEnd::reRecogniseAnchorLess()
{
    const Pupil &student = m_class.at(AnchorLess);
    const QList<QPushButton *> items = openCategory(UnacceptableImage);
    QCOMPARE(items.size(), 1);
    showItem(items.first());
    // Corner k of the printed layout, in the raw page's pixels.
    SheetSpec spec;
    ScanSite::dropAnchors(spec, 0xf);
    spec.dpi = ScanSite::kDpi;
    const QTransform toPixels = m_renderer.pageTransform(spec);
    // The frames stand at the four corners of the page shown: each goes
    // onto its own corner's anchor, on the front, then on the back.
    auto corner = [](const CustomItem *frame) {
        const QPointF at = frame->pos();
        return at.y() < 200 ? (at.x() < 200 ? 0 : 1) : (at.x() < 200 ? 3 : 2);
    };
    for (int page = 0; page < 2; ++page) {
        if (page == 1) {
            child<QPushButton>(m_main, "btnImageNext")->click();
            QCoreApplication::processEvents();
        }
        RWGraphicsView *view = nullptr;
        QList<CustomItem *> frames;
        for (RWGraphicsView *candidate : m_main->findChildren<RWGraphicsView *>()) {
            if (!candidate->isVisible() || !candidate->scene())
                continue;
            for (QGraphicsItem *item : candidate->scene()->items())
                if (item->type() == CustomItem::Type && item->isVisible())
                    frames << static_cast<CustomItem *>(item);
            if (!frames.isEmpty()) {
                view = candidate;
                break;
            }
        }
        QVERIFY(view);
        QCOMPARE(frames.size(), 4);
        const veduzu::CardPage &layout = m_renderer.layout().pages.at(page);
        for (CustomItem *frame : frames)
            FrameDrag::dragFrame(view, frame, toPixels.map(layout.anchors[corner(frame)].center()));
    }
    child<QPushButton>(m_main, "btn_ReRec")->click();
    QVERIFY(waitFor("the re-recognised sheet",
                    [this, &student] { return pageState(student.number) >= 1 && openExceptions(1) == 0; },
                    kReviewMs));
    for (const ScanSite::Row &row : m_site->scanRows())
        if (row.sysId == student.number)
            for (const QString &file : parts(row.ocrImages))
                m_reRecognisedImages << file;
}

void TestConsoleEndToEnd::confirmAbsence()
{
    const QList<QPushButton *> actions = openCategory(AbsentStudent, Role::Action);
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("缺考"));
    actions.first()->click();
    QVERIFY(waitFor("the absence confirmed", [this] { return openExceptions(4) == 0; }, kReviewMs));
}

void TestConsoleEndToEnd::upload()
{
    // Every sheet's images in the store first, the re-recognised one's too.
    QVERIFY(waitFor("the image upload", [this] {
        for (const ScanSite::Row &row : m_site->scanRows())
            if (row.state < 3)
                return false;
        return true;
    }, kStoreMs));
    auto *button = child<QToolButton>(m_main, "Btn_UploadStuInfo");
    QVERIFY(button);
    button->click();
    QVERIFY(waitFor("the answer upload", [this] { return rowsBelowUploaded().isEmpty(); }, kUploadMs));
}

void TestConsoleEndToEnd::checkFinalRows()
{
    QStringList rows;
    for (const ScanSite::Row &row : m_site->scanRows())
        rows << QStringLiteral("%1 %2/%3").arg(row.sysId).arg(row.state).arg(row.errorCode);
    QStringList expected;
    for (int place = 0; place < m_class.size(); ++place)
        expected << QStringLiteral("%1 5/%2").arg(m_class.at(place).number).arg(place == Absent ? 4 : 0);
    QCOMPARE(rows, expected);
    for (const ScanSite::Row &row : m_site->errorRows())
        QVERIFY2(row.state != 1, qPrintable(QStringLiteral("open exception %1 errorCode %2").arg(row.sysId).arg(row.errorCode)));
}

void TestConsoleEndToEnd::checkAnswersOnce()
{
    const QJsonObject ledger = m_site->examService().ledger();
    QCOMPARE(ledger.value(QLatin1String("repeats")).toInt(), 0);
    QStringList posted;
    for (const QJsonValue &value : ledger.value(QLatin1String("students")).toArray()) {
        QCOMPARE(value.toObject().value(QLatin1String("uploads")).toInt(), 1);
        posted << value.toObject().value(QLatin1String("StudyID")).toString();
    }
    QStringList expected;
    for (const Pupil &p : m_class)
        expected << p.id;
    posted.sort();
    expected.sort();
    QCOMPARE(posted, expected);
}

void TestConsoleEndToEnd::checkImagesOnce()
{
    int failed = 0;
    const QMap<QString, int> puts = m_site->putsByKey(&failed);
    QCOMPARE(failed, 0);
    for (const ScanSite::Row &row : m_site->scanRows()) {
        QString error;
        const QStringList keys = m_site->imageKeys(row, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList files = parts(row.ocrImages);
        for (int i = 0; i < keys.size(); ++i) {
            // The re-recognised sheet's pages may be stored once more.
            const int allowed = m_reRecognisedImages.contains(files.at(i)) ? 2 : 1;
            QVERIFY2(puts.value(keys.at(i)) >= 1 && puts.value(keys.at(i)) <= allowed,
                     qPrintable(QStringLiteral("%1 of %2 PUT %3 times").arg(keys.at(i), row.sysId).arg(puts.value(keys.at(i)))));
        }
    }
    for (auto it = puts.cbegin(); it != puts.cend(); ++it)
        QVERIFY2(it.value() <= 2, qPrintable(QStringLiteral("%1 PUT %2 times").arg(it.key()).arg(it.value())));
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

// A class of forty is scanned; at a count drawn at random the operator
// closes the console and confirms leaving. The console stops the scan
// through the server and waits for the job's end before it asks Sheetlaunch,
// the real one, to end the programs; the launcher asks the server to end and
// waits for it. Every sheet the console counted is stored with its page
// files, nothing else is in the folder, the scanner was disabled and closed,
// and the next scan start after a new server start finds nothing to keep
// or remove. SHEET_LEAVE_SEED repeats a draw.
void TestConsoleEndToEnd::leavingDuringAScan()
{
    const int students = 40;
    m_classList = classOf(students);
    m_class = readClass(m_classList);
    // Five pages a second, a fast office scanner.
    QVERIFY(setUpSite(300));
    const QString launched = m_site->startLauncher();
    QVERIFY2(launched.isEmpty(), qPrintable(launched));
    answerDialogs();
    for (int i = 0; i < students; ++i)
        QVERIFY(m_site->render(ScanSite::normalSheet(m_class.at(i).student(), i + 1),
                               QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))));
    bool seeded = false;
    const quint32 seed = qEnvironmentVariableIsSet("SHEET_LEAVE_SEED")
        ? quint32(qEnvironmentVariableIntValue("SHEET_LEAVE_SEED", &seeded))
        : QRandomGenerator::system()->generate();
    const int leaveAt = 1 + int(QRandomGenerator(seed).bounded(students * 3 / 4));
    qInfo("leaving at %d counted sheets (SHEET_LEAVE_SEED=%u repeats it)", leaveAt, seed);

    logIn();
    QVERIFY(!QTest::currentTestFailed());
    startScan();
    QVERIFY(!QTest::currentTestFailed());
    auto *batch = child<QLabel>(m_main, "label_BathScan");
    const QRegularExpression counted(QStringLiteral("已扫描(\\d+)份"));
    const auto count = [&] { return counted.match(batch->text()).captured(1).toInt(); };
    QVERIFY(waitFor("the count to leave at", [&] { return count() >= leaveAt; }, kScanMs));

    // The question is confirmed by the dialog handler; the programs end.
    QElapsedTimer leaving;
    leaving.start();
    child<QPushButton>(m_main, "Btn_close")->click();
    QProcess *launcher = m_site->launcher();
    QVERIFY(waitFor("the launcher's end", [launcher] { return launcher->state() == QProcess::NotRunning; },
                    kStoreMs));
    QCOMPARE(launcher->exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher->exitCode(), 0);
    const qint64 leftMs = leaving.elapsed();
    QVERIFY(!WindowMessenger::find(WindowProtocol::serverTitle()));
    QVERIFY(m_popups.contains(QStringLiteral("扫描仪正在扫描，退出将停止本次扫描。\n确定退出软件吗？")));
    const int sheets = count();
    QVERIFY2(sheets >= leaveAt && sheets < students, qPrintable(batch->text()));

    // Every counted sheet stored, its pages in the folder, and no other page.
    int stored = 0;
    for (const ScanSite::Row &row : m_site->scanRows())
        if (row.state != -1)
            ++stored;
    qInfo("left at %d: %d sheets counted, %d stored; the programs ended %lld ms after the close", leaveAt, sheets,
          stored, leftMs);
    QCOMPARE(stored, sheets);
    const QJsonObject scan = QJsonDocument::fromJson(DeskPayloads::startScan(ScanSite::kScanner, false, false)).object();
    const QString folder = scan.value(QLatin1String("ScanImagePath")).toString();
    const QStringList pages = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pages.size(), 2 * sheets);
    QCOMPARE(m_site->unnamedPages(folder), QStringList());
    // The scanner was disabled and closed.
    const QStringList journal = TestFiles::readLines(m_site->path(QStringLiteral("twain_sources.journal")));
    QVERIFY2(journal.mid(journal.size() - 2) == (QStringList{"disable", "close"}), qPrintable(journal.join('\n')));

    // Asked, the server ended by itself once its job had ended.
    const QString log = m_site->serverLog();
    QVERIFY(log.contains(QStringLiteral("[Sheetserver::nativeEvent]:nativeEvent StopScan")));
    QVERIFY(log.contains(QStringLiteral("[Sheetserver::endInOrder]:asked to end")));
    QVERIFY(log.contains(QStringLiteral("==========sheetserver end==========")));

    // The next start keeps and removes nothing, and tells nothing. The
    // console tool plays the console from here on.
    m_desk.reset();
    m_main = nullptr;
    const QStringList before = QDir(folder).entryList(QDir::Files);
    for (const QString &name : QDir(m_site->path(QStringLiteral("pages"))).entryList(QDir::Files))
        QVERIFY(QFile::remove(m_site->path(QStringLiteral("pages/") + name)));
    const QString restarted = m_site->restartServer();
    QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
    const ConsolePlay next = ConsolePlay::run({"--send", "0:" + QString::fromUtf8(QJsonDocument(scan).toJson()),
                                               "--until", "13:60000"},
                                              90000);
    QVERIFY2(next.ok, qPrintable(next.describe()));
    QCOMPARE(next.texts(WindowProtocol::ToConsole::StartScanResult), QStringList{"1"});
    QCOMPARE(next.texts(WindowProtocol::ToConsole::ShowErrorMsg), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    // No folder was made beside it for pages kept aside.
    QCOMPARE(QFileInfo(folder).dir().entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QFileInfo(folder).fileName()});
}

void TestConsoleEndToEnd::sampleExam()
{
    QVERIFY(setUpSite());
    answerDialogs();
    using Step = void (TestConsoleEndToEnd::*)();
    const QList<QPair<const char *, Step>> steps = {
        {"the tray", &TestConsoleEndToEnd::renderTray},
        {"the login and the exam choice", &TestConsoleEndToEnd::logIn},
        {"the scan start", &TestConsoleEndToEnd::startScan},
        {"the scan", &TestConsoleEndToEnd::waitForStoredSheets},
        {"the late sheet", &TestConsoleEndToEnd::scanLateSheet},
        {"the review tab", &TestConsoleEndToEnd::openReviewTab},
        {"the duplicate number", &TestConsoleEndToEnd::settleDuplicates},
        {"the unreadable number", &TestConsoleEndToEnd::settleUnreadableNumber},
        {"the re-recognition", &TestConsoleEndToEnd::reRecogniseAnchorLess},
        {"the absence", &TestConsoleEndToEnd::confirmAbsence},
        {"the upload", &TestConsoleEndToEnd::upload},
        {"the final rows", &TestConsoleEndToEnd::checkFinalRows},
        {"the posted answers", &TestConsoleEndToEnd::checkAnswersOnce},
        {"the stored images", &TestConsoleEndToEnd::checkImagesOnce},
    };
    for (const auto &step : steps) {
        if (step.second == &TestConsoleEndToEnd::upload)
            QVERIFY(DeskTest::screenshot(m_main, QStringLiteral("e2e"), QStringLiteral("review_before_upload.png")));
        (this->*step.second)();
        if (QTest::currentTestFailed()) {
            qWarning("e2e_console: failed at %s after %.1f s; rows below State 5: %s", step.first,
                     m_clock.elapsed() / 1000.0, qUtf8Printable(rowsBelowUploaded()));
            return;
        }
    }
    auto *tabs = child<QTabWidget>(m_main, "tabWidget");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
    QVERIFY(DeskTest::screenshot(m_main, QStringLiteral("e2e"), QStringLiteral("records_after_upload.png")));

    int failed = 0;
    int puts = 0;
    for (const int count : m_site->putsByKey(&failed))
        puts += count;
    qInfo("e2e_console: %d students, %d sheets scanned in two batches; the duplicate, the unreadable number, the re-recognised "
          "sheet and the absence settled in the review tab",
          int(m_class.size()), m_scanned);
    qInfo("e2e_console: every sheet at State 5, no open exception, %d students' answers posted once, %d images "
          "stored in %d uploads",
          int(m_site->examService().ledger().value(QLatin1String("students")).toArray().size()),
          int(m_site->putsByKey(&failed).size()), puts);
    qInfo("e2e_console: %.1f s", m_clock.elapsed() / 1000.0);
}

DESK_TEST_MAIN(TestConsoleEndToEnd)
#include "tst_e2e_console.moc"
