/*
 * Tests how review exceptions are resolved, checking the database tables row by row. Each `Case`
 * pairs a fixture-filling function with the page and exception rows expected afterwards.
 * `resolutions` loads the student's listed item through `ReviewLoader`, runs
 * `ExceptionResolver::resolve` and compares the `pages()` and `errorRows()` dumps. `failures`
 * reruns chosen cases through the window's per-mode `Deal*ErrorData` methods with a failing
 * statement armed, then again with it removed. The other slots cover a repeated absence
 * confirmation, items that lost their guid, the written exception row, and moving on after
 * deleting a category's last item.
 */
#include "DeskTest.h"
#include "ExceptionItemName.h"
#include "TNToolBoxItem.h"
#include "ExceptionResolver.h"
#include "JVMainWindows.h"
#include "LogFiles.h"
#include "RWGraphicsView.h"
#include "ReviewFixture.h"
#include "ui_MainWindows.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

using namespace ReviewFixture;

namespace {

// The student every case resolves; the fixture rows are written for this sysid.
const QString kStudent = QStringLiteral("20260001");
// A control student: `resolutions` gives them a page and an exception row that no resolution may
// touch.
const QString kOther = QStringLiteral("20260002");

// Every page row of the student: page, State, errorCode, FirstCheck,
// isAbsent, then the texts upload path, answers, tips, images, OCR images.
QStringList pages(const QString &stusysid = kStudent)
{
    // Columns joined by ':' in the order listed above, so `kPage0` reads as page 0, State 2,
    // errorCode 3, FirstCheck 1, isAbsent 0, three empty texts, then img0.png and ocr0.png.
    return DataFixture::pageRows(
        stusysid, QStringLiteral("Page||':'||State||':'||errorCode||':'||FirstCheck||':'||isAbsent||':'||"
                                 "ifnull(UploadImagepath,'')||':'||ifnull(AnswerInfo,'')||':'||ifnull(tips,'')||':'||"
                                 "ifnull(Imagepath,'')||':'||ifnull(OcrImagepath,'')"));
}

// Every exception row: guid ("new" for one the resolution made), errorCode,
// State, Page, and the exam when it is not the current one.
QStringList errorRows()
{
    QSqlQuery query(GlobalData::g_db());
    // A guid of 36 characters is one the resolution generated, which is written as "new" so the
    // expectations stay fixed; a row of an exam other than 'E1' gets a suffix, e.g. "g1:4:1:0:E2".
    query.exec(QStringLiteral("select case when length(guid) = 36 then 'new' else guid end||':'||errorCode||':'||"
                              "State||':'||Page||case when Examid <> 'E1' then ':'||Examid else '' end "
                              "from ScanInfoError order by rowid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

// The item the review lists hold for the student in that category.
StuScanInfo listedItem(Mode mode, int category, const QString &stusysid = kStudent)
{
    // The review lists are loaded from the tables as they are now, so the item reflects the
    // fixture rows just written.
    bool canLoad = true;
    ReviewData data;
    ReviewLoader::load(mode, canLoad, data);
    for (const StuScanInfo &item : data.lists.value(category)) {
        if (item.m_sysid == stusysid)
            return item;
    }
    // No match returns a default item, so the comparisons that follow fail instead of the test
    // crashing.
    qWarning("no listed item");
    return StuScanInfo();
}

// An exception row of kStudent whose guid and page the case chooses; state defaults to 1.
DataFixture::ErrorRow row(const QString &guid, int errorCode, int state = 1, int page = 0)
{
    DataFixture::ErrorRow r = errorRow(kStudent, errorCode, state);
    r.guid = guid;
    r.page = page;
    return r;
}

bool add(const DataFixture::Page &p)
{
    return DataFixture::addPage(p);
}

bool add(const DataFixture::ErrorRow &r)
{
    return DataFixture::addErrorRow(r);
}

// Takes the page by value and returns the copy with the upload path set.
DataFixture::Page uploaded(DataFixture::Page p, const QString &url)
{
    p.uploadImagepath = url;
    return p;
}

// An isAbsent page of kStudent, used by the sheet-mode category 5 cases.
DataFixture::Page absentPage(int number)
{
    DataFixture::Page p = page(kStudent, number, 3);
    p.isAbsent = 1;
    return p;
}

// The dump of page 0 as `page(kStudent, 0, 2, 3)` writes it, and as resolutions that keep the page
// leave it.
const QString kPage0 = QStringLiteral("0:2:3:1:0::::img0.png:ocr0.png");
// A reset page 0: State, errorCode and FirstCheck are -1 and every text column is empty.
const QString kUnscanned0 = QStringLiteral("0:-1:-1:-1:0:::::");

// The name doubles as the QTest row name and as the key `caseNamed` matches by prefix.
struct Case
{
    const char *name;
    Mode mode;
    int category;
    bool absent;
    // Writes the case's rows and returns false as soon as one insert fails.
    std::function<bool()> fill;
    QStringList pages;
    // Expected exception rows after resolving, excluding the control student's row that
    // `resolutions` prepends.
    QStringList errors;
    // The list copy lost the upload path the server wrote since.
    bool staleUpload = false;
};

QVector<Case> cases()
{
    DataFixture::ErrorRow objective = row(QStringLiteral("g1"), 6);
    objective.answerInfo = "new";
    objective.objectExcept = QStringLiteral("tip");
    objective.imagepath = QStringLiteral("e.png,");
    objective.ocrImagepath = QStringLiteral("o1.png,o2.png,");
    DataFixture::ErrorRow uploadedAbsence = row(QStringLiteral("g1"), 4);
    uploadedAbsence.uploadImagepath = QStringLiteral("u1,");
    DataFixture::ErrorRow sheetImage = row(QStringLiteral("g1"), 1, 1, 1);
    sheetImage.imagepath = QStringLiteral("img1.png,");
    DataFixture::ErrorRow sameImages = row(QStringLiteral("h1"), 3, 2, 1);
    sameImages.imagepath = sheetImage.imagepath;
    DataFixture::ErrorRow otherImages = row(QStringLiteral("h2"), 3, 2, 1);
    otherImages.imagepath = QStringLiteral("x.png,");
    const DataFixture::Page objectivePage = page(kStudent, 0, 2, 0);
    // The page tail a category 4 resolution writes from the objective item: answers "new", tips
    // "tip", images "e.png," and OCR images "o1.png,o2.png,", all taken from the `objective` row.
    const QString rewritten = QStringLiteral(":new:tip:e.png,:o1.png,o2.png,");

    return {
        {"normal 0, handled row besides: page kept", Mode::Normal, 0, false,
         [=] { return add(page(kStudent, 0, 2, 3)) && add(row("g1", 3)) && add(row("h1", 6, 2)); },
         {kPage0}, {"h1:6:2:0"}},
        {"normal 0 alone: page 0 reset", Mode::Normal, 0, false,
         [=] { return add(page(kStudent, 0, 2, 3)) && add(row("g1", 3)); }, {kUnscanned0}, {}},
        {"hand 1 alone: page 0 reset", Mode::Hand, 1, false,
         [=] { return add(page(kStudent, 0, 2, 5)) && add(row("g1", 5)); }, {kUnscanned0}, {}},
        {"normal 2 confirmed: state 1, code 4, objective row gone", Mode::Normal, 2, true,
         [=] { return add(page(kStudent, 0, 2, 4)) && add(row("g1", 4)) && add(row("g1", 6)); },
         {"0:1:4:1:0::::img0.png:ocr0.png"}, {"g1:4:3:0"}},
        {"normal 2 confirmed with upload path: state 3", Mode::Normal, 2, true,
         [=] { return add(page(kStudent, 0, 2, 4)) && add(uploadedAbsence) && add(row("g1", 6)); },
         {"0:3:4:1:0:u1,:::img0.png:ocr0.png"}, {"g1:4:3:0"}},
        {"normal 2 present, guid still open: only the row", Mode::Normal, 2, false,
         [=] { return add(page(kStudent, 0, 2, 4)) && add(row("g1", 4)) && add(row("g1", 6)); },
         {"0:2:4:1:0::::img0.png:ocr0.png"}, {"g1:4:2:0", "g1:6:1:0"}},
        {"normal 2 present alone: settled, code 0", Mode::Normal, 2, false,
         [=] { return add(page(kStudent, 0, 2, 4)) && add(row("g1", 4)); },
         {"0:1:0:1:0::::img0.png:ocr0.png"}, {"g1:4:2:0"}},
        {"normal 2 present, page uploaded (5) keeps its state", Mode::Normal, 2, false,
         [=] { return add(page(kStudent, 0, 5, 4)) && add(row("g1", 4)); },
         {"0:5:0:1:0::::img0.png:ocr0.png"}, {"g1:4:2:0"}},
        {"normal 4: page rewritten from the item", Mode::Normal, 4, false,
         [=] { return add(objectivePage) && add(objective); }, {"0:1:0:1:0:" + rewritten}, {"g1:6:2:0"}},
        {"normal 4 with a confirmed absence row: code 4", Mode::Normal, 4, false,
         [=] { return add(objectivePage) && add(objective) && add(row("a1", 4, 3)); },
         {"0:1:4:1:0:" + rewritten}, {"g1:6:2:0", "a1:4:3:0"}},
        {"hand 4 on a page with code 4 in state 4: code 4, state kept", Mode::Hand, 4, false,
         [=] { return add(page(kStudent, 0, 4, 4)) && add(objective); }, {"0:4:4:1:0:" + rewritten}, {"g1:6:2:0"}},
        {"normal 5: marked only", Mode::Normal, 5, false,
         [=] { return add(page(kStudent, 0, 2, 0)) && add(row("g1", 9)); },
         {"0:2:0:1:0::::img0.png:ocr0.png"}, {"g1:9:2:0"}},
        {"hand 6: marked only", Mode::Hand, 6, false,
         [=] { return add(page(kStudent, 0, 2, 0)) && add(row("g1", 10)); },
         {"0:2:0:1:0::::img0.png:ocr0.png"}, {"g1:10:2:0"}},
        {"sheet 0, another row on the page: page kept, same-image handled row gone", Mode::Sheet, 0, false,
         [=] {
             // g1 (code 1) and the handled h1 share page 1's image, while g2 also sits on page 1;
             // afterwards page 1 is kept, g1 and same-image h1 are gone, and g2 and h2 (other
             // image) stay.
             return add(page(kStudent, 1, 2, 1)) && add(page(kStudent, 2, 3, 0)) && add(sheetImage)
                 && add(row("g2", 6, 1, 1)) && add(sameImages) && add(otherImages);
         },
         {"1:2:1:1:0::::img1.png:ocr1.png", "2:3:0:1:0::::img2.png:ocr2.png"}, {"g2:6:1:1", "h2:3:2:1"}},
        {"sheet 0 alone on its page: that page reset", Mode::Sheet, 0, false,
         [=] {
             // Here g2 is on page 2, so nothing else refers to page 1 and that page is reset.
             return add(page(kStudent, 1, 2, 1)) && add(page(kStudent, 2, 3, 0)) && add(sheetImage)
                 && add(row("g2", 6, 1, 2));
         },
         {"1:-1:-1:-1:0:::::", "2:3:0:1:0::::img2.png:ocr2.png"}, {"g2:6:1:2"}},
        {"sheet 4: missing page reset despite another row", Mode::Sheet, 4, false,
         [=] { return add(page(kStudent, 1, 3, 0)) && add(page(kStudent, 2, 2, 8)) && add(row("g2", 6, 1, 2)); },
         {"1:3:0:1:0::::img1.png:ocr1.png", "2:-1:-1:-1:0:::::"}, {"g2:6:1:2"}},
        {"sheet 5 present: isAbsent 0 and a handled absence row", Mode::Sheet, 5, false,
         [=] { return add(absentPage(1)) && add(absentPage(2)); },
         {"1:3:0:1:0::::img1.png:ocr1.png", "2:3:0:1:0::::img2.png:ocr2.png"}, {"new:4:2:1"}},
        {"sheet 6: nothing written", Mode::Sheet, 6, false,
         [=] { return add(page(kStudent, 1, 2, 0)) && add(row("g1", 6, 1, 1)); },
         {"1:2:0:1:0::::img1.png:ocr1.png"}, {"g1:6:1:1"}},
        {"mend: fresh upload path kept by the objective rewrite", Mode::Normal, 4, false,
         [=] {
             // The page already carries "u1,"; since `staleUpload` clears the item's copy, the
             // expected "u1," shows that the rewrite does not blank the path from the stale item.
             DataFixture::ErrorRow r = objective;
             r.uploadImagepath = QStringLiteral("u1,");
             return add(uploaded(page(kStudent, 0, 3, 0), QStringLiteral("u1,"))) && add(r);
         },
         {"0:3:0:1:0:u1," + rewritten}, {"g1:6:2:0"}, true},
        {"mend: fresh upload path kept by a present absence", Mode::Normal, 2, false,
         [=] {
             // The same stale-item check for a present absence: "u1," stays and the State remains
             // 3.
             return add(uploaded(page(kStudent, 0, 3, 4), QStringLiteral("u1,"))) && add(uploadedAbsence);
         },
         {"0:3:0:1:0:u1,:::img0.png:ocr0.png"}, {"g1:4:2:0"}, true},
        {"mend: another exam's row with the guid untouched", Mode::Normal, 2, true,
         [=] {
             // The first pair of g1 rows is moved to exam E2 before the current exam's rows with
             // the same guid are added; only the current exam's rows may change.
             return add(row("g1", 4)) && add(row("g1", 6))
                 && DataFixture::run(QStringLiteral("update ScanInfoError set Examid = 'E2' where guid = 'g1'"))
                 && add(page(kStudent, 0, 2, 4)) && add(row("g1", 4)) && add(row("g1", 6));
         },
         {"0:1:4:1:0::::img0.png:ocr0.png"}, {"g1:4:1:0:E2", "g1:6:1:0:E2", "g1:4:3:0"}},
    };
}

// Returns the first case whose name starts with the prefix. "normal 0 alone" thus skips "normal 0,
// handled row besides", and the colon in "normal 4:" keeps it from matching "normal 4 with…".
Case caseNamed(const char *prefix)
{
    for (const Case &c : cases()) {
        if (QByteArray(c.name).startsWith(prefix))
            return c;
    }
    // Aborts the whole test run when no case matches the prefix.
    qFatal("no case %s", prefix);
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void resolutions_data();
    void resolutions();
    void sheetAbsenceTwice();
    void emptyGuidWritesNothing_data();
    void emptyGuidWritesNothing();
    void failures_data();
    void failures();
    void errorDataToDataBase();
    void deletingTheLastItemShowsTheNextCategory();

private:
    // Calls the window's resolution method for the case's mode on `w.m_StuScanInfo`, so the caller
    // must set that item first.
    static void deal(JVMainWindows &w, const Case &c);
};

void MainWindowTest::resolutions_data()
{
    QTest::addColumn<int>("index");
    const QVector<Case> all = cases();
    // Each row carries only an index; `resolutions` rebuilds `cases()` and picks the case from it.
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all.at(i).name) << i;
}

// One resolution over the fixture rows: both tables afterwards.
void MainWindowTest::resolutions()
{
    QFETCH(int, index);
    const Case c = cases().at(index);
    DeskDb db;
    QVERIFY(installSubject(c.mode));
    // The control page is page 1 in sheet mode and page 0 otherwise, the page numbering the cases
    // use in each mode.
    QVERIFY(add(page(kOther, c.mode == Mode::Sheet ? 1 : 0, 2, 3)));
    QVERIFY(add(errorRow(kOther, 3)));
    QVERIFY(c.fill());
    // Snapshot of the control student's pages, compared after resolving to show they are
    // unchanged.
    const QStringList otherPages = pages(kOther);

    StuScanInfo item = listedItem(c.mode, c.category);
    // Simulates a list copy loaded before the server wrote the upload path.
    if (c.staleUpload)
        item.m_uploadImagePath.clear();
    // An empty string means success; a failure returns a non-empty text, as
    // `emptyGuidWritesNothing` expects.
    QCOMPARE(ExceptionResolver::resolve(c.mode, c.category, item, c.absent), QString());

    QCOMPARE(pages(), c.pages);
    // The control row comes first because it was inserted first; its guid is
    // "<subject>-<student>-3", the default `errorRow` gives it.
    QCOMPARE(errorRows(), QStringList{QStringLiteral("%1-%2-3:3:1:0").arg(DataFixture::kSubject, kOther)} + c.errors);
    QCOMPARE(pages(kOther), otherPages);
}

// No key: a second confirmation adds a second handled absence row.
void MainWindowTest::sheetAbsenceTwice()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    QVERIFY(add(absentPage(1)) && add(absentPage(2)));
    StuScanInfo item = listedItem(Mode::Sheet, 5);
    QCOMPARE(ExceptionResolver::resolve(Mode::Sheet, 5, item, true), QString());
    QCOMPARE(ExceptionResolver::resolve(Mode::Sheet, 5, item, true), QString());
    // After two confirmations each page's isAbsent is 2, where a single present resolution leaves
    // it 0.
    QCOMPARE(pages(), QStringList({"1:3:0:1:2::::img1.png:ocr1.png", "2:3:0:1:2::::img2.png:ocr2.png"}));
    QCOMPARE(errorRows(), QStringList({"new:4:2:1", "new:4:2:1"}));
    // Both inserted rows carry the joined image and OCR paths of both pages, with FirstCheck 1 and
    // no upload path.
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where FirstCheck = 1 and "
                                               "Imagepath = 'img1.png,img2.png,' and OcrImagepath = "
                                               "'ocr1.png,ocr2.png,' and UploadImagepath = ''")),
             2);
}

