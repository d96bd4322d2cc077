/*
 * Exercises ReviewLoader against a real desk database in the three modes (Normal, Hand, Sheet),
 * with each test seeding rows and then checking what load produces. Every test follows one order:
 * open a DeskDb, call installSubject for the mode, insert page and error rows through the
 * DataFixture helpers, then load. The results checked are the per-category item lists, the eight
 * counters, the students map, openItems and the badge text. Two more tests cover the errorData
 * rewrite done by updateSubjectErrorData and the canLoad flag that stops load from touching its
 * output.
 */
#include "DeskTest.h"
#include "ReviewFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace ReviewFixture;

namespace {

// Starts with canLoad true so that load is allowed to run. A refusal only logs a warning and still
// returns the data, so the caller's comparisons fail and report the case name instead of the test
// stopping here.
ReviewData load(Mode mode)
{
    bool canLoad = true;
    ReviewData data;
    // canLoad is checked again after the call, so a load that clears the flag is reported the same
    // way as one that returns false.
    if (!ReviewLoader::load(mode, canLoad, data) || !canLoad)
        qWarning("load refused");
    return data;
}

// Builds an answerInfo payload from the scores, passing 0 as the first argument in every use in
// these tests.
QByteArray answers(const QVector<DataFixture::Score> &scores)
{
    return DataFixture::answerInfo(0, scores);
}

// The ix of each entry left in an errorData array.
QVector<int> entryIx(const QByteArray &errorData)
{
    // An unparsable document or a non-array root gives an empty array here, so the result is empty
    // too. An entry without "ix" is read as 0.
    QVector<int> out;
    for (const QJsonValue &value : QJsonDocument::fromJson(errorData).array())
        out << value.toObject().value(QStringLiteral("ix")).toInt();
    return out;
}

} // namespace

// Each slot seeds its own database, so the slots do not depend on the order they run in.
class ReviewLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void normalMode();
    // Qt Test runs itemFields once per row added here; the columns are read back with QFETCH.
    void itemFields_data();
    void itemFields();
    void handMode();
    void sheetModeLists();
    void sheetModeAbsentStudents();
    void sheetModeStudents();
    void sheetModeCounters();
    void badge();
    void updateSubjectErrorData_data();
    void updateSubjectErrorData();
    void heldGuardChangesNothing();
};

