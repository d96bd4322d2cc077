/*
 * Checks the JVWait wait form: its per-mille progress bar and percentage, the remaining-time line
 * worked out from an injected clock, that Escape does not close it, the spinner animation driven
 * by a child timer, and how it veils the records page of the main window. Form builds a shown wait
 * whose clock reads the fixture's now field. Each test therefore sets now before calling
 * SetProgress, which fixes the estimate. Spinner tests copy the image into the working folder with
 * installSpinner. cleanup deletes that image after every test, so a test that expects no image
 * starts without one.
 */
#include "DeskDb.h"
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "JVWait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPoint>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Fixed start for every fake clock, so estimates do not depend on when the tests run; the data
// rows give their times as seconds after this point.
const QDateTime kStart(QDate(2026, 6, 7), QTime(9, 0, 0));

struct Form
{
    JVWait *wait = new JVWait;
    QDateTime now = kStart;

    Form()
    {
        // The lambda reads now through this on every call, so a later assignment to form.now
        // changes what the wait sees next.
        wait->setClock([this] { return now; });
        wait->SetTips(QStringLiteral("正在上传数据，请稍候…"));
        wait->show();
    }
    ~Form() { delete wait; }

    QLabel *label(const char *name) const { return wait->findChild<QLabel *>(QLatin1String(name)); }
    QProgressBar *bar() const { return wait->findChild<QProgressBar *>(QStringLiteral("ProgressBar")); }
    // Takes the first QTimer among the form's children; the tests count each of its timeouts as
    // one spinner step.
    QTimer *animation() const { return wait->findChild<QTimer *>(); }
};

// Puts the program folder's spinner into the working folder.
bool installSpinner()
{
    // The old copy is removed first because QFile::copy fails when the target already exists.
    QDir().mkpath(QStringLiteral("img"));
    QFile::remove(QStringLiteral("img/bga_refresh_loading01.png"));
    return QFile::copy(QStringLiteral(SHEET_BIN_DIR "/img/bga_refresh_loading01.png"),
                       QStringLiteral("img/bga_refresh_loading01.png"));
}

} // namespace

class TestWaitForm : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QFile::remove(QStringLiteral("img/bga_refresh_loading01.png")); }
    void setProgress_data();
    void setProgress();
    void escapeKeepsItOpen();
    void animatesWithoutSpinnerFile();
    void animationRevealsTheSpinner();
    void uploadOverTheRecords();
    void screenshot();
};

void TestWaitForm::setProgress_data()
{
    QTest::addColumn<bool>("progressMode");
    QTest::addColumn<QList<QPoint>>("steps"); // (seconds after the start, value)
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<bool>("timeVisible");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("imageY");

    // 9 s: 1 s / 100 per mille x 900 still missing; then 11 s / 100 x 800.
    QTest::newRow("pace of the last step") << true << QList<QPoint>{{0, 100}, {10, 200}} << true << 200
                                           << QStringLiteral("20.0%") << true << QStringLiteral("00:01:28") << 210;
    // A repeated value keeps the estimate from the first step, the same 9 s as the row above,
    // rather than one drawn from the 50 s gap.
    QTest::newRow("same value twice") << true << QList<QPoint>{{0, 100}, {50, 100}} << true << 100
                                      << QStringLiteral("10.0%") << true << QStringLiteral("00:00:09") << 210;
    // With progress mode off, the bar and percentage still follow the value, but the time line
    // stays hidden and at zero.
    QTest::newRow("progress mode off") << false << QList<QPoint>{{10, 300}} << true << 300
                                       << QStringLiteral("30.0%") << false << QStringLiteral("00:00:00") << 210;
    // No step yet, no estimate: nothing reads as if the work were done.
    QTest::newRow("0") << true << QList<QPoint>{{10, 0}} << true << 0 << QStringLiteral("0.0%") << false
                       << QStringLiteral("00：00：00") << 250;
    // This uses the same count as the first row: 11 s for the first 537 per mille, scaled to the
    // 463 still missing, is about 9.5 s and shows as 00:00:09.
    QTest::newRow("537") << true << QList<QPoint>{{10, 537}} << true << 537 << QStringLiteral("53.7%") << true
                         << QStringLiteral("00:00:09") << 210;
    QTest::newRow("1000 ends the wait") << true << QList<QPoint>{{10, 500}, {20, 1000}} << false << 1000
                                        << QStringLiteral("100.0%") << false << QStringLiteral("00:00:00") << 210;
    // A value above 1000 also closes the form, but the bar and percentage stay at the last valid
    // step, 400.
    QTest::newRow("1500 keeps the bar") << true << QList<QPoint>{{10, 400}, {20, 1500}} << false << 400
                                        << QStringLiteral("40.0%") << false << QStringLiteral("00:00:00") << 210;
}