void MainWindowTest::emptyGuidWritesNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("normal delete") << int(Mode::Normal) << 0 << 3;
    QTest::newRow("normal mark") << int(Mode::Normal) << 4 << 6;
    QTest::newRow("hand mark") << int(Mode::Hand) << 2 << 4;
    QTest::newRow("sheet delete") << int(Mode::Sheet) << 3 << 5;
}

// Rows of another student without a guid are not reached through an item
// that lost its guid.
void MainWindowTest::emptyGuidWritesNothing()
{
    QFETCH(int, mode);
    QFETCH(int, category);
    QFETCH(int, errorCode);
    DeskDb db;
    QVERIFY(installSubject(Mode(mode)));
    // `row` with an empty QString puts kStudent's row on page 1 with no guid.
    QVERIFY(add(page(kStudent, 1, 2, errorCode)) && add(row(QString(), errorCode, 1, 1)));
    DataFixture::ErrorRow blank = errorRow(kOther, errorCode);
    blank.guid = QStringLiteral("");
    QVERIFY(add(page(kOther, 1, 2, errorCode)) && add(blank));
    // Every guid is blanked, so both students' rows share the empty guid the item would match on.
    QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set guid = ''")));
    const QStringList before = DataFixture::tableRows(QStringLiteral("ScanInfoError"))
        + DataFixture::tableRows(QStringLiteral("ScanInfo"));

    StuScanInfo item = listedItem(Mode(mode), category);
    QVERIFY(item.m_guid.isEmpty());
    // The resolver must refuse and report rather than write through the empty guid.
    QVERIFY(!ExceptionResolver::resolve(Mode(mode), category, item, true).isEmpty());
    QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfoError")) + DataFixture::tableRows(QStringLiteral("ScanInfo")),
             before);
}