// Each case on a fresh database: category sizes, the eight counters
// (success, uploaded, unUpload, normal, plan, handled, unhandled, unscanned)
// and the badge.
void ReviewLoaderTest::normalMode()
{
    // fill returns false if any insert fails. sizes has one entry per normal-mode list (seven),
    // and counters follows the order given above.
    struct Case
    {
        const char *name;
        std::function<bool()> fill;
        QVector<int> sizes;
        QVector<int> counters;
        QString badge;
    };
    // The cases with no open item expect an empty badge, as shown by "empty", "handled only",
    // "placeholders" and "uploaded".
    const QVector<Case> cases{
        {"empty", [] { return true; }, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, QString()},
        {"one open row per errorCode; 10 joins no list",
         [] {
             bool ok = true;
             int n = 0;
             // The seven codes go on seven sysids, each page at state 2. The unhandled counter and
             // planned both reach 7, but only the first six lists get an item, so openItems and
             // the badge are 6. Code 10 produces a row but no item.
             for (int code : {1, 3, 4, 5, 6, 9, 10}) {
                 // The pre-increment makes the names A1 to A7.
                 const QString sysid = QStringLiteral("A%1").arg(++n);
                 // The && short-circuits, so once one insert fails no further rows are added and
                 // fill reports false.
                 ok = ok && DataFixture::addPage(page(sysid, 0, 2, code)) && DataFixture::addErrorRow(errorRow(sysid, code));
             }
             return ok;
         },
         {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 7, 0, 7, 0}, QStringLiteral("6")},
        {"one open and one handled row: unhandled once, not handled",
         [] {
             // The trailing 2 makes the second row a handled one. B1 lands in list 0 (open) and
             // list 6 (handled), yet it counts once as unhandled and not at all as handled,
             // because any open row keeps a sysid out of handled.
             return DataFixture::addPage(page(QStringLiteral("B1"), 0, 2, 3))
                 && DataFixture::addErrorRow(errorRow(QStringLiteral("B1"), 3))
                 && DataFixture::addErrorRow(errorRow(QStringLiteral("B1"), 5, 2));
         },
         {1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0, 1, 0}, QStringLiteral("1")},
        {"handled only",
         [] {
             // A state-3 page with only a handled row counts once each for success, unUpload, plan
             // and handled, and adds one item to the handled list (index 6).
             return DataFixture::addPage(page(QStringLiteral("B2"), 0, 3, 0))
                 && DataFixture::addErrorRow(errorRow(QStringLiteral("B2"), 6, 2));
         },
         {0, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 1, 1, 0, 0}, QString()},
        {"placeholders",
         [] {
             // Three pages at state -1 plus one at state 1 give plan 4 and unscanned 3. Only N1
             // counts toward success, unUpload and normal.
             return DataFixture::addPage(page(QStringLiteral("P1"), 0, -1)) && DataFixture::addPage(page(QStringLiteral("P2"), 0, -1))
                 && DataFixture::addPage(page(QStringLiteral("P3"), 0, -1)) && DataFixture::addPage(page(QStringLiteral("N1"), 0, 1));
         },
         {0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 4, 0, 0, 3}, QString()},
        {"uploaded",
         [] {
             // Two state-5 pages: each counts toward success, uploaded, normal and plan, and none
             // toward unUpload.
             return DataFixture::addPage(page(QStringLiteral("U1"), 0, 5)) && DataFixture::addPage(page(QStringLiteral("U2"), 0, 5));
         },
         {0, 0, 0, 0, 0, 0, 0}, {2, 2, 0, 2, 2, 0, 0, 0}, QString()},
        {"State 3 with only an open objective row is still to upload",
         [] {
             // An open code-6 row puts T1 in list 4 and keeps it out of normal. Its state-3 page
             // still counts toward unUpload.
             return DataFixture::addPage(page(QStringLiteral("T1"), 0, 3))
                 && DataFixture::addErrorRow(errorRow(QStringLiteral("T1"), 6));
         },
         {0, 0, 0, 0, 1, 0, 0}, {1, 0, 1, 0, 1, 0, 1, 0}, QStringLiteral("1")},
    };
    // The DeskDb is scoped to one iteration, so each case starts from only what installSubject and
    // its own fill insert.
    for (const Case &c : cases) {
        DeskDb db;
        QVERIFY(db.isOpen());
        QVERIFY(installSubject(Mode::Normal));
        QVERIFY2(c.fill(), c.name);
        const ReviewData data = load(Mode::Normal);
        QVERIFY2(sizes(data) == c.sizes, c.name);
        QVERIFY2(counters(data.counters) == c.counters, c.name);
        QVERIFY2(ReviewLoader::badgeText(data.openItems) == c.badge, c.name);
    }
}

// Mode travels as an int and is cast back with Mode(mode). openCategory is the list that gets the
// open code-3 row. handledCategory is each mode's last list: index 6 of the seven normal-mode
// lists, 7 of the eight hand-mode lists and 9 of the ten sheet-mode lists.
void ReviewLoaderTest::itemFields_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("openCategory");
    QTest::addColumn<int>("handledCategory");
    QTest::newRow("normal") << int(Mode::Normal) << 0 << 6;
    QTest::newRow("hand") << int(Mode::Hand) << 0 << 7;
    QTest::newRow("sheet") << int(Mode::Sheet) << 2 << 9;
}