void TestWaitForm::setProgress()
{
    QFETCH(bool, progressMode);
    QFETCH(QList<QPoint>, steps);
    Form form;
    form.wait->ShowProgress(progressMode);
    for (const QPoint &step : steps) {
        form.now = kStart.addSecs(step.x());
        form.wait->SetProgress(step.y());
    }

    QTEST(form.wait->isVisible(), "shown");
    QTEST(form.bar()->value(), "barValue");
    QTEST(form.bar()->format(), "percent");
    // isVisibleTo is measured against the form, so rows where the form has closed can still check
    // the labels. label and label_time share one expected column because they show and hide
    // together.
    QTEST(form.label("label_time")->isVisibleTo(form.wait), "timeVisible");
    QTEST(form.label("label")->isVisibleTo(form.wait), "timeVisible");
    QTEST(form.label("label_time")->text(), "time");
    QTEST(form.label("label_image")->y(), "imageY");
}

void TestWaitForm::escapeKeepsItOpen()
{
    Form form;
    QTest::keyClick(form.wait, Qt::Key_Escape);
    QVERIFY(form.wait->isVisible());
}

void TestWaitForm::animatesWithoutSpinnerFile()
{
    QVERIFY(!QFile::exists(QStringLiteral("img/bga_refresh_loading01.png")));
    Form form;
    QSignalSpy steps(form.animation(), &QTimer::timeout);
    // QTRY_VERIFY polls until two steps have fired, which shows the timer runs even with no image
    // to load.
    QTRY_VERIFY(steps.count() >= 2);
    QVERIFY(form.label("label_image")->pixmap(Qt::ReturnByValue).isNull());
}

// Steps reveal 20, 30, 40 ... pixels of the spinner from the left.
void TestWaitForm::animationRevealsTheSpinner()
{
    QVERIFY(installSpinner());
    Form form;
    QSignalSpy steps(form.animation(), &QTimer::timeout);
    QVERIFY(steps.wait());
    QCOMPARE(form.label("label_image")->pixmap(Qt::ReturnByValue).size(), QSize(20, 65));
    QVERIFY(steps.wait());
    QCOMPARE(form.label("label_image")->pixmap(Qt::ReturnByValue).size(), QSize(30, 65));
}

// The upload's wait as the console shows it over the records page, a child
// of the window: the page dimmed all round, the form's own parts on an
// opaque ground where the page's search row would show through them.
void TestWaitForm::uploadOverTheRecords()
{
    QVERIFY(installSpinner());
    DeskDb db;
    JVMainWindows window;
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_3")));
    window.move(60, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The form is built without a parent and reparented afterwards; the geometry check then
    // confirms it covers the whole window.
    auto *wait = new JVWait;
    wait->SetProgress(0);
    wait->SetTips(QStringLiteral("正在上传学生信息…"));
    wait->ShowProgress(true);
    wait->setParent(&window);
    wait->raise();
    wait->show();
    // Because the form fills the window from its origin, window coordinates, including those from
    // mapTo below, index the grabbed image directly.
    QCOMPARE(wait->geometry(), window.rect());
    QSignalSpy steps(wait->findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(steps.wait());

    const QImage veil = wait->grab().toImage();
    auto *bar = wait->findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    // This point lies eight pixels left of the bar at half its height, just outside the bar on the
    // form's own ground.
    const QPoint beside = bar->geometry().topLeft() + QPoint(-8, bar->height() / 2);
    QCOMPARE(qAlpha(veil.pixel(beside)), 255);
    // The corner lies on the dimming veil, whose alpha is 180 out of 255.
    QCOMPARE(qAlpha(veil.pixel(10, 10)), 180);
    // The search row's label lies under the tip line.
    auto *keyword = window.findChild<QLabel *>(QStringLiteral("label_17"));
    const QRect row(keyword->mapTo(&window, QPoint()), keyword->size());
    QCOMPARE(qAlpha(veil.pixel(row.center())), 255);
    QVERIFY(DeskTest::screenshot(&window, QStringLiteral("shell"), QStringLiteral("waitform_upload_records.png")));
}

void TestWaitForm::screenshot()
{
    QVERIFY(installSpinner());
    Form form;
    form.wait->ShowProgress(true);
    // Forty seconds at 537 per mille puts a non-zero estimate in the picture, and four steps let
    // the spinner widen past its first frame.
    form.now = kStart.addSecs(40);
    form.wait->SetProgress(537);
    QSignalSpy steps(form.animation(), &QTimer::timeout);
    QTRY_VERIFY(steps.count() >= 4);
    QVERIFY(DeskTest::screenshot(form.wait, QStringLiteral("shell"), QStringLiteral("waitform_progress.png")));
}

DESK_TEST_MAIN(TestWaitForm)
#include "tst_waitform.moc"