void MainWindowTest::failures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("logText");
    // Shadows the file's `add` helpers; row names come out like "normal 0 alone: DataBase Fail1".
    const auto add = [](const char *fixture, const char *event, const char *logText) {
        QTest::newRow(QByteArray(fixture).append(": ").append(logText).constData())
            << QString::fromLatin1(fixture) << QString::fromLatin1(event) << QString::fromLatin1(logText);
    };
    add("normal 0 alone", "delete on ScanInfoError", "DataBase Fail1");
    add("normal 0 alone", "update on ScanInfo", "DataBase Fail3");
    add("normal 4:", "update on ScanInfoError", "DataBase Fail4");
    add("normal 2 confirmed:", "update on ScanInfo", "DataBase Fail7");
    // The expected log text for this step ends with a period, unlike the others.
    add("normal 2 confirmed:", "delete on ScanInfoError", "DataBase Fail8.");
    add("normal 2 present alone", "update on ScanInfo", "DataBase Fail9");
    add("hand 1 alone", "update on ScanInfo", "DataBase Fail3");
    add("sheet 0 alone", "delete on ScanInfoError", "DataBase Fail1");
    add("sheet 0 alone", "update on ScanInfo", "DataBase Fail3");
    add("sheet 5 present", "update on ScanInfo", "DataBase Fail10");
    add("sheet 5 present", "insert on ScanInfoError", "DataBase Fail11");
}