// An open and a handled row carrying every column; each item holds exactly
// its mode's fields.
void ReviewLoaderTest::itemFields()
{
    QFETCH(int, mode);
    QFETCH(int, openCategory);
    QFETCH(int, handledCategory);
    const Mode m = Mode(mode);
    DeskDb db;
    QVERIFY(installSubject(m));
    DataFixture::ErrorRow row = errorRow(QStringLiteral("F1"), 3);
    row.guid = QStringLiteral("guid-1");
    row.page = 1;
    // The trailing comma here and the empty entry in the next path list check that load drops
    // empty parts when splitting. "i1.png,,i2.png," becomes two paths.
    row.ocrImagepath = QStringLiteral("o1.png,o2.png,");
    row.imagepath = QStringLiteral("i1.png,,i2.png,");
    row.uploadImagepath = QStringLiteral("up/f1.png");
    row.objectExcept = QStringLiteral("oe");
    row.answerInfo = "ai";
    row.chooseTopicExcept = QStringLiteral("cte");
    row.errorData = QStringLiteral("[]");
    // isAbsent is set on both rows, but only sheet mode carries it through to the items.
    row.isAbsent = 1;
    QVERIFY(DataFixture::addErrorRow(row));
    // The same row is reused with state 2 and a new guid, so the two rows differ only in those
    // fields.
    row.state = 2;
    row.guid = QStringLiteral("guid-2");
    QVERIFY(DataFixture::addErrorRow(row));

    const ReviewData data = load(m);
    QCOMPARE(data.lists.at(openCategory).size(), 1);
    QCOMPARE(data.lists.at(handledCategory).size(), 1);
    const StuScanInfo open = data.lists.at(openCategory).first();
    QCOMPARE(open.m_guid, QStringLiteral("guid-1"));
    QCOMPARE(open.m_sysid, QStringLiteral("F1"));
    QCOMPARE(open.m_ocrImagePaths, QStringList({QStringLiteral("o1.png"), QStringLiteral("o2.png")}));
    QCOMPARE(open.m_imagePaths, QStringList({QStringLiteral("i1.png"), QStringLiteral("i2.png")}));
    QCOMPARE(open.m_uploadImagePath, QStringLiteral("up/f1.png"));
    QCOMPARE(open.m_sheet, 1);
    QCOMPARE(open.m_errorCode, 3);
    QCOMPARE(open.m_answerInfo, QStringLiteral("ai"));
    QCOMPARE(open.m_objectExcept, QStringLiteral("oe"));
    QCOMPARE(open.m_chooseTopicExcept, QByteArray("cte"));
    // Only Hand and Sheet copy errorData onto open items; Normal leaves it empty.
    QCOMPARE(open.m_errorData, m == Mode::Normal ? QByteArray() : QByteArray("[]"));
    QCOMPARE(open.m_isAbsent, m == Mode::Sheet ? 1 : 0);
    // No student was added, so the name stays empty.
    QVERIFY(open.m_stuName.isEmpty());

    const StuScanInfo handled = data.lists.at(handledCategory).first();
    // Handled items carry no guid and no upload path, so guid-2 never shows up.
    QVERIFY(handled.m_guid.isEmpty());
    QVERIFY(handled.m_uploadImagePath.isEmpty());
    QCOMPARE(handled.m_sysid, QStringLiteral("F1"));
    QCOMPARE(handled.m_ocrImagePaths.size(), 2);
    QCOMPARE(handled.m_imagePaths.size(), 2);
    QCOMPARE(handled.m_answerInfo, QStringLiteral("ai"));
    QCOMPARE(handled.m_objectExcept, QStringLiteral("oe"));
    QVERIFY(handled.m_errorData.isEmpty());
    // The page number reaches handled items only in sheet mode. Sheet mode also drops
    // chooseTopicExcept from handled items, as the last check shows.
    QCOMPARE(handled.m_sheet, m == Mode::Sheet ? 1 : 0);
    QCOMPARE(handled.m_isAbsent, m == Mode::Sheet ? 1 : 0);
    QCOMPARE(handled.m_chooseTopicExcept, m == Mode::Sheet ? QByteArray() : QByteArray("cte"));
}

void ReviewLoaderTest::handMode()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    // This adds a student named 张三; the students map then shows that name for H1, as checked
    // below.
    DeskDb::Student named;
    named.stuId = QStringLiteral("stu-H1");
    named.stuName = QStringLiteral("张三");
    QVERIFY(db.addStudent(named));
    DataFixture::Page h1 = page(QStringLiteral("H1"), 0, 3, 6);
    // Two scores, 7.5 and 4, plus the fixed 2 points for item 5, give the 13.5 checked below.
    h1.answerInfo = answers({{13, 7.5}, {14, 4}});
    QVERIFY(DataFixture::addPage(h1));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("H2"), 0, 3)));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("H3"), 0, 3)));
    // An open code-10 row: in hand mode this lands in list 6, where normal mode puts it in no
    // list.
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("H3"), 10)));
    DataFixture::Page h4 = page(QStringLiteral("H4"), 0, 1);
    // answerInfo that does not parse still lists H4. Its score is only the 2 points for item 5.
    h4.answerInfo = "not json";
    QVERIFY(DataFixture::addPage(h4));
    // A state-2 page: H5 is left out of the students map.
    QVERIFY(DataFixture::addPage(page(QStringLiteral("H5"), 0, 2)));

    const ReviewData data = load(Mode::Hand);
    QCOMPARE(sizes(data), QVector<int>({0, 0, 0, 0, 0, 0, 1, 0}));
    QCOMPARE(data.lists.at(6).first().m_sysid, QStringLiteral("H3"));
    // H3 is absent because of its open row, and H5 because of its state; pages at state 3 or 1
    // with no open row are listed.
    QCOMPARE(data.students.keys(), QStringList({QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H4")}));
    const StudentItemInfo first = data.students.value(QStringLiteral("H1"));
    QCOMPARE(first.stuName, QStringLiteral("张三"));
    // Item 5 of the sample score table counts for every student (2 points).
    QCOMPARE(first.score, 13.5);
    QCOMPARE(first.ocrImagePath, QStringLiteral("ocr0.png"));
    QCOMPARE(first.examId, DataFixture::kExam);
    QCOMPARE(first.subjectId, DataFixture::kSubject);
    QCOMPARE(first.schoolId, DataFixture::kSchool);
    QCOMPARE(data.students.value(QStringLiteral("H2")).stuName, QString());
    QCOMPARE(data.students.value(QStringLiteral("H4")).score, 2.0);
    // The counters are normal mode's.
    QCOMPARE(counters(data.counters), QVector<int>({2, 0, 2, 3, 5, 0, 1, 0}));
}

// Error rows E1 to E9 have no page rows. Together with three code-8 pages, these twelve rows yield
// ten items spread over the ten sheet-mode lists.
void ReviewLoaderTest::sheetModeLists()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    int n = 0;
    for (int code : {1, 7, 3, 5, 4, 8, 6, 9, 10})
        QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("E%1").arg(++n), code)));
    // Each missing page its own item, one student's pages not grouped.
    QVERIFY(DataFixture::addPage(page(QStringLiteral("M1"), 0, 3, 8)));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("M1"), 1, 3, 8)));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("M2"), 1, 3, 8)));

    const ReviewData data = load(Mode::Sheet);
    // List 4 holds three items, one per missing page, and openItems equals the total item count of
    // 10.
    QCOMPARE(sizes(data), QVector<int>({1, 1, 1, 1, 3, 0, 1, 1, 1, 0}));
    QCOMPARE(data.lists.at(1).first().m_errorCode, 7);
    // The second item in list 4 is M1's page 1, so M1's two missing pages are separate items.
    const StuScanInfo missing = data.lists.at(4).at(1);
    QCOMPARE(missing.m_sysid, QStringLiteral("M1"));
    QCOMPARE(missing.m_errorCode, 8);
    QCOMPARE(missing.m_sheet, 1);
    // The page fixture's default image for page 1, matching ocr0.png for page 0 in handMode.
    QCOMPARE(missing.m_ocrImagePaths, QStringList(QStringLiteral("ocr1.png")));
    QVERIFY(missing.m_answerInfo.isEmpty());
    QCOMPARE(data.openItems, 10);
}