// A failing step: the notice, both tables as before, the image area still
// shown, the step's line in the log.
void MainWindowTest::failures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, event);
    QFETCH(QString, logText);
    // The prefix match picks the fixture to fill, as `caseNamed` describes.
    const Case c = caseNamed(fixture.toLatin1().constData());
    DeskDb db;
    QVERIFY(installSubject(c.mode));
    QVERIFY(c.fill());
    const QStringList before = DataFixture::tableRows(QStringLiteral("ScanInfoError"))
        + DataFixture::tableRows(QStringLiteral("ScanInfo"));
    // Arms a failure on the named statement kind; the trigger dropped below as `desk_fail_1` is
    // what removes it.
    QVERIFY(db.failOn(event));

    JVMainWindows w;
    // In normal mode the image area is `m_pImageView`; the hand and sheet modes use
    // `ui->imageWidget`.
    QWidget *imageArea = c.mode == Mode::Normal ? static_cast<QWidget *>(w.m_pImageView) : w.ui->imageWidget;
    // Shown first, so that hiding it on a committed resolution can be observed.
    imageArea->setHidden(false);
    w.m_StuScanInfo = listedItem(c.mode, c.category);
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);
    deal(w, c);

    QCOMPARE(notices.size(), 1);
    // One popup signal with kind 5 and the database error text.
    QCOMPARE(notices.first(), QVariantList({5, QStringLiteral("数据库出错，请重试")}));
    QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfoError")) + DataFixture::tableRows(QStringLiteral("ScanInfo")),
             before);
    QVERIFY(!imageArea->isHidden());
    // Each failing step logs its own line under the DealErrorData prefix.
    QVERIFY(!LogFiles::linesWith(QStringLiteral("[JVMainWindows::DealErrorData]:") + logText).isEmpty());

    // Without the trigger the same resolution commits and hides the area.
    QVERIFY(DataFixture::run(QStringLiteral("drop trigger desk_fail_1")));
    // The same item is resolved again on the untouched tables.
    deal(w, c);
    // Still one notice: a committed resolution emits none.
    QCOMPARE(notices.size(), 1);
    QVERIFY(imageArea->isHidden());
    QCOMPARE(pages(), c.pages);
}