void ReviewLoaderTest::sheetModeAbsentStudents()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // Both lambdas set imagepath to the upper-cased OCR list, so the checks below can confirm that
    // the two path lists stay in step.
    const auto absent = [](const QString &sysid, int p, const QString &ocr) {
        DataFixture::Page row = page(sysid, p, 3);
        row.isAbsent = 1;
        row.ocrImagepath = ocr;
        row.imagepath = ocr.toUpper();
        return DataFixture::addPage(row);
    };
    const auto present = [](const QString &sysid, int p, const QString &ocr) {
        DataFixture::Page row = page(sysid, p, 3);
        row.ocrImagepath = ocr;
        row.imagepath = ocr.toUpper();
        return DataFixture::addPage(row);
    };
    // A1 and A2 in a row, one image each, each with a present page.
    QVERIFY(absent(QStringLiteral("A1"), 0, QStringLiteral("a1.png,")));
    QVERIFY(present(QStringLiteral("A1"), 1, QStringLiteral("a1p.png,")));
    QVERIFY(absent(QStringLiteral("A2"), 1, QStringLiteral("a2.png,")));
    QVERIFY(present(QStringLiteral("A2"), 0, QStringLiteral("a2p.png,")));
    // A3: three images over two absent pages, no completion.
    QVERIFY(absent(QStringLiteral("A3"), 0, QStringLiteral("x1.png,x2.png,")));
    QVERIFY(absent(QStringLiteral("A3"), 1, QStringLiteral("x3.png,")));
    QVERIFY(present(QStringLiteral("A3"), 2, QStringLiteral("x4.png,")));
    // A4: every page absent, nothing to complete with.
    QVERIFY(absent(QStringLiteral("A4"), 0, QStringLiteral("y1.png,")));
    QVERIFY(absent(QStringLiteral("A4"), 1, QStringLiteral("y2.png,")));

    const ReviewData data = load(Mode::Sheet);
    // List 5 gets one item per student with an absent page, in the order A1 to A4.
    const QList<StuScanInfo> items = data.lists.at(5);
    QCOMPARE(items.size(), 4);
    // One absent image gets the present page's image appended, even when the present page comes
    // first (A2). A3's three absent images get no completion, and A4 has no present page to
    // complete from.
    const QVector<QStringList> ocr{{QStringLiteral("a1.png"), QStringLiteral("a1p.png")},
                                   {QStringLiteral("a2.png"), QStringLiteral("a2p.png")},
                                   {QStringLiteral("x1.png"), QStringLiteral("x2.png"), QStringLiteral("x3.png")},
                                   {QStringLiteral("y1.png"), QStringLiteral("y2.png")}};
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i).m_sysid, QStringLiteral("A%1").arg(i + 1));
        QCOMPARE(items.at(i).m_ocrImagePaths, ocr.at(i));
        QStringList upper;
        for (const QString &path : ocr.at(i))
            upper << path.toUpper();
        QCOMPARE(items.at(i).m_imagePaths, upper);
        // Absent items carry error code 0 and the absent flag, whatever the page order.
        QCOMPARE(items.at(i).m_errorCode, 0);
        QCOMPARE(items.at(i).m_isAbsent, 1);
    }
}

void ReviewLoaderTest::sheetModeStudents()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    const auto normal = [](const QString &sysid, int p, const QString &ocr, const QByteArray &answerInfo) {
        DataFixture::Page row = page(sysid, p, 3);
        row.ocrImagepath = ocr;
        row.answerInfo = answerInfo;
        return DataFixture::addPage(row);
    };
    // N1's scores of 7 and 5, plus item 5's 2 points, give the 14.0 checked below.
    QVERIFY(normal(QStringLiteral("N1"), 0, QStringLiteral("n1.png,n2.png,"), answers({{13, 7}})));
    QVERIFY(normal(QStringLiteral("N1"), 1, QStringLiteral("n3.png,n4.png,"), answers({{14, 5}})));
    // A shared image is held once; a page that does not parse adds its
    // images only.
    QVERIFY(normal(QStringLiteral("N2"), 0, QStringLiteral("d1.png,d2.png,"), answers({{13, 3}})));
    // d2.png appears on both pages but is kept once, and the empty entry is dropped, giving four
    // images for N2.
    QVERIFY(normal(QStringLiteral("N2"), 1, QStringLiteral("d2.png,,d3.png,"), answers({{14, 2}})));
    QVERIFY(normal(QStringLiteral("N2"), 2, QStringLiteral("d4.png,"), "not json"));
    // A student whose only page does not parse is not listed.
    QVERIFY(normal(QStringLiteral("N3"), 0, QStringLiteral("z.png,"), "not json"));
    // A missing page and an open exception keep a student out.
    QVERIFY(DataFixture::addPage(page(QStringLiteral("N4"), 0, 3, 8)));
    QVERIFY(normal(QStringLiteral("N5"), 0, QStringLiteral("e.png,"), answers({{13, 1}})));
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("N5"), 6)));

    const ReviewData data = load(Mode::Sheet);
    // Only N1 and N2 have a page that parses, no missing page and no open row.
    QCOMPARE(data.students.keys(), QStringList({QStringLiteral("N1"), QStringLiteral("N2")}));
    const StudentItemInfo n1 = data.students.value(QStringLiteral("N1"));
    // Images are joined back into one string, each followed by a comma.
    QCOMPARE(n1.ocrImagePath, QStringLiteral("n1.png,n2.png,n3.png,n4.png,"));
    // Both pages' answers and item 5, which counts for every student.
    QCOMPARE(n1.score, 14.0);
    QCOMPARE(n1.stuInfo.answerQuestions.size(), 2);
    const StudentItemInfo n2 = data.students.value(QStringLiteral("N2"));
    QCOMPARE(n2.ocrImagePath, QStringLiteral("d1.png,d2.png,d3.png,d4.png,"));
    // Scores of 3 and 2, plus item 5's 2 points, give 7.0. The page that does not parse adds
    // images but no score.
    QCOMPARE(n2.score, 7.0);
}

// 9.103's statements, page rows counted: see the comment of each student.
void ReviewLoaderTest::sheetModeCounters()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Sheet));
    // Only page 0 gets the error code and absent flag; page 1 is always a plain page at state1.
    const auto pages = [](const QString &sysid, int state0, int state1, int code0 = 0, int absent0 = 0) {
        DataFixture::Page first = page(sysid, 0, state0, code0);
        first.isAbsent = absent0;
        return DataFixture::addPage(first) && DataFixture::addPage(page(sysid, 1, state1));
    };
    QVERIFY(pages(QStringLiteral("K1"), 3, 3));         // normal, to upload
    QVERIFY(pages(QStringLiteral("K2"), 5, 5));         // uploaded
    QVERIFY(pages(QStringLiteral("K3"), -1, -1));       // unscanned
    QVERIFY(pages(QStringLiteral("K4"), 3, -1));        // half scanned: not unscanned
    QVERIFY(pages(QStringLiteral("K5"), 3, 3, 0, 1));   // absent page
    QVERIFY(pages(QStringLiteral("K6"), 3, 3, 8));      // missing page
    QVERIFY(pages(QStringLiteral("K7"), 3, 3));         // open optional-question row
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("K7"), 9)));
    QVERIFY(pages(QStringLiteral("K8"), 3, 3));         // handled row only
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("K8"), 3, 2)));

    const ReviewData data = load(Mode::Sheet);
    // The un-uploaded statement counts the unscanned page rows of K3 and K4
    // as well: it names no State but 5.
    QCOMPARE(counters(data.counters), QVector<int>({11, 2, 9, 8, 16, 1, 3, 2}));
}

void ReviewLoaderTest::badge()
{
    // 99 and 100 open items sit on either side of the badge cap.
    for (int rows : {99, 100}) {
        DeskDb db;
        QVERIFY(installSubject(Mode::Normal));
        // The inserts run inside one transaction; the DB is committed before load.
        QVERIFY(DataFixture::run(QStringLiteral("begin")));
        for (int i = 0; i < rows; ++i)
            QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("R%1").arg(i), i % 2 ? 3 : 9)));
        // A handled row on R0 leaves openItems at the number of open rows.
        QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("R0"), 3, 2)));
        QVERIFY(DataFixture::run(QStringLiteral("commit")));
        const ReviewData data = load(Mode::Normal);
        QCOMPARE(data.openItems, rows);
        // At 99 the badge shows the number; at 100 it shows "99+".
        QCOMPARE(ReviewLoader::badgeText(data.openItems), rows == 99 ? QStringLiteral("99") : QStringLiteral("99+"));
    }
}