void MainWindowTest::deal(JVMainWindows &w, const Case &c)
{
    switch (c.mode) {
    case Mode::Normal: w.DealErrorData(c.category, w.m_StuScanInfo, c.absent); break;
    case Mode::Hand: w.DealHandErrorData(c.category, w.m_StuScanInfo, c.absent); break;
    case Mode::Sheet: w.DealSheetErrorData(c.category, w.m_StuScanInfo, c.absent); break;
    }
}

void MainWindowTest::errorDataToDataBase()
{
    DeskDb db;
    JVMainWindows w;
    // Only these fields are set; the test checks what the write fills in by itself.
    StuScanInfo item;
    item.m_guid = QStringLiteral("g9");
    item.m_sysid = kStudent;
    item.m_errorCode = 6;
    item.m_sheet = 2;
    item.m_chooseTopicExcept = "[1]";
    QVERIFY(w.ErrorDataToDataBase(item));
    QCOMPARE(DataFixture::tableRows(QStringLiteral("ScanInfoError")).size(), 1);
    QSqlQuery query(GlobalData::g_db());
    QVERIFY(query.exec(QStringLiteral("select Imagepath, OcrImagepath, UpdataTime, CreateTime, State, FirstCheck, "
                                      "Page, ChooseTopicExcept from ScanInfoError")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QString());
    QCOMPARE(query.value(1).toString(), QString());
    // Update and create times match and use the "yyyy-MM-dd hh:mm:ss" form the regex checks.
    QCOMPARE(query.value(2).toString(), query.value(3).toString());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(query.value(2).toString())
                .hasMatch());
    QCOMPARE(query.value(4).toInt(), 1);
    // A fresh row gets State 1 and FirstCheck -1, and its Page comes from `m_sheet` (2).
    QCOMPARE(query.value(5).toInt(), -1);
    QCOMPARE(query.value(6).toInt(), 2);
    QCOMPARE(query.value(7).toString(), QStringLiteral("[1]"));
}