void ReviewLoaderTest::updateSubjectErrorData_data()
{
    QTest::addColumn<QByteArray>("errorData");
    QTest::addColumn<QByteArray>("expected");

    // num repeats ix and type is always AnswerQuestion. An entry is keyed by ix and blockIndex
    // together.
    const auto entries = [](const QVector<DataFixture::Score> &scores) {
        QJsonArray array;
        for (const DataFixture::Score &s : scores) {
            array.append(QJsonObject{{QStringLiteral("ix"), s.ix},
                                     {QStringLiteral("num"), s.ix},
                                     {QStringLiteral("score"), s.score},
                                     {QStringLiteral("blockIndex"), s.blockIndex},
                                     {QStringLiteral("type"), QStringLiteral("AnswerQuestion")}});
        }
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    // The student holds 13: 7, 14: 5, 17/1: 3.
    QTest::newRow("two changed, the third kept") << entries({{13, 6}, {14, 4}, {17, 3, 1}}) << QByteArray("17");
    // 15 is not held, and 17 with block 2 differs from the student's 17/1, so both entries stay.
    QTest::newRow("keys the student lacks stay") << entries({{15, 2}, {17, 1, 2}}) << QByteArray("15,17");
    QTest::newRow("equal scores stay") << entries({{13, 7}, {14, 5}}) << QByteArray("13,14");
    // Once every entry is removed, the result is an empty byte array rather than "[]".
    QTest::newRow("every entry changed: empty") << entries({{13, 1}}) << QByteArray("");
    QTest::newRow("empty array: empty") << QByteArray("[]") << QByteArray("");
    // A JSON object is treated like an empty array and cleared.
    QTest::newRow("an object, not an array: empty") << QByteArray("{\"ix\":13}") << QByteArray("");
    QTest::newRow("not JSON: unchanged") << QByteArray("not json") << QByteArray("not json");
}

void ReviewLoaderTest::updateSubjectErrorData()
{
    QFETCH(QByteArray, errorData);
    QFETCH(QByteArray, expected);
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    // errorData is rewritten in place, checked against the student scores 13: 7, 14: 5 and block-1
    // 17: 3.
    ReviewLoader::updateSubjectErrorData(errorData, answers({{13, 7}, {14, 5}, {17, 3, 1}}));
    // For text that does not parse, the expected value is the input itself; the result must come
    // back unchanged.
    if (expected == "not json") {
        QCOMPARE(errorData, expected);
        return;
    }
    if (expected.isEmpty()) {
        QVERIFY(errorData.isEmpty());
        return;
    }
    QStringList ix;
    for (int value : entryIx(errorData))
        ix << QString::number(value);
    QCOMPARE(ix.join(QLatin1Char(',')).toLatin1(), expected);
    // Written back compact, each entry as the item writes it.
    QVERIFY(!errorData.contains('\n'));
    QVERIFY(errorData.contains("\"blockIndex\""));
}

void ReviewLoaderTest::heldGuardChangesNothing()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("G1"), 3)));
    // Data is filled in by hand with three lists, one item, planStuNum 42 and openItems 7, so a
    // load that touches it would be seen.
    ReviewData data;
    data.lists.resize(3);
    data.lists[1].append(StuScanInfo());
    data.counters.planStuNum = 42;
    data.openItems = 7;
    bool canLoad = false;
    // With canLoad false, load returns false and leaves every field of data as it was.
    QVERIFY(!ReviewLoader::load(Mode::Normal, canLoad, data));
    QVERIFY(!canLoad);
    QCOMPARE(sizes(data), QVector<int>({0, 1, 0}));
    QCOMPARE(data.counters.planStuNum, 42);
    QCOMPARE(data.openItems, 7);
    canLoad = true;
    // With the flag set, load replaces the data: seven normal-mode lists, with G1's open code-3
    // row in list 0 and the hand-added item gone.
    QVERIFY(ReviewLoader::load(Mode::Normal, canLoad, data));
    QVERIFY(canLoad);
    QCOMPARE(sizes(data), QVector<int>({1, 0, 0, 0, 0, 0, 0}));
}

DESK_TEST_MAIN(ReviewLoaderTest)
#include "tst_reviewloader.moc"