// "删除" on the only item of category 0: the row goes, the page is reset
// and the review moves on to category 1's first item.
void MainWindowTest::deletingTheLastItemShowsTheNextCategory()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(add(page(kStudent, 0, 2, 3)) && add(row(QStringLiteral("g1"), 3)));
    QVERIFY(add(page(kOther, 0, 2, 5)));
    DataFixture::ErrorRow duplicate = errorRow(kOther, 5);
    duplicate.guid = QStringLiteral("g2");
    // Gives the next category an item, g2, to move on to.
    QVERIFY(add(duplicate));
    JVMainWindows w;
    {
        // Blocks the tab signal so the tab-change handler runs only once, through the explicit
        // call below.
        const QSignalBlocker blocker(w.ui->tabWidget);
        w.ui->tabWidget->setCurrentIndex(1);
    }
    w.OnMainTabChange();
    // Opening the review selects category 0 and its only item, g1.
    QCOMPARE(w.m_iCurToolIndex, 0);
    QCOMPARE(w.m_StuScanInfo.m_guid, QStringLiteral("g1"));

    // The action button's object name for normal mode, category 0, item 0.
    const QString name = ExceptionItemName::name(Mode::Normal, 0, 0, ExceptionItemName::Role::Action);
    auto *action = w.m_ToolBoxItemList.at(0)->m_pContent->findChild<QPushButton *>(name);
    QVERIFY(action);
    action->click();
    // Lets queued work from the click run before the state is read.
    QCoreApplication::processEvents();

    QCOMPARE(pages(), QStringList({kUnscanned0}));
    QCOMPARE(errorRows(), QStringList({"g2:5:1:0"}));
    // With category 0 empty, the review moves to category 1's first item, g2.
    QCOMPARE(w.m_iCurToolIndex, 1);
    QCOMPARE(w.m_iCurItemIndex, 0);
    QCOMPARE(w.m_StuScanInfo.m_guid, QStringLiteral("g2"));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_resolve.moc"
